/*
 * Tests the input layer by feeding it hand-made SDL events and reading back its state. Feed and
 * the Inject calls only queue keys, mouse, touches and text; the next frame turns the queue into
 * state, so the tests alternate between feeding, running a frame and checking. Presses, releases
 * and mouse deltas show for one frame, while a held key stays held until it is released or focus
 * is lost. Gamepad events differ, as their effect is read straight after feeding with no frame
 * between. Input is static, so it is reset before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Device.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

using namespace engine;

namespace {
// The automation test counts frames against this step, so changing it changes the number expected
// there.
constexpr float kDt = 1.0f / 60.0f;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    Input::Reset();
    Input::Install();
  }
  void Frame() { World::Get().RunFrame(kDt); }
};

// Sets both codes because lookups differ: GetKeyCodeDown goes by the key code, the other queries
// by name or scancode.
SDL_Event KeyPress(SDL_Scancode sc, SDL_Keycode code, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = code;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// The position is given as a fraction of the window, from 0 to 1, as SDL reports fingers. The
// default device only has to differ from SDL_MOUSE_TOUCHID, whose events are dropped as copies of
// the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// Passing SDL_TOUCH_MOUSEID as which marks the event as SDL's copy of a finger.
SDL_Event MouseButtonEvent(bool down, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.which = which;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Position and relative motion are separate fields that SDL would keep in step; here the caller
// has to.
SDL_Event MouseMotion(int x, int y, int dx, int dy, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}
}  // namespace

TEST_F(InputTest, KeyIsDownOneFrameThenHeldThenUp) {
  Input::Feed(KeyPress(SDL_SCANCODE_W, SDLK_w, true));
  EXPECT_FALSE(Input::GetKeyDown("w")) << "fed input waits for the next frame";
  Frame();
  EXPECT_TRUE(Input::GetKeyDown("w"));
  // Key names ignore case, so "W" and "w" are the same key.
  EXPECT_TRUE(Input::GetKey("W"));
  EXPECT_TRUE(Input::GetKeyCodeDown(SDLK_w));
  EXPECT_TRUE(Input::AnyKeyDown());
  Input::Feed(KeyPress(SDL_SCANCODE_W, SDLK_w, true, /*repeat=*/true));
  Frame();
  EXPECT_FALSE(Input::GetKeyDown("w")) << "a repeat is not a new press";
  EXPECT_TRUE(Input::GetKey(SDL_SCANCODE_W));
  Input::Feed(KeyPress(SDL_SCANCODE_W, SDLK_w, false));
  Frame();
  EXPECT_TRUE(Input::GetKeyUp("w"));
  EXPECT_FALSE(Input::GetKey("w"));
  Frame();
  EXPECT_FALSE(Input::GetKeyUp("w"));
}

// Both edges are kept even though the key ends the frame released. Without that, a quick tap on a
// slow frame would be lost.
TEST_F(InputTest, PressAndReleaseInsideOneFrameStillCounts) {
  Input::InjectKey("space", true);
  Input::InjectKey("space", false);
  Frame();
  EXPECT_TRUE(Input::GetKeyDown("space"));
  EXPECT_TRUE(Input::GetKeyUp("space"));
  EXPECT_FALSE(Input::GetKey("space"));
}

// Covers letters in either case, digits, function keys, short names such as "enter" and "shift",
// and SDL's own names such as "Left Shift". The short "shift" means the left one.
TEST_F(InputTest, KeyNames) {
  struct Case {
    const char* name;
    SDL_Scancode sc;
  } cases[] = {{"w", SDL_SCANCODE_W},
               {"A", SDL_SCANCODE_A},
               {"7", SDL_SCANCODE_7},
               {"0", SDL_SCANCODE_0},
               {"space", SDL_SCANCODE_SPACE},
               {"Escape", SDL_SCANCODE_ESCAPE},
               {"enter", SDL_SCANCODE_RETURN},
               {"shift", SDL_SCANCODE_LSHIFT},
               {"f12", SDL_SCANCODE_F12},
               {"back", SDL_SCANCODE_AC_BACK},
               {"Left Shift", SDL_SCANCODE_LSHIFT},
               {"Keypad Enter", SDL_SCANCODE_KP_ENTER}};
  for (auto& c : cases) {
    auto id = Input::FindKey(c.name);
    // Stops the test on a miss, since the next line reads through the result.
    ASSERT_TRUE(id) << c.name;
    EXPECT_EQ(id->scancode, c.sc) << c.name;
  }
  // "ww" guards against matching on the first letter alone, and "f99" against accepting any number
  // after an f.
  for (const char* bad : {"", "f99", "nosuchkey", "ww"}) EXPECT_FALSE(Input::FindKey(bad)) << bad;
  EXPECT_FALSE(Input::InjectKey("nosuchkey", true));
  EXPECT_FALSE(Input::GetKey("nosuchkey"));
}

