/*
 * Puts a functor into the first-person input's move slot on enable and takes it out on disable.
 * Axis requests run through it to GetMove and on to the touch controls.
 */
#include "game/battle/InputController.h"

#include "platform/fps/FpsInput.h"
#include "platform/touch/TouchControl.h"

namespace {
// Knows its owner, so a controller going inactive detaches only what it attached itself.
struct MoveFromTouch {
  engine::Ref<InputController> owner;
  float operator()(std::string_view axis) const {
    const InputController* c = owner.Get();
    return c ? c->GetMove(axis) : 0.0f;
  }
};
}  // namespace

float InputController::GetMove(std::string_view axisName) const {
  return platform::touch::TouchControls::GetAxis(axisName);
}

void InputController::OnEnable() { platform::fps::FpsInput::Mobile().moveAxis = MoveFromTouch{this}; }

void InputController::OnDisable() {
  auto& callback = platform::fps::FpsInput::Mobile().moveAxis;
  // target() is null when another kind of callable fills the slot.
  if (const auto* attached = callback.target<MoveFromTouch>(); attached && attached->owner.Get() == this)
    callback = nullptr;
}
