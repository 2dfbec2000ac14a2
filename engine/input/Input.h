#pragma once
// Keyboard, mouse and touch state for the frame being run. SDL events are fed in as they arrive
// (the window's event listener, or synthetic ones from tests and the automation driver) and
// become visible at the next BeginFrame, which runs first in the input slot of the frame: every
// component of one frame sees the same state, and a press and release inside one frame still
// reads as "down this frame". No SDL subsystem needs to be initialised. Main thread only.
//
// Key names are physical keys (SDL scancode names, case-insensitive, plus a few short forms:
// "w", "space", "escape", "enter", "shift", "ctrl", "alt", "up", "back"), so WASD stays put on
// any keyboard layout; GetKeyCode asks by layout-dependent key code instead.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;               // 0 is the mouse acting as a finger; real fingers count from 1
  glm::vec2 position{0.0f};       // pixels, origin top left
  glm::vec2 deltaPosition{0.0f};  // pixels moved since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

// A key as it arrived, repeats included: what text fields need for backspace and arrows.
struct KeyEvent {
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode keycode = SDLK_UNKNOWN;
  bool down = true;
  bool repeat = false;
};

struct InputSettings {
  bool mouseAsTouch = true;        // the left button drives finger 0
  float pointerScale = 1.0f;       // window points -> pixels (drawable / window size)
  glm::vec2 touchArea{1334, 750};  // pixels that SDL's normalised finger coordinates span
};

class Input {
 public:
  static InputSettings settings;

  // Hooks BeginFrame into the input slot of the frame and adds the automation commands. Safe
  // to call more than once.
  static void Install();
  // Forgets every key, button, finger and listener (tests, scene-independent reset).
  static void Reset();

  // Takes one SDL event; anything but keyboard, mouse, finger, text and focus events is ignored.
  static void Feed(const SDL_Event& e);
  // Publishes what was fed since the previous call as this frame's state.
  static void BeginFrame();

  static bool GetKey(SDL_Scancode sc);
  static bool GetKeyDown(SDL_Scancode sc);
  static bool GetKeyUp(SDL_Scancode sc);
  // Unknown names read as not pressed and are logged once.
  static bool GetKey(std::string_view name);
  static bool GetKeyDown(std::string_view name);
  static bool GetKeyUp(std::string_view name);
  static bool GetKeyCode(SDL_Keycode key);
  static bool GetKeyCodeDown(SDL_Keycode key);
  static bool GetKeyCodeUp(SDL_Keycode key);
  static bool AnyKeyDown();
  // Escape on a desktop, the back button on phones.
  static bool GetBackKeyDown();

  static glm::vec2 mousePosition();  // pixels, origin top left
  static glm::vec2 mouseDelta();     // pixels of relative motion this frame
  static glm::vec2 mouseWheel();     // wheel steps this frame, +y away from the user
  static bool GetMouseButton(MouseButton b);
  static bool GetMouseButtonDown(MouseButton b);
  static bool GetMouseButtonUp(MouseButton b);

  // Game controllers (SDL's game-controller mapping): sticks and triggers -1..1 / 0..1 with a
  // dead zone, buttons held. Controllers are opened when plugged in and forgotten when pulled out.
  static float GetGamepadAxis(SDL_GameControllerAxis axis);
  static bool GetGamepadButton(SDL_GameControllerButton button);
  static int gamepadCount();

  static int touchCount();
  static const Touch& GetTouch(int index);
  static const std::vector<Touch>& touches();

  // Text typed this frame arrives as UTF-8; key events arrive with repeats. Both are delivered in
  // BeginFrame, in the order they were fed. Returns an id for the matching Remove.
  static int AddTextListener(std::function<void(const std::string&)> fn);
  static void RemoveTextListener(int id);
  static int AddKeyListener(std::function<void(const KeyEvent&)> fn);
  static void RemoveKeyListener(int id);
  // Asks the platform for text entry (an on-screen keyboard on phones); no-op without video.
  static void StartTextInput();
  static void StopTextInput();

  // Synthetic input for tests and the automation driver, visible at the next BeginFrame.
  // InjectKey returns false for an unknown name.
  static bool InjectKey(std::string_view name, bool down);
  static void InjectKey(SDL_Scancode sc, SDL_Keycode key, bool down);
  static void InjectMouseMove(glm::vec2 delta);
  static void InjectMousePosition(glm::vec2 position);
  static void InjectMouseButton(MouseButton b, bool down);
  static void InjectWheel(glm::vec2 steps);
  // A finger by the caller's id (any value but 0); position in pixels.
  static void InjectTouch(int fingerId, glm::vec2 position, bool down);
  static void InjectText(const std::string& utf8);

  // Name lookup shared with the automation commands; nothing for an unknown name.
  struct KeyId {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
  };
  static std::optional<KeyId> FindKey(std::string_view name);
};

}  // namespace engine
