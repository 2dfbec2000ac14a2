/*
 * Moves a content rectangle behind a viewport by writing its anchoredPosition. Drags, wheel steps
 * and LateUpdate check a proposed position through CalculateOffset, which reads the cached
 * _viewBounds and _contentBounds, so UpdateBounds has to run before it. During a drag the handlers
 * place the content and LateUpdate measures the speed this causes; once _dragging is cleared,
 * LateUpdate spends that velocity on a glide or the spring.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include "engine/core/Time.h"

namespace engine {
namespace {
// How far content may hang past an edge when the pointer has pulled it overStretching units too
// far. The sign is kept and the size stays below viewSize: in a view of 200, a pull of 100 gives
// (1 - 1/1.275) * 200, about 43.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1.0f - 1.0f / (std::abs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
         (overStretching < 0 ? -1.0f : 1.0f);
}

// Critically damped approach of `target`, the usual spring used for camera follows.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // Passing the target counts as arrival: the velocity comes out as zero, so the spring does not
  // swing to the other side.
  if ((target - current > 0.0f) == (out > target)) {
    out = target;
    velocity = dt > 0 ? (out - target) / dt : 0.0f;
  }
  return out;
}
}  // namespace

RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.Get()) return v;
  return dynamic_cast<RectTransform*>(transform());
}

// Measures both rectangles in the viewport's local space, going through screen pixels. If the
// viewport's matrix has no inverse, the previous content bounds stay.
void ScrollRect::UpdateBounds() {
  RectTransform* view = View();
  RectTransform* c = content.Get();
  if (!view || !c) return;
  _viewBounds = view->rect();
  UiMatrix viewInv;
  if (!view->LocalToScreen().Invert(viewInv)) return;
  _contentBounds = (viewInv * c->LocalToScreen()).Bounds(c->rect());
  // Content smaller than the view behaves as if it filled it around its pivot.
  glm::vec2 excess = _viewBounds.size() - _contentBounds.size();
  // Content 100 high in a view 300 high leaves an excess of 200; with pivot.y = 1 all of it is
  // added below. Padded to the view's size, the content can meet both edges at once in
  // CalculateOffset.
  glm::vec2 mn = _contentBounds.min(), mx = _contentBounds.max();
  for (int i = 0; i < 2; ++i)
    if (excess[i] > 0) {
      mn[i] -= excess[i] * c->pivot[i];
      mx[i] += excess[i] * (1.0f - c->pivot[i]);
    }
  _contentBounds = Rect::MinMax(mn, mx);
}

// Correction that makes the content, once moved by delta, cover the view again. With a view from 0
// to 300 and content from -100 to 500, a delta of 150 puts the left edge at 50, so offset.x is
// -50. Callers add the result to anchoredPosition, which takes a viewport unit and a unit of the
// content's parent to be equally long.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
  glm::vec2 offset(0.0f);
  if (movementType == MovementType::Unrestricted) return offset;
  glm::vec2 mn = _contentBounds.min() + delta, mx = _contentBounds.max() + delta;
  if (horizontal) {
    float minOffset = _viewBounds.xMin() - mn.x, maxOffset = _viewBounds.xMax() - mx.x;
    if (minOffset < -0.001f) {
      offset.x = minOffset;
    } else if (maxOffset > 0.001f) {
      offset.x = maxOffset;
    }
  }
  if (vertical) {
    // The top edge wins: a short list sits at the top of its view.
    float minOffset = _viewBounds.yMin() - mn.y, maxOffset = _viewBounds.yMax() - mx.y;
    if (maxOffset > 0.001f) {
      offset.y = maxOffset;
    } else if (minOffset < -0.001f) {
      offset.y = minOffset;
    }
  }
  return offset;
}

// An axis that is switched off keeps its coordinate, whatever the caller worked out. The bounds
// are refreshed because they describe the content where it currently stands.
void ScrollRect::SetContentPosition(glm::vec2 position) {
  RectTransform* c = content.Get();
  if (!c) return;
  if (!horizontal) position.x = c->anchoredPosition.x;
  if (!vertical) position.y = c->anchoredPosition.y;
  if (position == c->anchoredPosition) return;
  c->anchoredPosition = position;
  UpdateBounds();
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity = glm::vec2(0.0f); }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* view = View();
  if (!view || !content.Get() || !IsActiveAndEnabled()) return;
  UpdateBounds();
  // From where the finger went down, so the content moves exactly as far as the finger did.
  if (!view->ScreenPointToLocal(e.pressPosition, _pointerStart)) return;
  _contentStart = content->anchoredPosition;
  _dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!_dragging) return;
  RectTransform* view = View();
  glm::vec2 local;
  if (!view || !view->ScreenPointToLocal(e.position, local)) return;
  UpdateBounds();
  // Worked out from the start of the drag, not the last event, so edge corrections do not pile up.
  glm::vec2 position = _contentStart + (local - _pointerStart);
  glm::vec2 offset = CalculateOffset(position - content->anchoredPosition);
  // This puts the content on the edge; Elastic then gives part of the overrun back. For an overrun
  // of 50 the offset is -50, and subtracting the negative RubberDelta moves the content past the
  // edge again.
  position += offset;
  if (movementType == MovementType::Elastic) {
    for (int i = 0; i < 2; ++i)
      if (offset[i] != 0) position[i] -= RubberDelta(offset[i], _viewBounds.size()[i]);
  }
  SetContentPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) { _dragging = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!content.Get() || !IsActiveAndEnabled()) return;
  UpdateBounds();
  glm::vec2 delta = e.scrollDelta;
  // A vertical wheel scrolls a list that only moves sideways.
  if (!vertical && horizontal && delta.x == 0) delta.x = -delta.y;
  // Away from the user (+y) shows what lies above: the content moves down.
  glm::vec2 position = content->anchoredPosition - delta * scrollSensitivity;
  if (movementType == MovementType::Clamped || movementType == MovementType::Elastic)
    position += CalculateOffset(position - content->anchoredPosition);
  SetContentPosition(position);
  velocity = glm::vec2(0.0f);
}

void ScrollRect::OnDisable() {
  _dragging = false;
  _hasPrev = false;
  velocity = glm::vec2(0.0f);
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c) return;
  float dt = Time::unscaledDeltaTime;
  UpdateBounds();
  glm::vec2 before = c->anchoredPosition;
  glm::vec2 offset = CalculateOffset(glm::vec2(0.0f));
  if (!_dragging && dt > 0 && (offset != glm::vec2(0.0f) || velocity != glm::vec2(0.0f))) {
    glm::vec2 position = c->anchoredPosition;
    for (int i = 0; i < 2; ++i) {
      // The spring starts from the current velocity, so a fling can run past the edge before it
      // returns.
      if (movementType == MovementType::Elastic && offset[i] != 0) {
        float speed = velocity[i];
        position[i] = SmoothDamp(position[i], position[i] + offset[i], speed, elasticity, dt);
        if (std::abs(speed) < 1) speed = 0;
        velocity[i] = speed;
      } else if (inertia) {
        // Raising the rate to dt makes the loss of speed independent of the frame rate: at 0.135,
        // half a second leaves about 0.37 of it. The decay alone would never reach zero, hence the
        // cut-off below 1.
        velocity[i] *= std::pow(decelerationRate, dt);
        if (std::abs(velocity[i]) < 1) velocity[i] = 0;
        position[i] += velocity[i] * dt;
      } else {
        velocity[i] = 0;
      }
    }
    if (movementType == MovementType::Clamped) {
      // The bounds still belong to the current position, so the proposed one is passed as a
      // difference from it.
      glm::vec2 o = CalculateOffset(position - c->anchoredPosition);
      position += o;
      for (int i = 0; i < 2; ++i)
        if (o[i] != 0) velocity[i] = 0;  // stopped by the edge
    }
    SetContentPosition(position);
  }
  // Blending keeps one jerky frame from deciding the throw: a frame of 0.02 s takes over 20
  // percent of the measured speed, one of 0.1 s or more all of it.
  if (_dragging && inertia && dt > 0 && _hasPrev) {
    glm::vec2 v = (c->anchoredPosition - _prevPosition) / dt;
    velocity = glm::mix(velocity, v, std::min(1.0f, dt * 10.0f));
  }
  _prevPosition = c->anchoredPosition;
  _hasPrev = true;
  if (c->anchoredPosition != before) onValueChanged.Invoke(normalizedPosition());
}

glm::vec2 ScrollRect::normalizedPosition() {
  UpdateBounds();
  glm::vec2 out(0.0f);
  for (int i = 0; i < 2; ++i) {
    float hidden = _contentBounds.size()[i] - _viewBounds.size()[i];
    if (hidden <= 0) {
      out[i] = _viewBounds.min()[i] > _contentBounds.min()[i] ? 1.0f : 0.0f;
      continue;
    }
    // Content from -150 to 350 in a view from 0 to 200 hides 300, which gives 150 / 300 = 0.5.
    out[i] = (_viewBounds.min()[i] - _contentBounds.min()[i]) / hidden;
  }
  return out;
}

void ScrollRect::SetNormalizedPosition(glm::vec2 value) {
  RectTransform* c = content.Get();
  if (!c) return;
  UpdateBounds();
  glm::vec2 position = c->anchoredPosition;
  for (int i = 0; i < 2; ++i) {
    float hidden = _contentBounds.size()[i] - _viewBounds.size()[i];
    // Inverse of normalizedPosition: with 300 hidden, a value of 0.5 puts the content's lower edge
    // 150 below the view's. The value is not clamped.
    float targetMin = _viewBounds.min()[i] - value[i] * hidden;
    position[i] += targetMin - _contentBounds.min()[i];
  }
  SetContentPosition(position);
  velocity = glm::vec2(0.0f);
}

void ScrollRect::DeclareFields(Fields<ScrollRect>& f) {
  f("content", &ScrollRect::content)("viewport", &ScrollRect::viewport)("horizontal", &ScrollRect::horizontal)(
      "vertical", &ScrollRect::vertical)("elasticity", &ScrollRect::elasticity)("inertia", &ScrollRect::inertia)(
      "decelerationRate", &ScrollRect::decelerationRate)("scrollSensitivity", &ScrollRect::scrollSensitivity);
  f.Enum("movementType", &ScrollRect::movementType,
         {{"Unrestricted", MovementType::Unrestricted},
          {"Elastic", MovementType::Elastic},
          {"Clamped", MovementType::Clamped}});
}

}  // namespace engine
