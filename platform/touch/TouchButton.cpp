/*
 * Turns one captured finger into per-frame button state: capture and release stamp the input
 * frame, and the queries compare those stamps with the current one.
 */
#include "platform/touch/TouchButton.h"

#include "engine/ui/Graphic.h"

namespace platform::touch {

// A tap that goes down and up within frame 10 leaves no pointer, but its down stamp still reads as
// held for that frame.
bool TouchButton::IsHeld() const { return IsPressed() || WasPressedThisFrame(); }

void TouchButton::OnPointerDown(engine::PointerEventData& e) { Capture(e); }

void TouchButton::OnPointerUp(engine::PointerEventData& e) {
  if (Holds(e)) Release();
}

void TouchButton::OnCaptured(const engine::PointerEventData&) {
  _downFrame = InputFrame();
  if (auto* g = GetComponent<engine::Graphic>()) g->CrossFadeColor(pressedTint, 0.0f);
}

void TouchButton::OnReleased() {
  _upFrame = InputFrame();
  if (auto* g = GetComponent<engine::Graphic>()) g->CrossFadeColor(engine::Color::White(), 0.06f);
}

void TouchButton::DeclareFields(engine::Fields<TouchButton>& f) {
  DeclareControlFields(f);
  f("buttonName", &TouchButton::buttonName)("pressedTint", &TouchButton::pressedTint);
}

}  // namespace platform::touch
