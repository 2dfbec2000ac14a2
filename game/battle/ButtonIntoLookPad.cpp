/*
 * Passes a button's pointer events on to the look pad's TouchLookPad, using the same event object.
 * Each handler looks the pad up afresh and drops the event when there is none.
 */
#include "game/battle/ButtonIntoLookPad.h"

#include "game/battle/GameManager.h"
#include "platform/touch/TouchLookPad.h"

namespace {
// Null when there is no match, no look pad, or no TouchLookPad on it.
platform::touch::TouchLookPad* Pad() {
  GameManager* gm = GameManager::Instance;
  engine::GameObject* pad = gm ? gm->LookPad() : nullptr;
  return pad ? pad->GetComponent<platform::touch::TouchLookPad>() : nullptr;
}
}  // namespace

void ButtonIntoLookPad::OnPointerDown(engine::PointerEventData& e) {
  if (auto* p = Pad()) p->OnPointerDown(e);
}
void ButtonIntoLookPad::OnPointerUp(engine::PointerEventData& e) {
  if (auto* p = Pad()) p->OnPointerUp(e);
}
void ButtonIntoLookPad::OnPointerExit(engine::PointerEventData& e) {
  if (auto* p = Pad()) p->OnPointerExit(e);
}
void ButtonIntoLookPad::OnBeginDrag(engine::PointerEventData& e) {
  if (auto* p = Pad()) p->OnBeginDrag(e);
}
void ButtonIntoLookPad::OnDrag(engine::PointerEventData& e) {
  if (auto* p = Pad()) p->OnDrag(e);
}
