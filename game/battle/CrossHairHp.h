#pragma once
// The small label beside the crosshair with the health of the enemy under it ("HP: 56%").
// Our first-person package has no crosshair tracker, so the label finds the enemy itself with the
// player's shot test from the centre of the view.
#include <string>

#include "engine/core/Reflection.h"

namespace engine {
class Text;
}

class CrossHairHp : public engine::Component {
  VELMAR_COMPONENT(CrossHairHp)
 public:
  engine::Ref<engine::Text> nameLable;                    // its own text when unset
  int enemyMask = 1 << 25;                                // layers the ray looks at
  float AssistedTargetingRadius = 1.0f;                   // m around the ray that still counts
  float range = 80.0f;                                    // m
  engine::Ref<engine::GameObject> m_CurrentTrackedEnemy;  // the enemy (or body part) under the crosshair
  static void DeclareFields(engine::Fields<CrossHairHp>& f);

  // "HP: {0:##}%": the rounded percentage, and no digit at all for 0.
  static std::string FormatHealth(float percent);
  void Awake() override;
  void Update() override;

 private:
  void Track();
};
