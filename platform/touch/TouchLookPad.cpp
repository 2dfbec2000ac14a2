/*
 * Gathers the holding finger's movement into a per-frame view delta: capture records the starting
 * point, and each tracked event adds the distance since the last one.
 */
#include "platform/touch/TouchLookPad.h"

namespace platform::touch {

float TouchLookPad::AxisValue(std::string_view axis) const {
  if (axis == xAxis) return delta().x;
  if (axis == yAxis) return delta().y;
  return 0.0f;
}

void TouchLookPad::OnPointerDown(engine::PointerEventData& e) { Capture(e); }

void TouchLookPad::OnPointerUp(engine::PointerEventData& e) {
  if (!Holds(e)) return;
  Track(e);  // the last stretch before the lift still turns the view
  Release();
}

void TouchLookPad::Track(const engine::PointerEventData& e) {
  if (!Holds(e)) return;
  glm::vec2 moved = ToCanvasUnits(e.position - _last) * sensitivity;
  _last = e.position;
  long long frame = InputFrame();
  // The first event of a new frame drops the old sum and later ones add to it: moves of 30 and 20
  // units at sensitivity 0.1 give 5.
  if (_frame != frame) {
    _frame = frame;
    _delta = glm::vec2(0.0f);
  }
  _delta += moved;
}

void TouchLookPad::DeclareFields(engine::Fields<TouchLookPad>& f) {
  DeclareControlFields(f);
  f("sensitivity", &TouchLookPad::sensitivity)("xAxis", &TouchLookPad::xAxis)("yAxis", &TouchLookPad::yAxis);
}

}  // namespace platform::touch
