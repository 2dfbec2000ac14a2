/*
 * Fixes the behaviour of the named-event bus: listeners are added under a name with their own
 * parameter types, and a raise passes its values to each of them in order. The probes write to one
 * shared journal, so its contents show who was called, with what and in which sequence. Adding,
 * removing or raising with other types than the name currently holds must throw with an exact
 * text, while an exception from a listener is only logged. A delivery works on the list as it
 * stood when the raise began. The last test covers the single bus shared by the process.
 */
#include "game/core/EventManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"

namespace {

// The names of this type and the two below appear word for word in the expected error texts,
// without a namespace and without the pointer's star. Renaming one means changing those texts too.
enum class GameState { GameStart = 0, Gaming = 1, Pause = 2, GameEnd = 3 };
struct C4Explosion_Competitive {};
struct GameObject {};

// Kept at namespace level because the log sink captures nothing and needs somewhere to write.
std::vector<std::string> gErrors;
// Collects error messages for as long as it lives and removes the sink when it goes, even if the
// test stops early. Only one may be alive at a time, since they would share the list and the sink.
struct ErrorCapture {
  ErrorCapture() {
    gErrors.clear();
    engine::Log::SetSink([](engine::LogLevel level, std::string_view m) {
      // Other levels are ignored. The text is copied into a string, because the view need not
      // outlive the call.
      if (level == engine::LogLevel::Error) gErrors.emplace_back(m);
    });
  }
  ~ErrorCapture() { engine::Log::SetSink(nullptr); }
};

// A listener that records what it heard, and can run an action while being called.
struct Probe {
  std::string name;
  // Not owned. Several probes point to the same journal, which is what makes the order between
  // them visible.
  std::vector<std::string>* journal;
  // Runs after the call has been noted, so anything it triggers appears later in the journal.
  // Empty means nothing extra happens.
  std::function<void()> during;

  void OnNone() { Hear(""); }
  void OnState(GameState s) { Hear(std::to_string(static_cast<int>(s))); }
  void OnBool(bool b) { Hear(b ? "true" : "false"); }
  void OnText(const std::string& s) { Hear(s); }
  void OnView(std::string_view s) { Hear(std::string(s)); }
  // Writes "in" only when the flag is true and the pointer is not null.
  void OnArea(bool entering, C4Explosion_Competitive* bomb) { Hear(entering && bomb ? "in" : "out"); }
  void OnPickUp(GameObject*, const std::string& weapon, int index) { Hear(weapon + "#" + std::to_string(index)); }
  // Writes to the journal directly because a const method cannot call Hear. It therefore never
  // runs the extra action.
  void OnNoneConst() const { journal->push_back(name + ":const"); }
  void Throw() {
    // Noted before the throw, so the journal proves that the listener was reached.
    Hear("");
    throw std::runtime_error("the handler of " + name + " broke");
  }
  // Throws something not derived from std::exception, which a handler for that type alone would
  // let through. It leaves no journal entry.
  void ThrowOther() { throw 42; }

  // A call without a payload is noted as the bare name, others as name and value, such as "a:1".
  void Hear(const std::string& what) {
    journal->push_back(what.empty() ? name : name + ":" + what);
    if (during) during();
  }
};

struct Base {
  std::vector<std::string>* journal;
  void OnNone() { journal->push_back("base"); }
};
struct Derived : Base {
  int extra = 0;
};

// A free function has no object to carry the journal, so a test must set this before it raises the
// event that FreeListener hears.
std::vector<std::string>* gFreeJournal;
void FreeListener(int value) { gFreeJournal->push_back("free:" + std::to_string(value)); }

// Turns the expected exception into its text, so that it can be compared whole. Other exceptions
// pass through and fail the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EventSignatureException& e) {
    return e.what();
  }
  return "no error";
}

// Each test gets a new bus, an empty journal and three probes that share it. The probes are
// registered by address and belong to the fixture, not to the bus.
class EventManagerTest : public ::testing::Test {
 protected:
  EventManager bus;
  std::vector<std::string> journal;
  Probe a{"a", &journal, {}};
  Probe b{"b", &journal, {}};
  Probe c{"c", &journal, {}};
};

