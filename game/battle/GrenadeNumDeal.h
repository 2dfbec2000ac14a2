#pragma once
// On the thrown grenade: each throw takes one grenade off the stored count, rests the throwing
// arm for two seconds and calls out the throw.
#include "engine/core/Reflection.h"

class GrenadeNumDeal : public engine::Component {
  VELMAR_COMPONENT(GrenadeNumDeal)
 public:
  static constexpr double kAttackRest = 2.0;  // s before the next attack may start
  static void DeclareFields(engine::Fields<GrenadeNumDeal>&) {}
  void OnEnable() override;
};

// On a blast: its fireball swells and fades out over `duration`.
class BlastFlash : public engine::Component {
  VELMAR_COMPONENT(BlastFlash)
 public:
  float duration = 0.45f;     // s
  float maxScale = 5.0f;      // m across at the end
  float destroyAfter = 0.0f;  // s after it appears the object goes; 0 leaves that to its owner
  static void DeclareFields(engine::Fields<BlastFlash>& f);
  void OnEnable() override;
  void Update() override;

 private:
  float _age = 0.0f;
};