TEST_F(InputTest, BackKeyIsEscapeOrThePhoneBackButton) {
  for (SDL_Scancode sc : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
    // The key code is left unknown, so the scancode alone must identify the key.
    Input::Feed(KeyPress(sc, SDLK_UNKNOWN, true));
    Frame();
    EXPECT_TRUE(Input::GetBackKeyDown()) << sc;
    Frame();
    EXPECT_FALSE(Input::GetBackKeyDown()) << "only on the frame of the press";
    // Releases the key so that it is not still held when the next one is tried.
    Input::Feed(KeyPress(sc, SDLK_UNKNOWN, false));
    Frame();
  }
}

TEST_F(InputTest, LosingFocusReleasesHeldKeysAndFingers) {
  Input::InjectKey("w", true);
  Input::Feed(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
  Frame();
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // No key-up or finger-up is ever fed, so the releases checked below come from the focus event
  // itself.
  Input::Feed(focus);
  Frame();
  EXPECT_FALSE(Input::GetKey("w"));
  EXPECT_TRUE(Input::GetKeyUp("w"));
  // The cancelled touch is still listed for this frame, so that code following the finger can see
  // it end.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(InputTest, FingerPhasesAcrossFrames) {
  Input::Feed(Finger(SDL_FINGERDOWN, 1001, 0.5f, 0.5f));
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  // SDL's finger ids are replaced by small numbers starting at 1, since 0 belongs to the mouse.
  EXPECT_EQ(t.fingerId, 1);
  // Half of a screen of 1334 by 750. The move below covers a tenth of the width, 133.4.
  EXPECT_EQ(t.position, glm::vec2(667, 375));

  Input::Feed(Finger(SDL_FINGERMOTION, 1001, 0.6f, 0.5f));
  Input::Feed(Finger(SDL_FINGERDOWN, 2002, 0.1f, 0.1f));
  Frame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_NEAR(Input::GetTouch(0).deltaPosition.x, 133.4f, 1e-3);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 2);

  Input::Feed(Finger(SDL_FINGERUP, 1001, 0.6f, 0.5f));
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
  Frame();
  // The ended touch is gone and finger 2 has moved from index 1 to index 0. Code that follows a
  // finger must therefore go by fingerId, not by index.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 2);

  // A freed finger id is handed out again.
  Input::Feed(Finger(SDL_FINGERDOWN, 3003, 0.2f, 0.2f));
  Frame();
  // The newcomer takes the free id 1 but is listed after the older finger 2, so the order is by
  // arrival and not by id.
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
}

// A touch has a single phase per frame, so the release is held over to the next frame, unlike a
// key, which can be down and up in the same one.
TEST_F(InputTest, TapInsideOneFrameBeginsThenEnds) {
  Input::InjectTouch(4, {10, 20}, true);
  Input::InjectTouch(4, {10, 20}, false);
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, MouseActsAsFingerZeroAndSdlCopiesAreIgnored) {
  // Scales both position and motion: (10, 10) becomes (20, 20) and a move of (3, 4) becomes (6,
  // 8).
  Input::settings.pointerScale = 2.0f;
  Input::Feed(MouseMotion(10, 10, 3, 4));
  Input::Feed(MouseButtonEvent(true, 10, 10));
  // SDL mirrors mice as fingers and fingers as mice; those copies must not double up.
  Input::Feed(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
  Input::Feed(MouseButtonEvent(true, 50, 50, SDL_TOUCH_MOUSEID));
  Frame();
  EXPECT_EQ(Input::mousePosition(), glm::vec2(20, 20));
  EXPECT_EQ(Input::mouseDelta(), glm::vec2(6, 8));
  EXPECT_TRUE(Input::GetMouseButtonDown(MouseButton::Left));
  // Two presses and a finger were fed, but only the real mouse press counts.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

  Input::Feed(MouseMotion(15, 10, 5, 0));
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(10, 0));
  Frame();
  EXPECT_EQ(Input::mouseDelta(), glm::vec2(0)) << "relative motion is per frame";
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Input::Feed(MouseButtonEvent(false, 15, 10));
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(MouseButton::Left));
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

  Input::settings.mouseAsTouch = false;
  Input::Feed(MouseButtonEvent(true, 15, 10));
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

// Text and keys must reach their listeners in the order they were fed, though the listeners are
// separate. A backspace handled before the text it follows would delete the wrong character.
TEST_F(InputTest, TextAndKeyEventsReachListenersInOrder) {
  std::vector<std::string> got;
  int text = Input::AddTextListener([&](const std::string& s) { got.push_back("text:" + s); });
  int keys = Input::AddKeyListener([&](const KeyEvent& k) {
    if (k.down) got.push_back(std::string("key:") + (k.repeat ? "repeat" : "press"));
  });
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event holds its text in a fixed array, so the copy is bounded and ends with a zero.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "日本");
  Input::Feed(e);
  Input::Feed(KeyPress(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true));
  Input::Feed(KeyPress(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, true));
  Input::InjectText("é");
  EXPECT_TRUE(got.empty());
  Frame();
  EXPECT_EQ(got, (std::vector<std::string>{"text:日本", "key:press", "key:repeat", "text:é"}));
  // The listeners refer to locals of this test, so they must be gone before it returns.
  Input::RemoveTextListener(text);
  Input::RemoveKeyListener(keys);
  Input::InjectText("x");
  Frame();
  EXPECT_EQ(got.size(), 4u);
}

