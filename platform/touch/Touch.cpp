/*
 * Registers the touch control types after the interface toolkit they need, treating a registered
 * joystick as the sign that an earlier call already did so.
 */
#include "platform/touch/Touch.h"

#include "engine/core/Reflection.h"
#include "engine/ui/UiRegistration.h"
#include "platform/touch/TouchButton.h"
#include "platform/touch/TouchJoystick.h"
#include "platform/touch/TouchLookPad.h"

namespace platform::touch {

void RegisterComponents() {
  engine::RegisterUiComponents();
  auto& r = engine::ComponentRegistry::Get();
  if (r.Find(TouchJoystick::kTypeName)) return;
  r.Register<TouchJoystick>();
  r.Register<TouchLookPad>();
  r.Register<TouchButton>();
}

}  // namespace platform::touch
