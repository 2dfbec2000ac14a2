/*
 * Adds interface commands to the script driver: tapping, dragging, typing and checking what is on
 * screen. A command finds its object by path, or scans the scenes for a text, and answers with a
 * Step: ok, failed with a message, or a wait on a condition. Pointer commands go through CentreOf,
 * which refuses elements that are not shown or are covered, and then feed the EventSystem under
 * one pointer id. Dragging and typing need later frames, so they return a WaitUntil that carries
 * its own state.
 */
#include "engine/ui/UiScriptCommands.h"
#include "engine/core/Parse.h"

#include <memory>
#include <string>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace engine {
namespace {
using Step = ScriptDriver::Step;
// Down, move and up must carry the same id to count as one gesture.
constexpr int kScriptPointer = 9;

// True when one is the other's ancestor or both are the same object. A hit on a button's label
// thus counts as a hit on the button, while an overlapping sibling does not.
bool IsRelated(GameObject* a, GameObject* b) {
  for (GameObject* o = a; o; o = o->parent())
    if (o == b) return true;
  for (GameObject* o = b; o; o = o->parent())
    if (o == a) return true;
  return false;
}

// The element's centre in pointer coordinates (top-left origin), or a failure message.
bool CentreOf(const std::string& path, const char* verb, glm::vec2& out, std::string& error) {
  GameObject* g = ScriptDriver::FindAny(path);
  if (!g) {
    error = std::string("cannot ") + verb + " '" + path + "': no such object";
    return false;
  }
  auto* rt = dynamic_cast<RectTransform*>(g->transform());
  if (!rt) {
    error = std::string("cannot ") + verb + " '" + path + "': it is not an interface element";
    return false;
  }
  UiSystem& ui = UiSystem::Get();
  if (!ui.IsShown(*g)) {
    error = std::string("cannot ") + verb + " '" + path + "': it is not shown";
    return false;
  }
  glm::vec2 c = rt->ScreenRect().center();
  Graphic* top = ui.Raycast(c);
  // No hit at all passes, so an element that takes no raycasts can still be the target.
  if (top && !IsRelated(top->gameObject(), g)) {
    error = std::string("cannot ") + verb + " '" + path + "': '" + top->gameObject()->GetPath() + "' covers its centre";
    return false;
  }
  // Screen y runs up and pointer y down: on a screen 720 high, a centre at y 700 becomes 20.
  out = {c.x, float(Device::screenHeight()) - c.y};
  return true;
}

// A press and release at the element's centre, as a finger would.
bool TapAt(const std::string& path, const char* verb, std::string& error) {
  glm::vec2 p;
  if (!CentreOf(path, verb, p, error)) return false;
  EventSystem& es = EventSystem::current();
  // Both events go out in the same call, with no frame in between.
  es.PointerDown(kScriptPointer, p);
  es.PointerUp(kScriptPointer, p);
  return true;
}

// Every active text element of both scenes that is on screen and reads `text`.
void CollectShown(GameObject& g, const std::string& text, std::vector<GameObject*>& out,
                  std::vector<std::string>& seen) {
  // An inactive object ends the walk for its whole subtree, whereas a text that is merely not
  // shown still has its children visited.
  if (!g.activeInHierarchy()) return;
  if (auto* t = g.GetComponent<Text>(); t && t->enabled() && UiSystem::Get().IsShown(g)) {
    if (t->text == text) out.push_back(&g);
    // Capped at 12 samples, which feed the failure message; the matches in out are not capped.
    if (seen.size() < 12 && !t->text.empty()) seen.push_back(t->text);
  }
  for (auto& c : g.children()) CollectShown(*c, text, out, seen);
}

std::vector<GameObject*> TextsShowing(const std::string& text, std::vector<std::string>& seen) {
  std::vector<GameObject*> out;
  World& w = World::Get();
  for (auto* scene : {&w.activeScene(), &w.persistentScene()})
    for (auto& r : scene->roots()) CollectShown(*r, text, out, seen);
  return out;
}

std::string Quoted(const std::vector<std::string>& texts) {
  if (texts.empty()) return "no text at all";
  std::string s;
  for (const auto& t : texts) s += (s.empty() ? "\"" : ", \"") + t + "\"";
  return s;
}

// An input field comes first, so its value is read rather than that of a Text below it; next comes
// the object's own Text, then one among its children. The pointer refers into the component, so
// use it at once.
const std::string* TextOf(GameObject* g) {
  if (auto* f = g->GetComponent<InputField>()) return &f->text;
  if (auto* t = g->GetComponent<Text>()) return &t->text;
  if (auto* t = g->GetComponentInChildren<Text>(true)) return &t->text;
  return nullptr;
}
}  // namespace

void RegisterUiScriptCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("tap", 1, 1, "tap PATH", [](const ScriptDriver::Args& a) {
    std::string error;
    return TapAt(a[0], "tap", error) ? Step::Ok() : Step::Failed(error);
  });

  d.RegisterCommand("drag", 3, 4, "drag PATH DX DY [SECONDS]", [](const ScriptDriver::Args& a) {
    float dx = 0, dy = 0, seconds = 0.25f;
    // A negative duration is refused with the same message as a word that is not a number.
    if (!ParseFloat(a[1], dx) || !ParseFloat(a[2], dy) || (a.size() > 3 && (!ParseFloat(a[3], seconds) || seconds < 0)))
      return Step::Failed("drag needs numbers: drag PATH DX DY [SECONDS], found '" + a[1] + " " + a[2] +
                          (a.size() > 3 ? " " + a[3] : std::string()) + "'");
    glm::vec2 from;
    std::string error;
    if (!CentreOf(a[0], "drag", from, error)) return Step::Failed(error);
    EventSystem::current().PointerDown(kScriptPointer, from);
    struct State {
      glm::vec2 from, by;
      double start;
      float seconds;
    };
    auto st = std::make_shared<State>(State{from, {dx, dy}, Time::unscaledTime, seconds});
    return Step::WaitUntil([st] {
      // Progress follows unscaled time, so the time scale does not stretch a drag. After 0.1 s of
      // a 0.25 s drag with DX 100, k is 0.4 and the pointer is 40 to the right. Zero seconds jumps
      // to the end at the first check.
      double t = st->seconds > 0 ? (Time::unscaledTime - st->start) / st->seconds : 1.0;
      float k = float(std::min(1.0, t));
      glm::vec2 at = st->from + st->by * k;
      EventSystem& es = EventSystem::current();
      es.PointerMove(kScriptPointer, at);
      // The move at k = 1 has already gone out, so the release happens exactly on the target.
      if (k < 1.0f) return false;
      es.PointerUp(kScriptPointer, at);
      return true;
    });
  });

  d.RegisterCommand("expect-text", 2, 2, "expect-text PATH \"TEXT\"", [](const ScriptDriver::Args& a) {
    GameObject* g = ScriptDriver::FindAny(a[0]);
    if (!g) return Step::Failed("expected '" + a[0] + "' to read \"" + a[1] + "\", found no such object");
    const std::string* text = TextOf(g);
    if (!text) return Step::Failed("expected '" + a[0] + "' to read \"" + a[1] + "\", found no text on it");
    // Compares the whole string and does not ask whether the object is shown.
    if (*text != a[1]) return Step::Failed("expected '" + a[0] + "' to read \"" + a[1] + "\", found \"" + *text + "\"");
    return Step::Ok();
  });

  d.RegisterCommand("type-text", 2, 2, "type-text PATH \"TEXT\"", [](const ScriptDriver::Args& a) {
    GameObject* g = ScriptDriver::FindAny(a[0]);
    InputField* field = g ? g->GetComponent<InputField>() : nullptr;
    if (!field)
      return Step::Failed("cannot type into '" + a[0] + "': " + (g ? "it is not an input field" : "no such object"));
    // Focus it as a finger would, then send the text down the keyboard's path.
    std::string error;
    if (!TapAt(a[0], "type into", error)) return Step::Failed(error);
    // Injected text names no target, so it depends on this field having the focus.
    if (!field->isFocused()) return Step::Failed("cannot type into '" + a[0] + "': a tap did not focus it");
    Input::InjectText(a[1]);
    long long sent = Time::frameCount;
    return Step::WaitUntil([sent] { return Time::frameCount > sent; });  // the input module delivers it next frame
  });

  d.RegisterCommand("expect-text-shown", 1, 1, "expect-text-shown \"TEXT\"", [](const ScriptDriver::Args& a) {
    std::vector<std::string> seen;
    if (!TextsShowing(a[0], seen).empty()) return Step::Ok();
    return Step::Failed("expected a text on screen reading \"" + a[0] + "\", found " + Quoted(seen));
  });

  d.RegisterCommand("expect-no-text-shown", 1, 1, "expect-no-text-shown \"TEXT\"", [](const ScriptDriver::Args& a) {
    std::vector<std::string> seen;
    auto showing = TextsShowing(a[0], seen);
    if (showing.empty()) return Step::Ok();
    return Step::Failed("expected no text on screen reading \"" + a[0] + "\", found it on '" +
                        showing.front()->GetPath() + "'");
  });

  d.RegisterCommand("expect-shown", 1, 1, "expect-shown PATH", [](const ScriptDriver::Args& a) {
    GameObject* g = ScriptDriver::FindAny(a[0]);
    if (!g) return Step::Failed("expected '" + a[0] + "' shown, found no such object");
    // Checked apart from IsShown so that the message can name the cause more exactly.
    if (!g->activeInHierarchy()) return Step::Failed("expected '" + a[0] + "' shown, found it inactive");
    return UiSystem::Get().IsShown(*g) ? Step::Ok()
                                       : Step::Failed("expected '" + a[0] + "' shown, found it transparent or clipped");
  });

  d.RegisterCommand("expect-hidden", 1, 1, "expect-hidden PATH", [](const ScriptDriver::Args& a) {
    GameObject* g = ScriptDriver::FindAny(a[0]);
    // A missing object is a typo more often than a hidden one: say so.
    if (!g) return Step::Failed("expected '" + a[0] + "' hidden, found no such object");
    if (!UiSystem::Get().IsShown(*g)) return Step::Ok();
    return Step::Failed("expected '" + a[0] + "' hidden, found it shown");
  });
}

}  // namespace engine