TEST_F(EventManagerTest, ListenersHearTheirPayloadInOrderAddedAndDuplicatesCount) {
  bus.AddEventListener("On_Game_State_Changed", &a, &Probe::OnState);
  bus.AddEventListener("On_Game_State_Changed", &b, &Probe::OnState);
  bus.AddEventListener("On_Game_State_Changed", &a, &Probe::OnState);
  // Raised through the constant while the listeners used the literal, so this also holds the two
  // spellings together.
  bus.TriggerEvent(EventStringEnum::OnGameStateChanged, GameState::Gaming);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1", "a:1"}));

  // One remove takes one registration: the last one.
  journal.clear();
  // From a, b, a the last a goes and a, b remains. Taking the first one instead would leave b, a.
  bus.RemoveEventListener("On_Game_State_Changed", &a, &Probe::OnState);
  bus.TriggerEvent("On_Game_State_Changed", GameState::Pause);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:2", "b:2"}));
}

TEST_F(EventManagerTest, IdentityIsTheObjectAndTheOperation) {
  bus.AddEventListener("e", &a, &Probe::OnNone);
  bus.AddEventListener("e", &b, &Probe::OnNone);
  // Registered above and taken off here; the next remove matches no registration and must leave a
  // in place without an error.
  bus.RemoveEventListener("e", &b, &Probe::OnNone);       // another object
  bus.RemoveEventListener("e", &a, &Probe::OnNoneConst);  // another operation of the same object
  bus.TriggerEvent("e");
  EXPECT_EQ(journal, std::vector<std::string>{"a"});

  // A base-class handler registered through the derived object is removed the same way.
  Derived d;
  d.journal = &journal;
  bus.AddEventListener("base", &d, &Base::OnNone);
  // Added through a Derived pointer and removed through a Base pointer, yet both must count as the
  // same listener.
  bus.RemoveEventListener("base", static_cast<Base*>(&d), &Base::OnNone);
  journal.clear();
  bus.TriggerEvent("base");
  EXPECT_TRUE(journal.empty());
}

TEST_F(EventManagerTest, StringPayloadsAndOtherListenerKinds) {
  gFreeJournal = &journal;
  bus.AddEventListener("ON_CHOOSE_MAP_EVENT_TEXT", &a, &Probe::OnText);
  bus.AddEventListener("ON_CHOOSE_MAP_EVENT_TEXT", &b, &Probe::OnView);
  bus.AddEventListener("const", static_cast<const Probe*>(&c), &Probe::OnNoneConst);
  bus.AddEventListener("free", &FreeListener);

  // Long enough to live on the heap, so a payload that kept only a pointer into a string already
  // gone would be likely to show.
  const std::string longName = "ChooseMapBtn_Defuse1 with a name past any small-string buffer";
  // A literal, a string and a view are one kind of payload: each reaches both the listener taking
  // a string reference and the one taking a view.
  bus.TriggerEvent("ON_CHOOSE_MAP_EVENT_TEXT", "literal");
  bus.TriggerEvent("ON_CHOOSE_MAP_EVENT_TEXT", longName);
  bus.TriggerEvent("ON_CHOOSE_MAP_EVENT_TEXT", std::string_view("view"));
  bus.TriggerEvent("const");
  bus.TriggerEvent("free", 7);
  // A free function is identified by its own address, as there is no object. The raise with 8 then
  // finds nobody.
  bus.RemoveEventListener("free", &FreeListener);
  bus.TriggerEvent("free", 8);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:literal", "b:literal", "a:" + longName, "b:" + longName, "a:view",
                                               "b:view", "c:const", "free:7"}));
}

