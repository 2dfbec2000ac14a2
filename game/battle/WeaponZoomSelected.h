#pragma once
// On a scoped weapon: says when it comes into the player's hands and when it is put away, so the
// HUD shows the scope button only for it.
#include "engine/core/Reflection.h"

class WeaponZoomSelected : public engine::Component {
  VELMAR_COMPONENT(WeaponZoomSelected)
 public:
  static constexpr double kAnnounceDelay = 0.05;  // s after it is taken up
  static void DeclareFields(engine::Fields<WeaponZoomSelected>&) {}
  void OnEnable() override;
  void OnDisable() override;
};
