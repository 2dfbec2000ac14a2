#pragma once
// Plain values shared by the physics world, its queries and the character controller.
// Units: metres, seconds, kilograms, radians unless a name says otherwise.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::physics {

// A generational handle: index 0 is never used, so a default handle reads as absent, and a
// destroyed thing keeps reading as absent after its slot is reused.
template <class Tag> struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool IsNull() const { return index == 0; }
  friend bool operator==(Handle, Handle) = default;
};
using BodyId = Handle<struct BodyTag>;
using ColliderId = Handle<struct ColliderTag>;
using JointId = Handle<struct JointTag>;

inline constexpr int kLayerCount = 32;
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr std::uint32_t LayerBit(int layer) { return 1u << static_cast<unsigned>(layer); }

enum class BodyType : std::uint8_t {
  Static,     // never moves under simulation; moving it by hand is allowed but costs a broadphase update
  Kinematic,  // moved by SetPose; pushes dynamic bodies, is not pushed
  Dynamic,    // moved by the simulation
};

enum class ShapeType : std::uint8_t { Box, Sphere, Capsule, Mesh };

enum class ForceMode : std::uint8_t {
  Force,           // N, spread over one fixed step
  Impulse,         // N·s, applied at once
  Acceleration,    // m/s², mass ignored
  VelocityChange,  // m/s, mass ignored
};

struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct PhysicsWorldDef {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};  // m/s²
  float fixedTimeStep = 1.0f / 50.0f;     // s per step
  int maxStepsPerCall = 5;  // Step() drops the time beyond this many steps, so a long frame cannot snowball
};

struct BodyDef {
  BodyType type = BodyType::Static;
  Pose pose;
  float mass = 1.0f;             // kg; dynamic bodies only, values <= 0 are raised to 0.001
  float linearDamping = 0.0f;    // fraction of velocity lost per second, 0..1
  float angularDamping = 0.05f;  // same, for spin
  float friction = 0.5f;
  float restitution = 0.0f;  // bounciness 0..1
  bool useGravity = true;
  bool lockRotation = false;  // keeps upright bodies (soldiers' main bodies) from tipping
  bool allowSleep = true;
  bool continuous = false;          // swept collision for fast small bodies; costs a sweep per step
  glm::vec3 linearVelocity{0.0f};   // m/s
  glm::vec3 angularVelocity{0.0f};  // rad/s
  std::uint64_t userHandle = 0;     // the wrapper's value, e.g. the owning object's id
};

struct ColliderDef {
  ShapeType shape = ShapeType::Box;
  glm::vec3 halfExtents{0.5f};                 // box
  float radius = 0.5f;                         // sphere, capsule
  float height = 2.0f;                         // capsule, total along local Y including both caps
  glm::vec3 center{0.0f};                      // offset from the body origin, body space
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // relative to the body
  // Mesh only, copied at creation: body-space vertices and triangle indices (3 per triangle).
  // A mesh collider must be the only collider of a static body.
  std::vector<glm::vec3> vertices;
  std::vector<std::uint32_t> indices;
  int layer = 0;           // 0..31
  std::string tag;         // interned by the world; empty means untagged
  bool isTrigger = false;  // reports overlaps, never pushes
  bool enabled = true;
  std::uint64_t userHandle = 0;  // the wrapper's value, e.g. the owning object's id
};

// Which colliders a query sees.
struct QueryFilter {
  std::uint32_t layerMask = kAllLayers;
  bool hitTriggers = false;
  BodyId ignoreBody;  // typically the asking character's own body
};

struct RayHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};  // surface normal at the point, unit length
  float distance = 0.0f;   // m from the query origin (for casts: how far the shape travelled)
  ColliderId collider;
  BodyId body;
  std::uint64_t userHandle = 0;  // the collider's
  std::uint64_t bodyUserHandle = 0;
  int layer = 0;
  std::uint32_t tagId = 0;
  std::string_view tag;  // owned by the world, valid while it lives
};

struct OverlapHit {
  ColliderId collider;
  BodyId body;
  std::uint64_t userHandle = 0;
  int layer = 0;
};

// Depth and direction that would push a query shape out of one collider.
struct Penetration {
  ColliderId collider;
  glm::vec3 normal{0.0f};  // unit, pointing out of the collider toward the query shape
  float depth = 0.0f;      // m, > 0
};

enum class PhysicsEventType : std::uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

// One notification of a fixed step. For triggers `a` is the trigger (the lower slot when both are).
struct PhysicsEvent {
  PhysicsEventType type = PhysicsEventType::TriggerEnter;
  std::uint64_t step = 0;  // the world's step counter when it happened
  ColliderId a, b;         // may already read absent for exits caused by destruction
  BodyId bodyA, bodyB;
  std::uint64_t userA = 0, userB = 0;  // copied, so they survive the colliders
  glm::vec3 point{0.0f};               // collision enter only: a contact point, world space
  glm::vec3 normal{0.0f};              // collision enter only: unit, on b pointing toward a
  glm::vec3 relativeVelocity{0.0f};    // collision enter only: velocity of a minus b at the point, before impact
};

struct HingeJointDef {
  BodyId bodyA, bodyB;               // bodyB null: hinged to the world
  glm::vec3 anchor{0.0f};            // world space
  glm::vec3 axis{1.0f, 0.0f, 0.0f};  // world space
  bool useLimits = false;
  float lowerAngle = -1.0f, upperAngle = 1.0f;
  bool collideConnected = false;
};

struct ConeTwistJointDef {
  BodyId bodyA, bodyB;
  glm::vec3 anchor{0.0f};                      // world space
  glm::vec3 twistAxis{0.0f, 1.0f, 0.0f};       // world space; the swing cone opens around it
  float swingSpan1 = 0.8f, swingSpan2 = 0.8f;  // half angles of the cone
  float twistSpan = 0.5f;
  bool collideConnected = false;
};

struct PointJointDef {
  BodyId bodyA, bodyB;
  glm::vec3 anchor{0.0f};  // world space
  bool collideConnected = false;
};

}  // namespace engine::physics