TEST_F(EventManagerTest, AddAndRemoveWithAnotherSignatureFailWithTheExactText) {
  bus.AddEventListener("On_Game_End", &a, &Probe::OnNone);
  EXPECT_EQ(ErrorOf([&] { bus.AddEventListener("On_Game_End", &b, &Probe::OnBool); }),
            "trying to add incorrect eventCode Is On_Game_End  need Listener eventCode Is () , given listener "
            "eventCode Is (bool).");
  // The probe a is registered here, but with another method. The types are checked before the
  // listener is looked for, so this throws instead of being passed over as not found.
  EXPECT_EQ(ErrorOf([&] { bus.RemoveEventListener("On_Game_End", &a, &Probe::OnArea); }),
            "trying to remove incorrect eventCode Is On_Game_End  need Listener eventCode Is () , given listener "
            "eventCode Is (bool, C4Explosion_Competitive).");
  bus.TriggerEvent("On_Game_End");
  EXPECT_EQ(journal, std::vector<std::string>{"a"});  // the failed add left the list as it was

  // Removing from a name never used, or a listener never added, is silent.
  EXPECT_NO_THROW(bus.RemoveEventListener("never", &a, &Probe::OnBool));
  EXPECT_FALSE(bus.IsContainsEvent("never"));
  EXPECT_NO_THROW(bus.RemoveEventListener("On_Game_End", &c, &Probe::OnNone));

  // Once the last listener is gone the name keeps its entry but takes any signature.
  bus.RemoveEventListener("On_Game_End", &a, &Probe::OnNone);
  EXPECT_TRUE(bus.IsContainsEvent("On_Game_End"));
  // OnBool was refused above while a held the name to an empty parameter list; with no listener
  // left it is accepted.
  EXPECT_NO_THROW(bus.AddEventListener("On_Game_End", &b, &Probe::OnBool));
}

TEST_F(EventManagerTest, RaiseWithAnotherSignatureFailsWithTheTextOfItsArityAndCallsNobody) {
  // Each case registers its listener, makes one raise that does not fit, and gives the whole
  // message expected. The texts are compared character by character, odd spelling and spacing
  // included.
  struct Case {
    const char* name;
    std::function<void(EventManager&, Probe&)> listen;
    std::function<void(EventManager&)> raise;
    std::string text;
  };
  GameObject pickUp;
  // Values are not converted to fit: the int 1 is taken neither for a GameState nor for a bool,
  // and 2.0f does not pass as an int. The wording differs with the number of values raised.
  const Case cases[] = {
      {"none", [](EventManager& m, Probe& p) { m.AddEventListener("On_Game_State_Changed", &p, &Probe::OnState); },
       [](EventManager& m) { m.TriggerEvent("On_Game_State_Changed"); },
       "triggerEvnet On_Game_State_Changed error : eventCode of parameters are not match."},
      {"one", [](EventManager& m, Probe& p) { m.AddEventListener("On_Game_State_Changed", &p, &Probe::OnState); },
       [](EventManager& m) { m.TriggerEvent("On_Game_State_Changed", 1); },
       "triggerEvnet On_Game_State_Changed error : eventCode of parameters are not match. Needed type (GameState), "
       "given p1 type int."},
      {"two", [](EventManager& m, Probe& p) { m.AddEventListener("On_Player_Enter_C4_Area", &p, &Probe::OnArea); },
       [](EventManager& m) { m.TriggerEvent("On_Player_Enter_C4_Area", 1, std::string("x")); },
       "triggerEvnet On_Player_Enter_C4_Area error : eventCode of parameters are not match. Needed "
       "type(bool, C4Explosion_Competitive), given p1 p2 type [int], [typestring]."},
      {"three", [](EventManager& m, Probe& p) { m.AddEventListener("ON_PICK_UP_WEAPON_ITEM", &p, &Probe::OnPickUp); },
       [&](EventManager& m) { m.TriggerEvent("ON_PICK_UP_WEAPON_ITEM", &pickUp, "Ravelin", 2.0f); },
       "triggerEvnet ON_PICK_UP_WEAPON_ITEM error : eventCode of parameters are not match. Needed "
       "type(GameObject, string, int), given p1 p2 p3 type [GameObject], [typestring],[4]."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A bus for each case, since two cases use the same event name and their listeners would
    // otherwise add up.
    EventManager m;
    journal.clear();
    k.listen(m, a);
    // With two listeners, the empty journal shows that the check comes before the first call and
    // not between calls.
    k.listen(m, b);
    EXPECT_EQ(ErrorOf([&] { k.raise(m); }), k.text);
    EXPECT_TRUE(journal.empty());
  }
  // The matching raise of the three-value case goes through.
  EventManager m;
  m.AddEventListener("ON_PICK_UP_WEAPON_ITEM", &a, &Probe::OnPickUp);
  // Same values as the failing case but with an int at the end, which shows that the type of that
  // one value was the whole cause.
  m.TriggerEvent("ON_PICK_UP_WEAPON_ITEM", &pickUp, "Ravelin", 2);
  EXPECT_EQ(journal, std::vector<std::string>{"a:Ravelin#2"});
}

TEST_F(EventManagerTest, AFailingListenerIsLoggedAndTheOthersStillHear) {
  ErrorCapture log;
  bus.AddEventListener("e", &a, &Probe::Throw);
  bus.AddEventListener("e", &b, &Probe::ThrowOther);
  bus.AddEventListener("e", &c, &Probe::OnNone);
  EXPECT_NO_THROW(bus.TriggerEvent("e"));
  // b is missing because ThrowOther throws without writing to the journal; c, added after both
  // failing listeners, is still called.
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "c"}));
  ASSERT_EQ(gErrors.size(), 2u);
  // The logged message carries both the exception's own text and the quoted event name. The second
  // error has no such text to look for, so it is only counted.
  EXPECT_NE(gErrors[0].find("the handler of a broke"), std::string::npos) << gErrors[0];
  EXPECT_NE(gErrors[0].find("\"e\""), std::string::npos) << gErrors[0];
}

