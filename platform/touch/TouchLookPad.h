#pragma once
// The look pad: a finger dragged over it turns the view. Each frame's drag, in canvas units
// times `sensitivity`, is that frame's "Mouse X" / "Mouse Y" (right and up positive), so a
// swipe feels the same on any screen and like the desktop mouse; the axes read 0 in a frame
// without movement.
//
// The handlers are public so that another element (a button the thumb lands on) can hand its
// pointer events over unchanged and still turn the view.
#include "platform/touch/TouchControl.h"

namespace platform::touch {

class TouchLookPad : public TouchControl,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerExitHandler,
                     public engine::IInitializePotentialDragHandler,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler {
  VELMAR_COMPONENT(TouchLookPad)
 public:
  float sensitivity = 0.1f;  // axis units per canvas unit of drag (the desktop mouse: 0.1 per pixel)
  std::string xAxis = "Mouse X";
  std::string yAxis = "Mouse Y";

  // This frame's drag in axis units.
  glm::vec2 delta() const { return _frame == InputFrame() ? _delta : glm::vec2(0.0f); }
  float AxisValue(std::string_view axis) const override;

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  // Leaving the pad keeps the finger: it looks on until lifted.
  void OnPointerExit(engine::PointerEventData&) override {}
  void OnInitializePotentialDrag(engine::PointerEventData& e) override { e.useDragThreshold = false; }
  void OnBeginDrag(engine::PointerEventData& e) override { Track(e); }
  void OnDrag(engine::PointerEventData& e) override { Track(e); }

  static void DeclareFields(engine::Fields<TouchLookPad>& f);

 protected:
  void OnCaptured(const engine::PointerEventData& e) override { _last = e.position; }
  void OnReleased() override {}

 private:
  void Track(const engine::PointerEventData& e);
  glm::vec2 _last{0.0f};   // screen pixels of the last event of the holding finger
  glm::vec2 _delta{0.0f};  // axis units gathered in frame _frame
  long long _frame = -1;
};

}  // namespace platform::touch
