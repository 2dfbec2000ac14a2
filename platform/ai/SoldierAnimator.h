#pragma once
// Procedural limb animation of a soldier built from separate limb objects (Spine, Chest, Head,
// UpperArmL/R, ForeArmL/R, ThighL/R, ShinL/R, Rifle): walk and run cycles from the agent's speed,
// the crouch behind low cover, the aim pose, and the reload. Limbs swing about their joints, so
// the hit boxes on them follow the pose. It stands still while the ragdoll flinches a limb and
// stops for good when the agent dies (the ragdoll takes the body).
#include <array>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Reflection.h"

namespace platform::ai {

class AIAgent;

class SoldierAnimator : public engine::Component {
  VELMAR_COMPONENT(SoldierAnimator)
 public:
  float strideLength = 1.3f;  // m per full cycle at walking pace
  float legSwing = 38.0f;     // degrees at a run
  float armSwing = 14.0f;     // degrees
  float crouchDrop = 0.31f;   // m the hips go down
  static void DeclareFields(engine::Fields<SoldierAnimator>& f);

  float phase() const { return _phase; }
  float crouchAmount() const { return _crouch; }

  void Awake() override;
  void LateUpdate() override;

 private:
  enum Limb {
    Spine,
    Chest,
    Head,
    UpperArmL,
    ForeArmL,
    UpperArmR,
    ForeArmR,
    ThighL,
    ShinL,
    ThighR,
    ShinR,
    Rifle,
    kLimbs
  };
  struct Rest {
    engine::Transform* t = nullptr;
    glm::vec3 pos{0.0f};
    glm::quat rot{1, 0, 0, 0};
    float length = 0.0f;  // along local Y (its scale)
  };
  void Leg(Limb thigh, Limb shin, float thighDeg, float kneeDeg, float drop);
  std::array<Rest, kLimbs> _rest{};
  AIAgent* _agent = nullptr;
  float _phase = 0.0f;
  float _crouch = 0.0f;
  float _aim = 0.0f;
  float _reload = 0.0f;
  bool _ready = false;
};

}  // namespace platform::ai
