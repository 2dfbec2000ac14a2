#pragma once
// Base of the on-screen controls and the registry that finds them by object name.
//
// A control belongs to one finger at a time: the first pointer that lands on it holds it until
// that pointer is lifted, wherever it slides meanwhile, and other fingers pass it by. So two
// thumbs can work the joystick and the look pad at once, and a thumb that drifts off the fire
// button keeps firing.
//
// Every value is per input frame: events that arrive while a frame runs count for that frame,
// events between frames (tests, tools) count for the next one.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/ui/EventSystem.h"

namespace platform::touch {

class TouchControl : public engine::Component {
 public:
  static constexpr int kNoPointer = -1;
  float disabledAlpha = 0.35f;  // graphics below a disabled control are drawn at this alpha

  int pointerId() const { return _pointerId; }  // kNoPointer when no finger holds it
  bool IsPressed() const { return _pointerId != kNoPointer; }
  // 0 for axes the control does not drive.
  virtual float AxisValue(std::string_view /*axis*/) const { return 0.0f; }
  virtual bool ButtonHeld(std::string_view /*button*/) const { return false; }
  virtual bool ButtonDown(std::string_view /*button*/) const { return false; }
  virtual bool ButtonUp(std::string_view /*button*/) const { return false; }
  // Lets go of the finger as if it had been lifted.
  void Release();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // The frame that events arriving now belong to.
  static long long InputFrame();

 protected:
  // Takes the pointer if the control is free; true when `e`'s pointer now holds it.
  bool Capture(const engine::PointerEventData& e);
  bool Holds(const engine::PointerEventData& e) const { return e.pointerId == _pointerId; }
  virtual void OnCaptured(const engine::PointerEventData& /*e*/) {}
  virtual void OnReleased() {}
  // Screen pixels to canvas units of the control's canvas.
  glm::vec2 ToCanvasUnits(glm::vec2 pixels) const;
  static void DeclareControlFields(auto& f) { f("disabledAlpha", &TouchControl::disabledAlpha); }

 private:
  void SetGraphicsAlpha(float alpha);
  int _pointerId = kNoPointer;
};

// Finds controls by the name of their object, awake or not yet (a control hidden in its
// template is found in the loaded scenes), and sums what they report.
class TouchControls {
 public:
  // The control on the object of that name; nullptr when there is none.
  static TouchControl* Get(std::string_view name);
  // Shows or hides the control's object; false when there is no control of that name.
  static bool SetActive(std::string_view name, bool active);
  // Enables or disables the control while it stays shown (dimmed, ignoring fingers).
  static bool SetEnabled(std::string_view name, bool enabled);

  // Sum over every active control; the joystick's "Horizontal", the look pad's "Mouse X" ...
  static float GetAxis(std::string_view axis);
  static bool GetButton(std::string_view button);
  static bool GetButtonDown(std::string_view button);
  static bool GetButtonUp(std::string_view button);
  // Lifts every finger from every control (focus lost, pause).
  static void ReleaseAll();

  // Bookkeeping of TouchControl.
  static void Add(TouchControl* control);
  static void Remove(TouchControl* control);
  // Makes sure the first-person input reads the buttons (FpsInput::Reset forgets sources). The
  // axes are not connected here: whoever wants them attaches GetAxis to FpsInput::Mobile().
  static void ConnectInput();
};

}  // namespace platform::touch
