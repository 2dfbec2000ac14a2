#pragma once
// A scroll view: drags move `content` inside `viewport` (this element when unset); released, it
// glides on with inertia and, when Elastic, springs back inside the bounds, or stops at them
// when Clamped. Runs in real time so a paused game still scrolls its menus.
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  VELMAR_COMPONENT(ScrollRect)
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;  // seconds to spring back
  bool inertia = true;
  float decelerationRate = 0.135f;    // fraction of the speed left after one second
  float scrollSensitivity = 40.0f;    // canvas units per wheel step
  UiEvent<glm::vec2> onValueChanged;  // normalized position

  glm::vec2 velocity{0.0f};  // canvas units per second

  // 0 shows the left/bottom end of the content, 1 the right/top end.
  glm::vec2 normalizedPosition();
  void SetNormalizedPosition(glm::vec2 value);
  void StopMovement() { velocity = glm::vec2(0.0f); }
  bool dragging() const { return _dragging; }

  void LateUpdate() override;
  void OnDisable() override;
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  static void DeclareFields(Fields<ScrollRect>& f);

 private:
  RectTransform* View() const;
  void UpdateBounds();
  glm::vec2 CalculateOffset(glm::vec2 delta) const;
  void SetContentPosition(glm::vec2 position);
  Rect _viewBounds;
  Rect _contentBounds;  // in the viewport's local space
  glm::vec2 _pointerStart{0.0f};
  glm::vec2 _contentStart{0.0f};
  glm::vec2 _prevPosition{0.0f};
  bool _dragging = false;
  bool _hasPrev = false;
};

}  // namespace engine
