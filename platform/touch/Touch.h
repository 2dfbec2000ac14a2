#pragma once
// Entry point of the touch-control package.
namespace platform::touch {
// Registers TouchJoystick, TouchLookPad and TouchButton with the component registry (and the
// interface toolkit they stand on). Safe to call more than once.
void RegisterComponents();
}  // namespace platform::touch
