#pragma once
// With the touch controls: while this is active the on-screen look pad turns the player's view,
// through the first-person input's mobile look callback.
#include <string_view>

#include "engine/core/Reflection.h"

class LookController : public engine::Component {
  VELMAR_COMPONENT(LookController)
 public:
  static void DeclareFields(engine::Fields<LookController>&) {}
  // The touch controls' value of the axis ("Mouse X", "Mouse Y").
  float GetLook(std::string_view axisName) const;
  void OnEnable() override;
  void OnDisable() override;
};
