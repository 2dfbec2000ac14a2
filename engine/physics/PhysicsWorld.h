#pragma once
// The physics world: bodies with colliders, joints, a layer collision matrix, fixed-step
// simulation and queries. The app creates one; everything in it is reached through handles,
// and a handle of a destroyed thing reads as absent. Not thread-safe: use it from one thread.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/physics/PhysicsTypes.h"

class btTypedConstraint;

namespace engine::physics {

class PhysicsWorld {
 public:
  explicit PhysicsWorld(const PhysicsWorldDef& def = {});
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // --- Simulation -------------------------------------------------------------------------

  // Adds dt (s) to the accumulator and runs the fixed steps now due, at most maxStepsPerCall;
  // returns how many ran. Events() then holds the events of all of them, in order.
  int Step(float dt);
  // Adds dt to the accumulator and returns how many fixed steps are due, without running them:
  // for callers that do work of their own before each StepFixed().
  int Advance(float dt);
  // Runs exactly one fixed step; Events() then holds that step's events only.
  void StepFixed();
  // Events of the last Step()/StepFixed(), including exits caused by destroying or disabling
  // colliders since the step before.
  const std::vector<PhysicsEvent>& Events() const;
  // Fraction of a fixed step left in the accumulator, 0..1, for interpolating drawn poses.
  float InterpolationAlpha() const;
  float FixedTimeStep() const;
  void SetFixedTimeStep(float seconds);
  std::uint64_t StepCount() const;
  glm::vec3 Gravity() const;
  void SetGravity(glm::vec3 gravity);

  // --- Layers -----------------------------------------------------------------------------

  // Symmetric; all pairs collide until told otherwise. Applies to contacts, triggers and
  // character controllers (queries use their own mask).
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;
  // Bit i set when `layer` collides with layer i.
  std::uint32_t LayerCollisionMask(int layer) const;

  // Interned tag names; id 0 is the empty tag.
  std::uint32_t TagId(std::string_view tag);
  std::string_view TagName(std::uint32_t tagId) const;

  // --- Bodies -----------------------------------------------------------------------------

  BodyId CreateBody(const BodyDef& def);
  // Destroys its colliders and joints too.
  void DestroyBody(BodyId body);
  bool IsValid(BodyId body) const;
  std::size_t BodyCount() const;

  BodyType GetBodyType(BodyId body) const;
  // Switches between kinematic and dynamic; static bodies stay static.
  void SetKinematic(BodyId body, bool kinematic);
  std::uint64_t GetBodyUserHandle(BodyId body) const;
  Pose GetPose(BodyId body) const;
  // Teleports; keeps velocities. Cheap for dynamic and kinematic bodies, a broadphase update for static ones.
  void SetPose(BodyId body, const Pose& pose);
  // Kinematic bodies: moves there over the next step, so what it pushes sees its speed.
  // Other bodies are teleported as by SetPose.
  void MoveKinematic(BodyId body, const Pose& pose);
  glm::vec3 GetLinearVelocity(BodyId body) const;
  void SetLinearVelocity(BodyId body, glm::vec3 velocity);
  glm::vec3 GetAngularVelocity(BodyId body) const;
  void SetAngularVelocity(BodyId body, glm::vec3 velocity);
  float GetMass(BodyId body) const;
  void SetMass(BodyId body, float mass);
  void SetDamping(BodyId body, float linear, float angular);
  void SetGravityEnabled(BodyId body, bool enabled);
  bool IsGravityEnabled(BodyId body) const;
  // Forces act on dynamic bodies only and wake them; Force and Acceleration last one fixed step.
  void AddForce(BodyId body, glm::vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(BodyId body, glm::vec3 torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(BodyId body, glm::vec3 force, glm::vec3 worldPoint, ForceMode mode = ForceMode::Force);
  // A push away from `center` that fades linearly to nothing at `radius`, measured to the
  // nearest point of the body's bounding box. `upwardsModifier` lowers the apparent centre by that many
  // metres, which lifts what it throws. Does nothing beyond the radius.
  void AddExplosionForce(BodyId body, float force, glm::vec3 center, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Impulse);
  // AddExplosionForce on every dynamic body with a collider in the sphere and in the mask.
  void ApplyExplosion(float force, glm::vec3 center, float radius, std::uint32_t layerMask = kAllLayers,
                      float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Impulse);
  bool IsSleeping(BodyId body) const;
  void Sleep(BodyId body);
  void WakeUp(BodyId body);

  // --- Colliders --------------------------------------------------------------------------

  // Invalid handle (and an error in the log) on a bad definition or an absent body.
  ColliderId AddCollider(BodyId body, const ColliderDef& def);
  void DestroyCollider(ColliderId collider);
  bool IsValid(ColliderId collider) const;
  BodyId GetColliderBody(ColliderId collider) const;
  std::uint64_t GetColliderUserHandle(ColliderId collider) const;
  int GetColliderLayer(ColliderId collider) const;
  void SetColliderLayer(ColliderId collider, int layer);
  std::string_view GetColliderTag(ColliderId collider) const;
  void SetColliderTag(ColliderId collider, std::string_view tag);
  bool IsColliderEnabled(ColliderId collider) const;
  // A disabled collider is out of queries and contacts; its open trigger pairs exit at once.
  void SetColliderEnabled(ColliderId collider, bool enabled);
  bool IsTrigger(ColliderId collider) const;
  void SetTrigger(ColliderId collider, bool isTrigger);

  // --- Joints -----------------------------------------------------------------------------

  JointId CreateHingeJoint(const HingeJointDef& def);
  JointId CreateConeTwistJoint(const ConeTwistJointDef& def);
  JointId CreatePointJoint(const PointJointDef& def);
  void DestroyJoint(JointId joint);
  bool IsValid(JointId joint) const;

  // --- Queries ----------------------------------------------------------------------------
  // Directions need not be unit length; a zero direction hits nothing.

  // Nearest hit within maxDistance (m).
  bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RayHit& hit,
               const QueryFilter& filter = {}) const;
  // Every collider the ray meets, nearest first, one hit per collider. Clears `hits` first.
  void RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, std::vector<RayHit>& hits,
                  const QueryFilter& filter = {}) const;
  // Sweeps a sphere; hit.distance is how far its centre travelled.
  bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance, RayHit& hit,
                  const QueryFilter& filter = {}) const;
  // Sweeps an upright capsule (height includes both caps) from its centre.
  bool CapsuleCast(glm::vec3 center, float radius, float height, glm::vec3 direction, float maxDistance, RayHit& hit,
                   const QueryFilter& filter = {}) const;
  // Every collider touching the sphere, each once, in slot order. Clears `hits` first.
  void OverlapSphere(glm::vec3 center, float radius, std::vector<OverlapHit>& hits,
                     const QueryFilter& filter = {}) const;
  // Colliders an upright capsule sinks into, deepest first. Clears `out` first.
  void CapsulePenetrations(glm::vec3 center, float radius, float height, std::vector<Penetration>& out,
                           const QueryFilter& filter = {}) const;

  // The Bullet world behind this one (a btDiscreteDynamicsWorld*), for debug drawing and
  // tools; whoever uses it must not add or remove objects through it.
  void* NativeWorld() const;

 private:
  struct Impl;
  static JointId AddJoint(Impl& w, std::unique_ptr<btTypedConstraint> constraint, std::uint32_t bodyA,
                          std::uint32_t bodyB, bool collideConnected);
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine::physics