TEST_F(EventManagerTest, ChangesDuringADeliveryTakeEffectFromTheNextRaise) {
  // a removes b and adds c: this delivery still reaches b and not c; the next one the reverse.
  a.during = [&] {
    bus.RemoveEventListener("e", &b, &Probe::OnNone);
    bus.AddEventListener("e", &c, &Probe::OnNone);
  };
  bus.AddEventListener("e", &a, &Probe::OnNone);
  bus.AddEventListener("e", &b, &Probe::OnNone);
  bus.TriggerEvent("e");
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));
  journal.clear();
  // Without this, the second raise would run the action again and add c once more.
  a.during = nullptr;
  bus.TriggerEvent("e");
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "c"}));
}

TEST_F(EventManagerTest, NestedRaisesAndAClearDuringDeliveryStayWellDefined) {
  int depth = 0;
  a.during = [&] {
    // Counts the calls of a. The first and second each add c and raise again, and the third
    // returns, so there are three raises in all and c ends up registered twice.
    if (++depth > 2) return;
    bus.AddEventListener("e", &c, &Probe::OnNone);  // changes the list while two raises read it
    bus.TriggerEvent("e");
  };
  bus.AddEventListener("e", &a, &Probe::OnNone);
  bus.AddEventListener("e", &b, &Probe::OnNone);
  bus.TriggerEvent("e");
  // Each raise sees the list as it was when it began:
  // outer [a b]: a, {nested [a b c]: a, {nested [a b c c]: a, b, c, c}, b, c}, b
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "a", "a", "b", "c", "c", "b", "c", "b"}));

  journal.clear();
  // Drops the listeners piled up under "e", so the second half begins with an empty bus.
  bus.Clear();
  bus.AddEventListener("f", &a, &Probe::OnNone);
  bus.AddEventListener("f", &b, &Probe::OnNone);
  a.during = [&] { bus.Clear(); };
  bus.TriggerEvent("f");
  // The bus is emptied while a is being called, yet b is still reached because the running
  // delivery keeps its own list. Afterwards the name is unknown, and raising it does nothing.
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(bus.IsContainsEvent("f"));
  EXPECT_NO_THROW(bus.TriggerEvent("f"));
}

TEST(EventDispatcher, OneBusForTheProcessCreatedOnFirstUse) {
  EventDispatcher& d = EventDispatcher::GetInstance();
  EXPECT_EQ(&d, &EventDispatcher::GetInstance());
  EventManager& m = d.GetEventManagerInstance();
  // Checked only after the bus has been asked for. Whether it existed earlier depends on what else
  // ran in the process, so that is left untested.
  EXPECT_TRUE(d.IsInitEventManager());
  EXPECT_EQ(&m, &EventDispatcher::GetInstance().GetEventManagerInstance());
}

}  // namespace
