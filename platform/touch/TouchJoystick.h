#pragma once
// The movement stick: a base and a knob that follows the finger within `radius` of the base's
// centre. The object's own rectangle is the area that takes fingers; with `floating` the base
// jumps to where the finger lands in it and goes home when the finger lifts.
//
// Axes: the knob's offset over the radius, each in -1..1. Inside the dead zone both read 0; past
// it the magnitude is rescaled so the stick still reaches 1 at the rim without a jump at the edge.
#include "engine/ui/RectTransform.h"
#include "platform/touch/TouchControl.h"

namespace platform::touch {

class TouchJoystick : public TouchControl,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IInitializePotentialDragHandler,
                      public engine::IDragHandler {
  VELMAR_COMPONENT(TouchJoystick)
 public:
  engine::Ref<engine::RectTransform> base;  // child path; default the child "Base"
  engine::Ref<engine::RectTransform> knob;  // child path; default "Knob" below the base
  float radius = 96.0f;                     // canvas units the knob may travel from the base's centre
  float deadZone = 0.15f;                   // fraction of the radius, 0..1
  bool floating = false;
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";

  // Both axes, x to the right, y up, magnitude at most 1.
  glm::vec2 value() const { return _value; }
  float AxisValue(std::string_view axis) const override;

  void Awake() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnInitializePotentialDrag(engine::PointerEventData& e) override { e.useDragThreshold = false; }
  void OnDrag(engine::PointerEventData& e) override;

  static void DeclareFields(engine::Fields<TouchJoystick>& f);

 protected:
  void OnCaptured(const engine::PointerEventData& e) override;
  void OnReleased() override;

 private:
  void Follow(glm::vec2 screen);
  glm::vec2 _value{0.0f};
  glm::vec2 _baseHome{0.0f};
};

}  // namespace platform::touch
