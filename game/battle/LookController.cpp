/*
 * Lends the touch controls' look axes to the first-person input for as long as the component is
 * enabled. The input calls the stored functor, which forwards to GetLook.
 */
#include "game/battle/LookController.h"

#include "platform/fps/FpsInput.h"
#include "platform/touch/TouchControl.h"

namespace {
// Knows its owner, so a controller going inactive detaches only what it attached itself.
struct LookFromTouch {
  engine::Ref<LookController> owner;
  float operator()(std::string_view axis) const {
    const LookController* c = owner.Get();
    return c ? c->GetLook(axis) : 0.0f;
  }
};
}  // namespace

float LookController::GetLook(std::string_view axisName) const {
  return platform::touch::TouchControls::GetAxis(axisName);
}

void LookController::OnEnable() { platform::fps::FpsInput::Mobile().lookAxis = LookFromTouch{this}; }

void LookController::OnDisable() {
  auto& callback = platform::fps::FpsInput::Mobile().lookAxis;
  // Both the callable's type and its owner must match before the slot is cleared.
  if (const auto* attached = callback.target<LookFromTouch>(); attached && attached->owner.Get() == this)
    callback = nullptr;
}
