#pragma once
// On a HUD button: a thumb that lands on it and slides still turns the view, as if it had started
// on the look pad.
#include "engine/core/Reflection.h"
#include "engine/ui/EventSystem.h"

class ButtonIntoLookPad : public engine::Component,
                          public engine::IPointerDownHandler,
                          public engine::IPointerUpHandler,
                          public engine::IPointerExitHandler,
                          public engine::IBeginDragHandler,
                          public engine::IDragHandler {
  VELMAR_COMPONENT(ButtonIntoLookPad)
 public:
  static void DeclareFields(engine::Fields<ButtonIntoLookPad>&) {}
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
};
