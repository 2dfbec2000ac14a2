/*
 * Merges the desktop, scripted, mobile and added input sources into one set of named axes and
 * buttons. All of them live in a single shared State. An axis query asks the sources afresh on
 * each call and sums the answers. A button query goes through a list of per-frame samples instead,
 * and comparing a button's last two samples gives its pressed and released edges. Both the samples
 * and the scripted source's timing depend on the engine's frame counter moving on between frames.
 */
#include "platform/fps/FpsInput.h"

#include <algorithm>

#include <SDL.h>

#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace platform::fps {
namespace {

// The last two samples of one button. They come from consecutive sampled frames, which are not
// adjacent if no button was queried in between.
struct ButtonEdge {
  std::string name;
  bool previous = false;
  bool current = false;
};

struct State {
  std::vector<InputSource*> sources;
  DesktopInputSource desktop;
  ScriptedInputSource scripted;
  MobileInputSource mobile;
  bool useDesktop = true;
  std::vector<ButtonEdge> edges;
  long long sampledFrame = -1;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// other statics are initialised.
State& S() {
  static State s;
  return s;
}

// The mobile source is left out because its GetButton is always false; a button added there would
// have to be asked here too.
bool AnyHeld(std::string_view name) {
  State& s = S();
  if (s.useDesktop && s.desktop.GetButton(name)) return true;
  if (s.scripted.GetButton(name)) return true;
  for (InputSource* src : s.sources)
    if (src->GetButton(name)) return true;
  return false;
}

// Edges are found by sampling every button asked about once per frame, before the first
// answer of that frame, so all readers of one frame agree.
ButtonEdge& Edge(std::string_view name) {
  State& s = S();
  // Only the first query of a frame shifts the samples. With queries in frames 10 and 12 but none
  // in 11, frame 12 is compared with frame 10, so a tap that begins and ends between them goes
  // unseen.
  if (s.sampledFrame != engine::Time::frameCount) {
    s.sampledFrame = engine::Time::frameCount;
    for (ButtonEdge& e : s.edges) {
      e.previous = e.current;
      e.current = AnyHeld(e.name);
    }
  }
  for (ButtonEdge& e : s.edges)
    if (e.name == name) return e;
  // A new name starts with previous false, so a button already held when first asked about reads
  // as pressed in that frame. The push may move the list, so a returned reference must not be kept
  // across another query.
  s.edges.push_back({std::string(name), false, AnyHeld(name)});
  return s.edges.back();
}

bool Key(SDL_Scancode a, SDL_Scancode b = SDL_SCANCODE_UNKNOWN) {
  return engine::Input::GetKey(a) || (b != SDL_SCANCODE_UNKNOWN && engine::Input::GetKey(b));
}

}  // namespace

float DesktopInputSource::GetAxis(std::string_view name) const {
  using engine::Input;
  // Keys and stick add up before the clamp: D with the stick half right gives 1.5, cut to 1.
  // Opposite keys cancel out.
  if (name == "Horizontal")
    return std::clamp(float(Key(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT)) - float(Key(SDL_SCANCODE_A, SDL_SCANCODE_LEFT)) +
                          Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX),
                      -1.0f, 1.0f);
  if (name == "Vertical")
    return std::clamp(float(Key(SDL_SCANCODE_W, SDL_SCANCODE_UP)) - float(Key(SDL_SCANCODE_S, SDL_SCANCODE_DOWN)) -
                          Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_LEFTY),
                      -1.0f, 1.0f);
  if (name == "Mouse X" || name == "Mouse Y") {
    // Stick y grows downward too; a held stick turns the view at a steady rate.
    const float stick = name == "Mouse X" ? Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_RIGHTX)
                                          : -Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_RIGHTY);
    // The stick is a rate, so it is scaled by frame time: fully over at 60 frames per second gives
    // 160 / 60, about 2.67 units a frame. Unscaled time keeps the turn rate independent of the
    // game's time scale. Mouse motion below is already a distance per frame and takes no such
    // factor.
    float value = stick * stickLookRate * engine::Time::unscaledDeltaTime;
    bool looking = SDL_GetRelativeMouseMode() == SDL_TRUE || Input::GetMouseButton(engine::MouseButton::Right);
    if (!looking) return value;
    glm::vec2 d = Input::mouseDelta();
    // Screen y grows downward; the look axis grows upward.
    return value + (name == "Mouse X" ? d.x * mouseScale : -d.y * mouseScale);
  }
  return 0.0f;
}

