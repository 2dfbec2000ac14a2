#pragma once
// Named gameplay axes and buttons. The player reads "Horizontal", "Vertical", "Mouse X",
// "Mouse Y" and the buttons "Attack", "Reload", "Jump", "Grenade", "Zoom" from every source
// here, so the desktop keyboard, mouse and game controller, the on-screen touch controls and the
// automation driver all feed the same names. Axes of all sources add up; a button is down when any source
// holds it. Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fps {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Value of a named axis this frame: movement in -1..1, look in the source's own units
  // (scaled by the player's look sensitivity). 0 for names the source does not know.
  virtual float GetAxis(std::string_view name) const = 0;
  virtual bool GetButton(std::string_view name) const = 0;
};

// Keyboard and mouse of engine/input: WASD or arrows move; the mouse looks while it is captured
// (relative mode) or the right button is held; left mouse = Attack, right mouse = Zoom,
// R = Reload, space = Jump, G = Grenade.
// A game controller does the same: left stick moves, right stick looks, right trigger or
// shoulder fires, left trigger zooms, A jumps, X reloads, Y or the left shoulder throws a grenade.
class DesktopInputSource : public InputSource {
 public:
  float mouseScale = 0.1f;       // axis units per pixel of mouse motion
  float stickLookRate = 160.0f;  // look-axis units per second with the right stick fully over
  float GetAxis(std::string_view name) const override;
  bool GetButton(std::string_view name) const override;
};

// The movement and look axes of an on-screen layer, handed over as callbacks the layer sets
// while its controls are in use and clears when they go: the move callback is asked only for
// "Horizontal" and "Vertical", the look callback only for "Mouse X" and "Mouse Y". Either may be
// empty, and then reads 0.
class MobileInputSource : public InputSource {
 public:
  using AxisCallback = std::function<float(std::string_view axis)>;
  AxisCallback moveAxis;
  AxisCallback lookAxis;
  float GetAxis(std::string_view name) const override;
  bool GetButton(std::string_view) const override { return false; }
};

// Held buttons and one-frame axis nudges for scripts and tests. Times are scaled game seconds.
class ScriptedInputSource : public InputSource {
 public:
  // Holds the button for `seconds` (at least one frame, so 0 still reads as a press).
  void Hold(std::string_view button, double seconds);
  void Press(std::string_view button);  // until Release
  void Release(std::string_view button);
  // Adds to an axis for the next frame only.
  void Nudge(std::string_view axis, float value);
  bool IsHolding(std::string_view button) const;
  void Clear();
  float GetAxis(std::string_view name) const override;
  bool GetButton(std::string_view name) const override;

 private:
  struct Held {
    std::string name;
    double until;         // Time::time; < 0 means until released
    long long fromFrame;  // the frame it was pressed in
  };
  struct Nudged {
    std::string name;
    float value;
    long long frame;  // the frame it applies to; set when first read
  };
  std::vector<Held> _held;
  mutable std::vector<Nudged> _nudges;
};

class FpsInput {
 public:
  // Sources are not owned; remove one before it dies.
  static void AddSource(InputSource* source);
  static void RemoveSource(InputSource* source);
  // The built-in desktop source (added at the first query unless UseDesktop(false)), the
  // scripted one and the mobile one (both always present).
  static DesktopInputSource& Desktop();
  static ScriptedInputSource& Scripted();
  static MobileInputSource& Mobile();
  static void UseDesktop(bool use);

  static float GetAxis(std::string_view name);
  static bool GetButton(std::string_view name);
  // Pressed this frame / released this frame (sampled once per frame on first query).
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);
  // Forgets sources (except the built-in ones), held buttons, the mobile callbacks and edges: tests.
  static void Reset();
};

}  // namespace platform::fps