TEST_F(InputTest, AutomationKeyHoldsForGameSeconds) {
  std::string error;
  // The steps run one after another, so shift is down for the whole time that w is held.
  ASSERT_TRUE(ScriptDriver::Get().LoadText("key-down shift\nkey w 0.5\nkey-up shift\nmouse-move 4 -2\nframes 2\n",
                                           "keys.txt", error))
      << error;
  ScriptDriver::Get().Start();
  std::vector<int> heldFrames;
  bool shiftSeenWithW = false, mouseMoved = false;
  // The script needs little more than 30 frames; the limit of 60 ends the loop if it never
  // finishes.
  for (int i = 0; i < 60 && ScriptDriver::Get().running(); ++i) {
    Frame();
    if (Input::GetKey("w")) heldFrames.push_back(i);
    shiftSeenWithW |= Input::GetKey("w") && Input::GetKey("shift");
    // The delta lasts a single frame, so the result is gathered over all frames and not read at
    // the end.
    mouseMoved |= Input::mouseDelta() == glm::vec2(4, -2);
  }
  EXPECT_FALSE(ScriptDriver::Get().failed());
  EXPECT_TRUE(shiftSeenWithW);
  EXPECT_TRUE(mouseMoved);
  EXPECT_FALSE(Input::GetKey("shift"));
  ASSERT_FALSE(heldFrames.empty());
  // Half a second at 60 frames per second, within a frame either side.
  EXPECT_NEAR(double(heldFrames.size()), 30.0, 1.0);
  // Last minus first plus one equals the count only when no frame is missing: frames 1 to 30 give
  // 30.
  EXPECT_EQ(heldFrames.back() - heldFrames.front() + 1, int(heldFrames.size())) << "held without a gap";

  // Loading succeeds because the line is well formed; the unknown key shows up only when the step
  // runs.
  ASSERT_TRUE(ScriptDriver::Get().LoadText("key nosuchkey\n", "bad.txt", error)) << error;
  ScriptDriver::Get().Start();
  Frame();
  EXPECT_TRUE(ScriptDriver::Get().failed()) << "an unknown key name fails the script";
}

namespace {
// SDL_Event is a union, so the device id must go into the member that matches the event type. The
// control is an axis or a button depending on that type, and is not used when a device is added or
// removed.
SDL_Event Pad(Uint32 type, int which, int control = 0, int value = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_CONTROLLERAXISMOTION) {
    e.caxis.which = which;
    e.caxis.axis = static_cast<Uint8>(control);
    e.caxis.value = static_cast<Sint16>(value);
  } else if (type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP) {
    e.cbutton.which = which;
    e.cbutton.button = static_cast<Uint8>(control);
  } else {
    e.cdevice.which = which;
  }
  return e;
}

TEST_F(InputTest, AGamepadIsReadWhilePluggedInWithADeadZoneOnItsSticks) {
  Input::Feed(Pad(SDL_CONTROLLERDEVICEADDED, 3));
  EXPECT_EQ(Input::gamepadCount(), 1);
  // 3000 out of 32767 is about 0.09, which falls inside the dead zone and reads as exactly zero.
  Input::Feed(Pad(SDL_CONTROLLERAXISMOTION, 3, SDL_CONTROLLER_AXIS_LEFTX, 3000));  // a resting stick's drift
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX), 0.0f);
  Input::Feed(Pad(SDL_CONTROLLERAXISMOTION, 3, SDL_CONTROLLER_AXIS_LEFTX, -32767));
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX), -1.0f);
  Input::Feed(Pad(SDL_CONTROLLERBUTTONDOWN, 3, SDL_CONTROLLER_BUTTON_A));
  EXPECT_TRUE(Input::GetGamepadButton(SDL_CONTROLLER_BUTTON_A));
  Input::Feed(Pad(SDL_CONTROLLERAXISMOTION, 9, SDL_CONTROLLER_AXIS_LEFTY, 32767));  // a controller never added
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTY), 0.0f);
  Input::Feed(Pad(SDL_CONTROLLERDEVICEREMOVED, 3));
  EXPECT_EQ(Input::gamepadCount(), 0);
  EXPECT_FALSE(Input::GetGamepadButton(SDL_CONTROLLER_BUTTON_A)) << "a pulled controller holds nothing";
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX), 0.0f);
}
}  // namespace