bool DesktopInputSource::GetButton(std::string_view name) const {
  using engine::Input;
  auto pad = [](SDL_GameControllerButton b) { return Input::GetGamepadButton(b); };
  if (name == "Attack")
    return Input::GetMouseButton(engine::MouseButton::Left) ||
           Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 0.5f || pad(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  if (name == "Zoom")
    return Input::GetMouseButton(engine::MouseButton::Right) ||
           Input::GetGamepadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 0.5f;
  if (name == "Reload") return Key(SDL_SCANCODE_R) || pad(SDL_CONTROLLER_BUTTON_X);
  if (name == "Jump") return Key(SDL_SCANCODE_SPACE) || pad(SDL_CONTROLLER_BUTTON_A);
  if (name == "Grenade")
    return Key(SDL_SCANCODE_G) || pad(SDL_CONTROLLER_BUTTON_Y) || pad(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  return false;
}

float MobileInputSource::GetAxis(std::string_view name) const {
  if (name == "Horizontal" || name == "Vertical") return moveAxis ? moveAxis(name) : 0.0f;
  if (name == "Mouse X" || name == "Mouse Y") return lookAxis ? lookAxis(name) : 0.0f;
  return 0.0f;
}

void ScriptedInputSource::Hold(std::string_view button, double seconds) {
  // Dropping the old entry keeps one per name, which GetButton relies on because it stops at the
  // first match. Replacing a live hold this way leaves no gap that could read as a release.
  Release(button);
  // Negative seconds are raised to 0, since a negative end time would mean held until released.
  _held.push_back({std::string(button), engine::Time::time + std::max(0.0, seconds), engine::Time::frameCount});
}

void ScriptedInputSource::Press(std::string_view button) {
  Release(button);
  _held.push_back({std::string(button), -1.0, engine::Time::frameCount});
}

void ScriptedInputSource::Release(std::string_view button) {
  std::erase_if(_held, [&](const Held& h) { return h.name == button; });
}

void ScriptedInputSource::Nudge(std::string_view axis, float value) {
  // The -1 marks a nudge nobody has read yet; it stays pending until its axis is first queried.
  _nudges.push_back({std::string(axis), value, -1});
}

bool ScriptedInputSource::IsHolding(std::string_view button) const { return GetButton(button); }

void ScriptedInputSource::Clear() {
  _held.clear();
  _nudges.clear();
}

float ScriptedInputSource::GetAxis(std::string_view name) const {
  long long frame = engine::Time::frameCount;
  // A nudge written and first read in frame 10 counts for every read in that frame and is erased
  // by the first axis query of a later one. This const read changes the list, which is why it is
  // mutable.
  std::erase_if(_nudges, [&](const Nudged& n) { return n.frame >= 0 && n.frame < frame; });
  float sum = 0.0f;
  for (Nudged& n : _nudges)
    if (n.name == name) {
      if (n.frame < 0) n.frame = frame;
      sum += n.value;
    }
  return sum;
}

bool ScriptedInputSource::GetButton(std::string_view name) const {
  // A press also lasts through the frame after it began, so a zero-second hold made after frame 10
  // was sampled is still seen in frame 11. The 1e-9 makes a hold end on time despite rounding in
  // the clock sum.
  for (const Held& h : _held)
    if (h.name == name)
      return h.until < 0.0 || engine::Time::frameCount <= h.fromFrame + 1 || engine::Time::time + 1e-9 < h.until;
  return false;
}

void FpsInput::AddSource(InputSource* source) {
  auto& v = S().sources;
  // A source listed twice would count double in the axis sums.
  if (source && std::find(v.begin(), v.end(), source) == v.end()) v.push_back(source);
}

void FpsInput::RemoveSource(InputSource* source) { std::erase(S().sources, source); }

DesktopInputSource& FpsInput::Desktop() { return S().desktop; }
ScriptedInputSource& FpsInput::Scripted() { return S().scripted; }
MobileInputSource& FpsInput::Mobile() { return S().mobile; }
void FpsInput::UseDesktop(bool use) { S().useDesktop = use; }

float FpsInput::GetAxis(std::string_view name) {
  State& s = S();
  // The total is not clamped: a forward key and a scripted nudge of 1 together give 2.
  float sum = s.scripted.GetAxis(name) + s.mobile.GetAxis(name);
  if (s.useDesktop) sum += s.desktop.GetAxis(name);
  for (InputSource* src : s.sources) sum += src->GetAxis(name);
  return sum;
}

bool FpsInput::GetButton(std::string_view name) { return Edge(name).current; }
bool FpsInput::GetButtonDown(std::string_view name) {
  ButtonEdge& e = Edge(name);
  return e.current && !e.previous;
}
bool FpsInput::GetButtonUp(std::string_view name) {
  ButtonEdge& e = Edge(name);
  return !e.current && e.previous;
}

void FpsInput::Reset() {
  // The desktop source's mouseScale and stickLookRate keep whatever values they were given.
  State& s = S();
  s.sources.clear();
  s.scripted.Clear();
  s.mobile.moveAxis = nullptr;
  s.mobile.lookAxis = nullptr;
  s.useDesktop = true;
  s.edges.clear();
  s.sampledFrame = -1;
}

}  // namespace platform::fps
