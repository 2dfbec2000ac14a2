#pragma once
// Body-part hit colliders and the controller that makes a body react to them: a flinch of the
// hit limbs that blends back, and a fall of the whole body pushed by a force. The controller
// sits on the body's top-level object; each hit collider sits on a limb beside its collider.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Reflection.h"
#include "engine/physics/PhysicsTypes.h"

namespace platform::ragdoll {

// Numbering shared with the game's damage rules: the head is 2.
enum class BodyPart : std::int32_t {
  Spine = 0,
  Chest = 1,
  Head = 2,
  LeftShoulder = 3,
  LeftElbow = 4,
  RightShoulder = 5,
  RightElbow = 6,
  LeftHip = 7,
  LeftKnee = 8,
  RightHip = 9,
  RightKnee = 10,
};

class RagdollController;

class HitCollider : public engine::Component {
  VELMAR_COMPONENT(HitCollider)
 public:
  BodyPart bodyPart = BodyPart::Spine;
  float damageMultiplier = 1.0f;
  int index = 0;  // names this part to the controller
  static void DeclareFields(engine::Fields<HitCollider>& f);

  // The controller above this limb (cached after the first look-up).
  RagdollController* Controller() const;

 private:
  mutable engine::Ref<RagdollController> _controller;
};

class RagdollController : public engine::Component {
  VELMAR_COMPONENT(RagdollController)
 public:
  float flinchAngle = 18.0f;  // degrees a hit limb kicks per unit of force (capped at 3 units)
  float flinchTime = 0.25f;   // s to blend back
  float fallTime = 0.6f;      // s the body takes to reach the ground (without joints)
  int inactiveLayer = 11;     // hit colliders move here once the body is down
  bool useJoints = true;      // a jointed body under physics; false: a stiff tip-over
  float impulseScale = 4.0f;  // N·s of push per unit of the hit's force
  float settleTime = 4.0f;    // s after which the limbs freeze where they lie
  static void DeclareFields(engine::Fields<RagdollController>& f);

  // A flinch of the given parts; `force` gives its direction and strength.
  void StartHitReaction(const std::vector<int>& parts, glm::vec3 force);
  // The body goes down toward `force`; hit colliders stop reacting. Once only.
  void StartRagdoll(const std::vector<int>& parts, glm::vec3 force);
  bool IsDown() const { return _down; }
  bool IsJointed() const { return _jointed; }
  bool IsSettled() const { return _settled; }
  bool IsFlinching() const { return _flinchLeft > 0.0f; }
  HitCollider* Part(int index) const;
  const std::vector<HitCollider*>& parts() const { return _parts; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void StartJointed(const std::vector<int>& parts, glm::vec3 force);
  void Settle();
  struct Flinch {
    engine::Transform* limb = nullptr;
    glm::quat rest{1, 0, 0, 0};
    glm::quat kicked{1, 0, 0, 0};
  };
  std::vector<HitCollider*> _parts;
  std::vector<Flinch> _flinches;  // reserved at wake: a flinch allocates nothing
  float _flinchLeft = 0.0f;
  bool _down = false;
  float _fallClock = 0.0f;
  glm::quat _standRotation{1, 0, 0, 0};
  glm::quat _fallenRotation{1, 0, 0, 0};
  glm::vec3 _fallPush{0.0f};
  std::vector<engine::physics::JointId> _joints;  // released at destroy
  std::vector<engine::GameObject*> _loose;        // gear dropped beside the body
  bool _jointed = false;
  bool _settled = false;
};

// Registers the components. Safe to call more than once.
void RegisterComponents();

}  // namespace platform::ragdoll
