#pragma once
// The physics world as components: colliders, rigid bodies and the character controller, plus
// the Physics facade for queries. The app creates the PhysicsWorld and installs it; the system
// then steps it in the physics slot of each frame (following the time scale) and sends trigger
// and collision notifications to the components of the objects involved.
//
// A collider belongs to the nearest Rigidbody on its object or above it (a compound body);
// without one it gets a body of its own: static for static objects, otherwise kinematic and
// following its transform (hit boxes on moving limbs).
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class Rigidbody;

class Collider : public Component {
 public:
  bool isTrigger = false;
  glm::vec3 center{0.0f};  // local offset, metres before scaling
  physics::ColliderId id() const { return _collider; }
  Rigidbody* attachedRigidbody() const { return _rigidbody; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Rebuilds the shape after a change of size or layer.
  void Refresh();

 protected:
  virtual physics::ColliderDef Shape() const = 0;

 private:
  friend class PhysicsSystem;
  friend class Rigidbody;
  void Build();
  void Release();
  physics::ColliderId _collider;
  physics::BodyId _ownBody;  // when no rigidbody carries it
  Rigidbody* _rigidbody = nullptr;
};

class BoxCollider : public Collider {
  VELMAR_COMPONENT(BoxCollider)
 public:
  glm::vec3 size{1.0f};
  static void DeclareFields(Fields<BoxCollider>& f);

 protected:
  physics::ColliderDef Shape() const override;
};

class SphereCollider : public Collider {
  VELMAR_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;
  static void DeclareFields(Fields<SphereCollider>& f);

 protected:
  physics::ColliderDef Shape() const override;
};

class CapsuleCollider : public Collider {
  VELMAR_COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2.0f;  // total, caps included, along local Y
  static void DeclareFields(Fields<CapsuleCollider>& f);

 protected:
  physics::ColliderDef Shape() const override;
};

class Rigidbody : public Component {
  VELMAR_COMPONENT(Rigidbody)
 public:
  float mass = 1.0f;  // kg
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool freezeRotation = false;
  static void DeclareFields(Fields<Rigidbody>& f);

  physics::BodyId id() const { return _body; }
  glm::vec3 velocity() const;
  void SetVelocity(glm::vec3 v);
  void SetKinematic(bool kinematic);
  void AddForce(glm::vec3 force, physics::ForceMode mode = physics::ForceMode::Force);
  void AddForceAtPosition(glm::vec3 force, glm::vec3 point, physics::ForceMode mode = physics::ForceMode::Force);
  void AddExplosionForce(float force, glm::vec3 center, float radius, float upwards = 0.0f,
                         physics::ForceMode mode = physics::ForceMode::Impulse);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsSystem;
  friend class Collider;
  physics::BodyId _body;
};

class CharacterController : public Component {
  VELMAR_COMPONENT(CharacterController)
 public:
  float radius = 0.4f;
  float height = 1.8f;
  float stepOffset = 0.4f;
  float slopeLimit = 45.0f;            // degrees
  glm::vec3 center{0.0f, 0.9f, 0.0f};  // capsule centre relative to the object (feet at 0)
  static void DeclareFields(Fields<CharacterController>& f);

  // Moves by `displacement` metres this frame, sliding along what it meets; returns the
  // collision flags (physics::CollisionFlags).
  std::uint8_t Move(glm::vec3 displacement);
  bool isGrounded() const;
  glm::vec3 velocity() const { return _velocity; }
  physics::CharacterController* native() const { return _native.value.get(); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  RuntimeOnly<std::unique_ptr<physics::CharacterController>> _native;
  glm::vec3 _velocity{0.0f};
};

// What OnCollisionEnter receives.
struct Collision {
  GameObject* gameObject = nullptr;  // the other object
  Component* collider = nullptr;     // its collider (or character controller)
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};  // pointing from the other object toward this one
  glm::vec3 relativeVelocity{0.0f};
};

struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;  // nullptr for a character controller's capsule
  GameObject* gameObject = nullptr;
  Transform* transform() const { return gameObject ? gameObject->transform() : nullptr; }
};

class Physics {
 public:
  static physics::PhysicsWorld* World();
  static bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance = 1000.0f,
                      std::uint32_t layerMask = physics::layers::kDefaultRaycastMask, bool hitTriggers = false);
  static void RaycastAll(glm::vec3 origin, glm::vec3 direction, std::vector<RaycastHit>& hits, float maxDistance,
                         std::uint32_t layerMask = physics::layers::kDefaultRaycastMask);
  // Objects whose colliders touch the sphere (each collider once).
  static void OverlapSphere(glm::vec3 center, float radius, std::vector<Collider*>& out,
                            std::uint32_t layerMask = physics::kAllLayers);
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  // The object a physics user handle names.
  static GameObject* ObjectOf(std::uint64_t userHandle);
};

class PhysicsSystem {
 public:
  // Steps `world` each frame from now on; nullptr stops. The world must outlive the install.
  static void Install(physics::PhysicsWorld* world);
  // The installed world (joints are made on it directly), or nullptr.
  static physics::PhysicsWorld* InstalledWorld();
  static void RegisterComponents();
  // One frame's work, for tests that drive it by hand.
  static void Step(float dt);
};

}  // namespace engine
