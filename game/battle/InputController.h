#pragma once
// With the touch controls: while this is active the on-screen stick walks the player, through the
// first-person input's mobile move callback.
#include <string_view>

#include "engine/core/Reflection.h"

class InputController : public engine::Component {
  VELMAR_COMPONENT(InputController)
 public:
  static void DeclareFields(engine::Fields<InputController>&) {}
  // The touch controls' value of the axis ("Horizontal", "Vertical").
  float GetMove(std::string_view axisName) const;
  void OnEnable() override;
  void OnDisable() override;
};
