/*
 * Keeps a number within a range and shows it by moving the anchors of the fill and the handle.
 * Pointer input becomes a fraction of the track in UpdateDrag, then a value in SetNormalizedValue,
 * and ends in Set, which limits it, redraws and notifies. _shownValue holds the value last drawn,
 * which lets LateUpdate notice a direct write to the field.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::Clamp(float v) const {
  // The limits are sorted because minValue may be the larger one, and std::clamp is undefined when
  // its lower bound exceeds the upper.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0.0f;
  // Also works for a reversed range: from 10 to 0, a value of 7.5 gives -2.5 / -10 = 0.25.
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
  float c = Clamp(v);
  bool changed = c != value;
  value = c;
  UpdateVisuals();
  // Listeners run last, when the field and the visuals already agree. A listener that sets the
  // same value again causes no second call, because nothing has changed by then.
  if (changed && notify) onValueChanged.Invoke(value);
}

void Slider::UpdateVisuals() {
  _shownValue = value;
  float n = normalizedValue();
  bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  int axis = direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
  if (RectTransform* fill = fillRect.Get()) {
    glm::vec2 mn(0.0f), mx(1.0f);
    if (reverse) {
      mn[axis] = 1.0f - n;
    } else {
      mx[axis] = n;
    }
    fill->anchorMin = mn;
    fill->anchorMax = mx;
  }
  if (RectTransform* handle = handleRect.Get()) {
    glm::vec2 mn(0.0f), mx(1.0f);
    // Both anchors coincide on the sliding axis, so the handle keeps its size and only moves. For
    // RightToLeft at 0.25 it sits at 0.75, where the fill, spanning 0.75 to 1, begins.
    mn[axis] = mx[axis] = reverse ? 1.0f - n : n;
    handle->anchorMin = mn;
    handle->anchorMax = mx;
  }
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  value = Clamp(value);
  UpdateVisuals();
}

void Slider::LateUpdate() {
  Selectable::LateUpdate();
  if (value != _shownValue) Set(value, false);  // written straight to the field
}

void Slider::UpdateDrag(const PointerEventData& e) {
  RectTransform* track = nullptr;
  if (RectTransform* h = handleRect.Get()) track = dynamic_cast<RectTransform*>(h->parent());
  if (!track)
    if (RectTransform* f = fillRect.Get()) track = dynamic_cast<RectTransform*>(f->parent());
  if (!track) track = dynamic_cast<RectTransform*>(transform());
  if (!track) return;
  glm::vec2 local;
  if (!track->ScreenPointToLocal(e.position, local)) return;
  Rect r = track->rect();
  int axis = direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
  float size = r.size()[axis];
  if (size <= 0) return;
  // Local coordinates start at the pivot, so the rectangle's minimum is subtracted first. On a
  // track from -100 to 100, a press at 50 gives 150 / 200 = 0.75, which the reversed directions
  // turn into 0.25.
  float n = std::clamp((local[axis] - r.min()[axis]) / size, 0.0f, 1.0f);
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) n = 1.0f - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (IsInteractable()) UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
  // Asked again on each drag event, since a canvas group can block the slider while it is held.
  if (IsInteractable()) UpdateDrag(e);
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::DeclareFields(Fields<Slider>& f) {
  DeclareSelectableFields(f);
  f("minValue", &Slider::minValue)("maxValue", &Slider::maxValue)("wholeNumbers", &Slider::wholeNumbers)(
      "value", &Slider::value)("fillRect", &Slider::fillRect)("handleRect", &Slider::handleRect);
  f.Enum("direction", &Slider::direction,
         {{"LeftToRight", Direction::LeftToRight},
          {"RightToLeft", Direction::RightToLeft},
          {"BottomToTop", Direction::BottomToTop},
          {"TopToBottom", Direction::TopToBottom}});
}

}  // namespace engine
