/*
 * Turns a stream of SDL or injected events into input state that stays fixed for a whole frame.
 * Events reach Feed or an Inject call, which update live values and raise pending flags in one
 * shared State. BeginFrame then copies these into the published values that keyboard, mouse and
 * touch queries read, rebuilds the touch list, and last hands queued text and key events to
 * listeners. Gamepads bypass that step: their axes and buttons are stored and read directly.
 * Install must run once for the World to call BeginFrame each frame.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cctype>
#include <set>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/InputCommands.h"

namespace engine {

// Scales are applied while an event is being fed, so changing them later doesn't rescale positions
// already stored.
InputSettings Input::settings;

namespace {

// Live state changes as events arrive; the published flags change only in BeginFrame.
struct KeyState {
  // What the device reports now; Press and Release compare against it to drop duplicates.
  bool live = false;
  // Both pending flags can be set at once, which is how a press and a release between two frames
  // both survive.
  bool pendingDown = false;
  bool pendingUp = false;
  bool held = false;
  bool down = false;
  bool up = false;

  // A second press of a key that is already live is dropped, so it can't produce another down
  // edge.
  void Press() {
    if (live) return;
    live = true;
    pendingDown = true;
  }
  // Does nothing unless the key is live, so ReleaseEverything can call it on all keys without
  // inventing up edges.
  void Release() {
    if (!live) return;
    live = false;
    pendingUp = true;
  }
  // Clears the pending edges after copying them, so each shows for one frame. A press and release
  // between two calls gives held=false, down=true, up=true; the next call gives false for all
  // three.
  void Publish() {
    held = live;
    down = pendingDown;
    up = pendingUp;
    pendingDown = pendingUp = false;
  }
};

// One contact, from FingerDown until BeginFrame has published its end. The two pending flags make
// sure Began and the ending phase each appear in a frame of their own.
struct Finger {
  int id = 0;
  // SDL's finger id, or the caller's id for an injected touch. It is matched against later events
  // but never published; games see `id`.
  SDL_FingerID source = 0;
  bool mouse = false;
  glm::vec2 position{0.0f};
  // Position at the last BeginFrame, kept so the next one can work out deltaPosition.
  glm::vec2 published{0.0f};
  bool beganPending = true;
  bool endedPending = false;
  bool canceled = false;
};

// Text and key events share one queue so listeners get them in the order they were fed, for
// example a letter typed before a backspace.
struct Pending {
  enum Kind { Text, Key } kind;
  std::string text;
  KeyEvent key;
};

// Ids count up and aren't reused. Input::Reset empties `list` but leaves `next` alone, so an id
// from before the reset can't remove a listener added after it.
template <class F> struct Listeners {
  std::vector<std::pair<int, std::function<F>>> list;
  int next = 1;
  int Add(std::function<F> fn) {
    list.emplace_back(next, std::move(fn));
    return next++;
  }
  void Remove(int id) {
    std::erase_if(list, [id](auto& p) { return p.first == id; });
  }
};

struct Gamepad {
  // Joystick instance id, the number that axis, button and removal events carry.
  SDL_JoystickID id = -1;
  SDL_GameController* handle = nullptr;  // null for a controller fed by a test
  // Written by Feed and read straight back by the getters, so a change is visible before the next
  // BeginFrame.
  std::array<float, SDL_CONTROLLER_AXIS_MAX> axes{};
  std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
};

struct State {
  std::vector<Gamepad> gamepads;
  std::array<KeyState, SDL_NUM_SCANCODES> keys;
  // A map because key codes are too sparse to index an array: SDL sets a high bit in the codes of
  // keys without a character. Entries appear with a key's first event.
  std::unordered_map<SDL_Keycode, KeyState> keycodes;
  std::array<KeyState, 3> buttons;
  glm::vec2 mouseLive{0.0f}, mousePublished{0.0f};
  glm::vec2 deltaPending{0.0f}, deltaPublished{0.0f};
  glm::vec2 wheelPending{0.0f}, wheelPublished{0.0f};
  std::vector<Finger> fingers;
  std::vector<Touch> touches;
  std::vector<Pending> pending;
  std::vector<Pending> delivering;
  Listeners<void(const std::string&)> textListeners;
  Listeners<void(const KeyEvent&)> keyListeners;
  // The transparent comparator lets Named search with a string_view without building a string on
  // each query.
  std::set<std::string, std::less<>> unknownLogged;
  bool anyDown = false;
};

State& S() {
  static State* s = new State();  // never destroyed: listeners may be removed during teardown
  return *s;
}

// Creates the entry if absent, so it is for events; queries use Code, which doesn't insert.
KeyState& CodeState(SDL_Keycode k) { return S().keycodes[k]; }

// Goes through the normal release path, so held keys and buttons still show an up edge in the next
// frame. Key listeners get no event for these releases, and gamepads are left as they are.
void ReleaseEverything() {
  State& s = S();
  for (auto& k : s.keys) k.Release();
  for (auto& [code, k] : s.keycodes) k.Release();
  for (auto& b : s.buttons) b.Release();
  for (auto& f : s.fingers)
    if (!f.endedPending) {
      // A finger that had already lifted is skipped above and still reports Ended rather than
      // Canceled.
      f.endedPending = true;
      f.canceled = true;
    }
}

// Picks the lowest id from 1 that no listed finger holds. A lifted finger keeps its id until its
// end is published: with 1 and 2 listed and 1 just lifted, a new finger gets 3; one frame later it
// could get 1.
int FreeFingerId() {
  int id = 1;
  for (;;) {
    bool taken = std::any_of(S().fingers.begin(), S().fingers.end(), [&](const Finger& f) { return f.id == id; });
    if (!taken) return id;
    ++id;
  }
}

// Ended fingers are skipped, so a source that touches again before the next frame starts a new
// finger. The source is ignored for the mouse, which has a single finger. The pointer goes into a
// vector, so don't keep it across an add or erase.
Finger* LiveFinger(SDL_FingerID source, bool mouse) {
  for (auto& f : S().fingers)
    if (f.mouse == mouse && (mouse || f.source == source) && !f.endedPending) return &f;
  return nullptr;
}

void FingerDown(SDL_FingerID source, bool mouse, glm::vec2 pos) {
  if (Finger* f = LiveFinger(source, mouse)) {  // a lost up event: treat it as a move
    f->position = pos;
    return;
  }
  Finger f;
  // The mouse owns id 0, and FreeFingerId starts at 1, so the two can't collide.
  f.id = mouse ? 0 : FreeFingerId();
  f.source = source;
  f.mouse = mouse;
  f.position = f.published = pos;
  S().fingers.push_back(f);
}

// With no live finger this does nothing, which is why mouse motion with the left button up creates
// no touch.
void FingerMove(SDL_FingerID source, bool mouse, glm::vec2 pos) {
  if (Finger* f = LiveFinger(source, mouse)) f->position = pos;
}

// The finger stays in the list, marked as ended, because BeginFrame still has to publish its last
// phase.
void FingerUp(SDL_FingerID source, bool mouse, glm::vec2 pos) {
  if (Finger* f = LiveFinger(source, mouse)) {
    f->position = pos;
    f->endedPending = true;
  }
}

// Feeds both views of the keyboard, physical and by layout. Repeats leave the states alone, since
// the key is already held, but are still queued because text fields need them.
void KeyChange(SDL_Scancode sc, SDL_Keycode code, bool down, bool repeat) {
  State& s = S();
  if (!repeat) {
    // The scancode indexes a fixed array, so anything outside it must be filtered out here.
    if (sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES) down ? s.keys[sc].Press() : s.keys[sc].Release();
    if (code != SDLK_UNKNOWN) down ? CodeState(code).Press() : CodeState(code).Release();
  }
  s.pending.push_back({Pending::Key, {}, {sc, code, down, repeat}});
}

// The finger starts or ends at mouseLive, so callers must store the new pointer position before
// calling this.
void MouseButtonChange(MouseButton b, bool down) {
  State& s = S();
  KeyState& k = s.buttons[static_cast<int>(b)];
  down ? k.Press() : k.Release();
  if (b == MouseButton::Left && Input::settings.mouseAsTouch)
    down ? FingerDown(0, true, s.mouseLive) : FingerUp(0, true, s.mouseLive);
}

// Moves finger 0 along too, which turns a drag with the left button held into a touch drag.
void MouseMoveTo(glm::vec2 pos) {
  S().mouseLive = pos;
  FingerMove(0, true, pos);
}

// Maps to MouseButton's values, since SDL numbers the middle button before the right one. Extra
// buttons give -1 and Feed drops them.
int ButtonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// One physical key per name: "shift", "ctrl" and "alt" stand for the left key, so the right one
// has to be asked for as "rshift" and so on.
struct NamedKey {
  const char* name;
  SDL_Scancode sc;
  SDL_Keycode key;
};
// Short forms the game and the scripts use; anything else goes through SDL's scancode names.
constexpr NamedKey kNamedKeys[] = {
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE},
    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE},
    {"esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE},
    {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN},
    {"return", SDL_SCANCODE_RETURN, SDLK_RETURN},
    {"tab", SDL_SCANCODE_TAB, SDLK_TAB},
    {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE},
    {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE},
    {"up", SDL_SCANCODE_UP, SDLK_UP},
    {"down", SDL_SCANCODE_DOWN, SDLK_DOWN},
    {"left", SDL_SCANCODE_LEFT, SDLK_LEFT},
    {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT},
    {"shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT},
    {"lshift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT},
    {"rshift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT},
    {"ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL},
    {"lctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL},
    {"rctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL},
    {"alt", SDL_SCANCODE_LALT, SDLK_LALT},
    {"lalt", SDL_SCANCODE_LALT, SDLK_LALT},
    {"ralt", SDL_SCANCODE_RALT, SDLK_RALT},
    {"back", SDL_SCANCODE_AC_BACK, SDLK_AC_BACK},
    {"home", SDL_SCANCODE_HOME, SDLK_HOME},
    {"end", SDL_SCANCODE_END, SDLK_END},
    {"pageup", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP},
    {"pagedown", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN},
    {"minus", SDL_SCANCODE_MINUS, SDLK_MINUS},
    {"equals", SDL_SCANCODE_EQUALS, SDLK_EQUALS},
    {"comma", SDL_SCANCODE_COMMA, SDLK_COMMA},
    {"period", SDL_SCANCODE_PERIOD, SDLK_PERIOD},
    {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH},
    {"grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE},
};

}  // namespace

// Tries letters, digits, function keys and the short names before SDL's own table, all on a
// lowercased copy.
std::optional<Input::KeyId> Input::FindKey(std::string_view name) {
  // The limit of 32 leaves room in `lower` for the terminator that SDL's lookup needs.
  if (name.empty() || name.size() > 32) return std::nullopt;
  char lower[33];
  // The cast matters: tolower is undefined for the negative values that a plain char can hold.
  for (std::size_t i = 0; i < name.size(); ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
  lower[name.size()] = 0;
  std::string_view n(lower, name.size());
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z')
    return KeyId{SDL_Scancode(SDL_SCANCODE_A + (n[0] - 'a')), SDL_Keycode(n[0])};
  // SDL orders the digit scancodes 1 to 9 and then 0, so "0" can't use the same offset and has its
  // own line below.
  if (n.size() == 1 && n[0] >= '1' && n[0] <= '9')
    return KeyId{SDL_Scancode(SDL_SCANCODE_1 + (n[0] - '1')), SDL_Keycode(n[0])};
  if (n == "0") return KeyId{SDL_SCANCODE_0, SDLK_0};
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    int f = 0;
    // "f12" goes 1, then 12. A non-digit sets -100, which one more digit can't bring back into
    // range: "fx9" ends at -991. Names that fail here, such as "f13", go on to the lookups below.
    for (char c : n.substr(1)) f = std::isdigit(static_cast<unsigned char>(c)) ? f * 10 + (c - '0') : -100;
    if (f >= 1 && f <= 12) return KeyId{SDL_Scancode(SDL_SCANCODE_F1 + f - 1), SDL_Keycode(SDLK_F1 + f - 1)};
  }
  for (const NamedKey& k : kNamedKeys)
    if (n == k.name) return KeyId{k.sc, k.key};
  // SDL's own names ("Left Shift", "Keypad Enter"): its table needs no initialised subsystem.
  SDL_Scancode sc = SDL_GetScancodeFromName(lower);
  if (sc == SDL_SCANCODE_UNKNOWN) return std::nullopt;
  // With video running the key code follows the current keyboard layout; without it the code is
  // derived from the scancode alone.
  SDL_Keycode code = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyFromScancode(sc) : SDL_SCANCODE_TO_KEYCODE(sc);
  return KeyId{sc, code};
}

namespace {
// Null for an unknown name, which the callers read as not pressed. A misspelt name polled every
// frame is logged once, as the set remembers it.
const KeyState* Named(std::string_view name) {
  auto id = Input::FindKey(name);
  if (!id) {
    State& s = S();
    if (s.unknownLogged.find(name) == s.unknownLogged.end()) {
      s.unknownLogged.emplace(name);
      Log::Warning("no key named '{}'", name);
    }
    return nullptr;
  }
  return &S().keys[id->scancode];
}
// Uses find rather than operator[], so asking about a key that has had no event doesn't grow the
// map.
const KeyState* Code(SDL_Keycode k) {
  auto& m = S().keycodes;
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}
const KeyState* Scan(SDL_Scancode sc) {
  return sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES ? &S().keys[sc] : nullptr;
}
}  // namespace

// The flag guards against a second hook, which would run BeginFrame twice a frame and wipe the
// down and up edges before any component saw them.
void Input::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  World::Get().AddFrameSystem(FramePhase::Input, [] { BeginFrame(); });
  RegisterInputCommands();
}

// States are overwritten, not released, so no up edges follow. The installed hook and the set of
// names already logged are kept.
void Input::Reset() {
  State& s = S();
  // Gamepad has no destructor that closes its handle, so this must come before the list is
  // cleared.
  for (Gamepad& g : s.gamepads)
    if (g.handle) SDL_GameControllerClose(g.handle);
  s.gamepads.clear();
  for (auto& k : s.keys) k = {};
  s.keycodes.clear();
  for (auto& b : s.buttons) b = {};
  s.mouseLive = s.mousePublished = s.deltaPending = s.deltaPublished = s.wheelPending = s.wheelPublished = {};
  s.fingers.clear();
  s.touches.clear();
  s.pending.clear();
  s.textListeners.list.clear();
  s.keyListeners.list.clear();
  s.anyDown = false;
  settings = {};
}

void Input::Feed(const SDL_Event& e) {
  State& s = S();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: KeyChange(e.key.keysym.scancode, e.key.keysym.sym, e.type == SDL_KEYDOWN, e.key.repeat != 0); break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // SDL's copy of a finger; the finger counts
      // Motion adds up while position keeps the latest value: moves of 3 and 4 points at scale 2
      // give a delta of 14 pixels for the frame.
      s.deltaPending += glm::vec2(e.motion.xrel, e.motion.yrel) * settings.pointerScale;
      MouseMoveTo(glm::vec2(e.motion.x, e.motion.y) * settings.pointerScale);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      int b = ButtonIndex(e.button.button);
      if (b < 0) break;
      // Stored first because MouseButtonChange places finger 0 there.
      s.mouseLive = glm::vec2(e.button.x, e.button.y) * settings.pointerScale;
      MouseButtonChange(MouseButton(b), e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // SDL reports reversed values when the system scrolls the "natural" way; negating them gives
      // one meaning for all users.
      float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      s.wheelPending += glm::vec2(e.wheel.x, e.wheel.y) * dir;
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // SDL's copy of the mouse
      // SDL gives finger positions as 0..1, so (0.5, 0.5) with the default area becomes (667,
      // 375).
      glm::vec2 pos = glm::vec2(e.tfinger.x, e.tfinger.y) * settings.touchArea;
      if (e.type == SDL_FINGERDOWN)
        FingerDown(e.tfinger.fingerId, false, pos);
      else if (e.type == SDL_FINGERMOTION)
        FingerMove(e.tfinger.fingerId, false, pos);
      else
        FingerUp(e.tfinger.fingerId, false, pos);
      break;
    }
    case SDL_TEXTINPUT: s.pending.push_back({Pending::Text, e.text.text, {}}); break;
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is a device index here; the events that follow name the joystick instance.
      SDL_GameController* c = SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? SDL_GameControllerOpen(e.cdevice.which) : nullptr;
      SDL_JoystickID id = c ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) : e.cdevice.which;
      if (std::none_of(s.gamepads.begin(), s.gamepads.end(), [&](const Gamepad& g) { return g.id == id; }))
        s.gamepads.push_back({id, c, {}, {}});
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      // Closes the handle inside the predicate, while the entry that holds it still exists.
      std::erase_if(s.gamepads, [&](const Gamepad& g) {
        if (g.id != e.cdevice.which) return false;
        if (g.handle) SDL_GameControllerClose(g.handle);
        return true;
      });
      break;
    case SDL_CONTROLLERAXISMOTION:
      for (Gamepad& g : s.gamepads)
        if (g.id == e.caxis.which && e.caxis.axis < SDL_CONTROLLER_AXIS_MAX) {
          // The raw range runs from -32768 to 32767, so full negative would come out slightly
          // below -1 without the clamp.
          float v = std::clamp(float(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
          // A resting stick never reads exactly 0: ignore the first 15 % and rescale the rest.
          const float dead = 0.15f;
          // Subtracting the dead zone first makes the value grow from 0 at its edge instead of
          // jumping to 0.15: 0.575 becomes 0.425 / 0.85 = 0.5, and 1 stays 1.
          v = std::abs(v) < dead ? 0.0f : (v - std::copysign(dead, v)) / (1.0f - dead);
          g.axes[e.caxis.axis] = v;
        }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      for (Gamepad& g : s.gamepads)
        if (g.id == e.cbutton.which && e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX)
          g.buttons[e.cbutton.button] = e.type == SDL_CONTROLLERBUTTONDOWN;
      break;
    case SDL_WINDOWEVENT:
      // Keys released while another window has focus never reach us; letting go of everything
      // keeps the player from running on with a stuck key.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseEverything();
      break;
    default: break;
  }
}

// With several pads the strongest deflection wins and keeps its sign: -0.8 on one and 0.5 on
// another gives -0.8. No pad gives 0.
float Input::GetGamepadAxis(SDL_GameControllerAxis axis) {
  float best = 0.0f;
  // SDL's invalid axis is -1, which would index before the array.
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 0.0f;
  for (const Gamepad& g : S().gamepads)
    if (std::abs(g.axes[axis]) > std::abs(best)) best = g.axes[axis];
  return best;
}

bool Input::GetGamepadButton(SDL_GameControllerButton button) {
  if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
  for (const Gamepad& g : S().gamepads)
    if (g.buttons[button]) return true;
  return false;
}

int Input::gamepadCount() { return static_cast<int>(S().gamepads.size()); }

// State is published before listeners run, so a listener that queries Input sees the same frame as
// the event it is handling.
void Input::BeginFrame() {
  State& s = S();
  s.anyDown = false;
  for (auto& k : s.keys) {
    k.Publish();
    // Collected from the scancode states alone, so mouse buttons don't count as a key.
    s.anyDown |= k.down;
  }
  for (auto& [code, k] : s.keycodes) k.Publish();
  for (auto& b : s.buttons) b.Publish();
  s.mousePublished = s.mouseLive;
  s.deltaPublished = s.deltaPending;
  s.wheelPublished = s.wheelPending;
  // Motion and wheel steps belong to one frame and start again from zero; the mouse position
  // carries over.
  s.deltaPending = s.wheelPending = {};

  s.touches.clear();
  for (auto& f : s.fingers) {
    Touch t;
    t.fingerId = f.id;
    t.position = f.position;
    if (f.beganPending) {
      // A tap that began and ended inside one frame still shows Began now and Ended next frame.
      f.beganPending = false;
      t.phase = TouchPhase::Began;
    } else if (f.endedPending) {
      // Movement up to the moment of lifting is still reported in the last frame.
      t.deltaPosition = f.position - f.published;
      t.phase = f.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
      // Marks the finger for the erase below, since real ids are never negative. The Touch copied
      // the id earlier, so it still shows the true one.
      f.id = -1;  // published for the last time
    } else {
      t.deltaPosition = f.position - f.published;
      t.phase = t.deltaPosition == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
    }
    f.published = f.position;
    s.touches.push_back(t);
  }
  // Done after the loop because erasing inside it would invalidate the iteration. From here on the
  // id is free for a new finger.
  std::erase_if(s.fingers, [](const Finger& f) { return f.id < 0; });

  // Listeners may add or remove listeners, or feed more input, while we deliver.
  s.delivering.swap(s.pending);
  s.pending.clear();
  for (auto& p : s.delivering) {
    if (p.kind == Pending::Text) {
      // Copied again for each event: a listener removed during delivery may still get the current
      // event but not later ones, and an added one starts with the next event.
      auto copy = s.textListeners.list;
      for (auto& [id, fn] : copy) fn(p.text);
    } else {
      auto copy = s.keyListeners.list;
      for (auto& [id, fn] : copy) fn(p.key);
    }
  }
  s.delivering.clear();
}

// Scan gives null for a scancode outside the array, which reads as not held; the down and up forms
// work the same way.
bool Input::GetKey(SDL_Scancode sc) {
  auto* k = Scan(sc);
  return k && k->held;
}
bool Input::GetKeyDown(SDL_Scancode sc) {
  auto* k = Scan(sc);
  return k && k->down;
}
bool Input::GetKeyUp(SDL_Scancode sc) {
  auto* k = Scan(sc);
  return k && k->up;
}
// Looks the name up on every call; code that already has a scancode can skip that with the other
// overload.
bool Input::GetKey(std::string_view name) {
  auto* k = Named(name);
  return k && k->held;
}
bool Input::GetKeyDown(std::string_view name) {
  auto* k = Named(name);
  return k && k->down;
}
bool Input::GetKeyUp(std::string_view name) {
  auto* k = Named(name);
  return k && k->up;
}
// Null from Code means the key has had no event since the last Reset, so it can't be held.
bool Input::GetKeyCode(SDL_Keycode key) {
  auto* k = Code(key);
  return k && k->held;
}
bool Input::GetKeyCodeDown(SDL_Keycode key) {
  auto* k = Code(key);
  return k && k->down;
}
bool Input::GetKeyCodeUp(SDL_Keycode key) {
  auto* k = Code(key);
  return k && k->up;
}
bool Input::AnyKeyDown() { return S().anyDown; }

bool Input::GetBackKeyDown() { return GetKeyDown(SDL_SCANCODE_ESCAPE) || GetKeyDown(SDL_SCANCODE_AC_BACK); }

glm::vec2 Input::mousePosition() { return S().mousePublished; }
glm::vec2 Input::mouseDelta() { return S().deltaPublished; }
glm::vec2 Input::mouseWheel() { return S().wheelPublished; }
// MouseButton's values double as indexes into the array and must stay 0 to 2.
bool Input::GetMouseButton(MouseButton b) { return S().buttons[int(b)].held; }
bool Input::GetMouseButtonDown(MouseButton b) { return S().buttons[int(b)].down; }
bool Input::GetMouseButtonUp(MouseButton b) { return S().buttons[int(b)].up; }

int Input::touchCount() { return int(S().touches.size()); }
// A bad index gives a default touch, which looks like finger 0 in phase Began at the origin, so
// check touchCount first. A reference to a real touch lasts until BeginFrame rebuilds the list.
const Touch& Input::GetTouch(int index) {
  static const Touch none{};
  auto& t = S().touches;
  return index >= 0 && index < int(t.size()) ? t[index] : none;
}
const std::vector<Touch>& Input::touches() { return S().touches; }

int Input::AddTextListener(std::function<void(const std::string&)> fn) { return S().textListeners.Add(std::move(fn)); }
void Input::RemoveTextListener(int id) { S().textListeners.Remove(id); }
int Input::AddKeyListener(std::function<void(const KeyEvent&)> fn) { return S().keyListeners.Add(std::move(fn)); }
void Input::RemoveKeyListener(int id) { S().keyListeners.Remove(id); }

void Input::StartTextInput() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}
void Input::StopTextInput() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

// Takes the same path as a real key with repeat off. Pressing a key that is already down changes
// no state, but listeners still get the event.
bool Input::InjectKey(std::string_view name, bool down) {
  auto id = FindKey(name);
  if (!id) return false;
  KeyChange(id->scancode, id->keycode, down, false);
  return true;
}
void Input::InjectKey(SDL_Scancode sc, SDL_Keycode key, bool down) { KeyChange(sc, key, down, false); }
// Updates both the relative motion and the position, as a real motion event does.
void Input::InjectMouseMove(glm::vec2 delta) {
  S().deltaPending += delta;
  MouseMoveTo(S().mouseLive + delta);
}
void Input::InjectMousePosition(glm::vec2 position) {
  // Must come before MouseMoveTo, which overwrites mouseLive. Going from (10, 10) to (25, 5) adds
  // (15, -5).
  S().deltaPending += position - S().mouseLive;
  MouseMoveTo(position);
}
void Input::InjectMouseButton(MouseButton b, bool down) { MouseButtonChange(b, down); }
void Input::InjectWheel(glm::vec2 steps) { S().wheelPending += steps; }
// Repeated calls with down=true move the finger, so a drag is a series of them ended by one with
// down=false. An up for an unknown finger is ignored.
void Input::InjectTouch(int fingerId, glm::vec2 position, bool down) {
  if (fingerId == 0) {
    Log::Warning("finger 0 is the mouse; inject it as mouse input");
    return;
  }
  // Serves just to match later calls. The published id comes from FreeFingerId, so injecting
  // finger 7 with no others down shows up as finger 1.
  SDL_FingerID source = fingerId;
  if (!down)
    FingerUp(source, false, position);
  else if (LiveFinger(source, false))
    FingerMove(source, false, position);
  else
    FingerDown(source, false, position);
}
// Joins the same queue as key events, so injected text and keys keep their order.
void Input::InjectText(const std::string& utf8) { S().pending.push_back({Pending::Text, utf8, {}}); }

}  // namespace engine
