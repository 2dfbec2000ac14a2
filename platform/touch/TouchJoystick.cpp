/*
 * Turns the holding finger's position into a two-axis value and moves the knob to match. Pointer
 * down captures the finger, which may first shift a floating base, and then Follow measures the
 * offset from that base. Drags repeat Follow, and release zeroes the value and recentres the knob.
 */
#include "platform/touch/TouchJoystick.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace platform::touch {
namespace {
engine::RectTransform* RectOf(engine::GameObject* o) {
  return o ? dynamic_cast<engine::RectTransform*>(o->transform()) : nullptr;
}
}  // namespace

void TouchJoystick::Awake() {
  TouchControl::Awake();
  if (!base) base = RectOf(gameObject()->FindDeepChild("Base"));
  if (!knob) knob = RectOf(gameObject()->FindDeepChild("Knob"));
  // Remembered because a floating stick moves the base away and OnReleased has to put it back.
  if (auto* b = base.Get()) _baseHome = b->anchoredPosition;
}

float TouchJoystick::AxisValue(std::string_view axis) const {
  if (axis == horizontalAxis) return _value.x;
  if (axis == verticalAxis) return _value.y;
  return 0.0f;
}

void TouchJoystick::OnPointerDown(engine::PointerEventData& e) {
  if (Capture(e)) Follow(e.position);
}

void TouchJoystick::OnDrag(engine::PointerEventData& e) {
  if (Holds(e)) Follow(e.position);
}

void TouchJoystick::OnPointerUp(engine::PointerEventData& e) {
  if (Holds(e)) Release();
}

void TouchJoystick::OnCaptured(const engine::PointerEventData& e) {
  auto* area = dynamic_cast<engine::RectTransform*>(transform());
  engine::RectTransform* b = base.Get();
  if (!floating || !area || !b) return;
  glm::vec2 local;
  if (!area->ScreenPointToLocal(e.position, local)) return;
  engine::Rect r = area->rect();
  // anchoredPosition counts from the anchor point, not from the area's origin. With the area's min
  // at (-200, -100) and anchorMin (0, 0), a touch at local (-150, -80) gives (50, 20).
  glm::vec2 anchor = r.min() + r.size() * b->anchorMin;
  b->anchoredPosition = local - anchor;
}

void TouchJoystick::OnReleased() {
  _value = glm::vec2(0.0f);
  if (auto* k = knob.Get()) k->anchoredPosition = glm::vec2(0.0f);
  if (auto* b = base.Get(); b && floating) b->anchoredPosition = _baseHome;
}

void TouchJoystick::Follow(glm::vec2 screen) {
  engine::RectTransform* b = base.Get();
  // Without a base, the control's own rectangle serves as the origin.
  if (!b) b = dynamic_cast<engine::RectTransform*>(transform());
  glm::vec2 offset;
  if (!b || !b->ScreenPointToLocal(screen, offset) || radius <= 0.0f) return;
  float length = glm::length(offset);
  if (length > radius) offset *= radius / length;
  if (auto* k = knob.Get()) k->anchoredPosition = offset;

  glm::vec2 v = offset / radius;
  float m = std::min(1.0f, glm::length(v));
  float dz = std::clamp(deadZone, 0.0f, 0.99f);
  // With a dead zone of 0.15, a magnitude of 0.575 becomes (0.575 - 0.15) / 0.85 = 0.5. Dividing
  // by m keeps only the direction of v, and m = 0 takes the first branch, so it is never a
  // divisor.
  _value = m <= dz ? glm::vec2(0.0f) : v * ((m - dz) / (1.0f - dz) / m);
}

void TouchJoystick::DeclareFields(engine::Fields<TouchJoystick>& f) {
  DeclareControlFields(f);
  f("base", &TouchJoystick::base)("knob", &TouchJoystick::knob)("radius", &TouchJoystick::radius)(
      "deadZone", &TouchJoystick::deadZone)("floating", &TouchJoystick::floating)(
      "horizontalAxis", &TouchJoystick::horizontalAxis)("verticalAxis", &TouchJoystick::verticalAxis);
}

}  // namespace platform::touch
