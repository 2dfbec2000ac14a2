#pragma once
// A capsule that walks: swept moves that slide along walls, climb steps, refuse steep slopes
// and know whether they stand on ground. Gravity, jumping and speeds belong to the caller, who
// passes the displacement of one frame; the move itself is a function of that displacement,
// the state and world queries, so it runs and replays without a window.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics/PhysicsWorld.h"

namespace engine::physics {

namespace CollisionFlags {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t Sides = 1;  // touched something it could not walk on
inline constexpr std::uint8_t Above = 2;  // touched a ceiling
inline constexpr std::uint8_t Below = 4;  // stands on walkable ground
}  // namespace CollisionFlags

struct CharacterShape {
  float radius = 0.4f;
  float height = 1.8f;           // total, caps included
  float stepOffset = 0.4f;       // tallest ledge climbed without jumping; keep it above the maps' steps
  float slopeLimit = 0.785398f;  // rad (45°); steeper ground is a wall
  float skinWidth = 0.01f;       // gap kept to surfaces so sweeps never start inside them
};

struct CharacterState {
  glm::vec3 position{0.0f};  // capsule centre
  bool isGrounded = false;
  glm::vec3 groundNormal{0.0f, 1.0f, 0.0f};            // valid while grounded
  std::uint8_t collisionFlags = CollisionFlags::None;  // of the last move
};

// One move of `displacement` (m). `filter` says what is solid to the character: normally the
// layers its own layer collides with, no triggers, and its own body ignored. Returns the
// collision flags, also left in `state`. `hits`, when given, receives each collider touched.
std::uint8_t MoveCharacter(const PhysicsWorld& world, const CharacterShape& shape, const QueryFilter& filter,
                           CharacterState& state, glm::vec3 displacement, std::vector<RayHit>* hits = nullptr);

struct CharacterControllerDef {
  CharacterShape shape;
  glm::vec3 position{0.0f};  // capsule centre
  int layer = 0;             // of its capsule, for the layer matrix, triggers and others' queries
  std::string tag;
  std::uint64_t userHandle = 0;
};

// A character in a world: a kinematic capsule others can hit and triggers can see, moved by
// MoveCharacter. Must not outlive its world.
class CharacterController {
 public:
  CharacterController(PhysicsWorld& world, const CharacterControllerDef& def);
  ~CharacterController();
  CharacterController(const CharacterController&) = delete;
  CharacterController& operator=(const CharacterController&) = delete;

  // Returns the collision flags of this move.
  std::uint8_t Move(glm::vec3 displacement);
  // Teleports without sweeping; grounding is found again by the next move.
  void SetPosition(glm::vec3 position);
  glm::vec3 Position() const { return _state.position; }
  glm::vec3 FeetPosition() const;
  bool IsGrounded() const { return _state.isGrounded; }
  std::uint8_t Flags() const { return _state.collisionFlags; }
  const CharacterState& State() const { return _state; }
  const CharacterShape& Shape() const { return _shape; }
  // Colliders touched by the last move, in the order they were met.
  const std::vector<RayHit>& Hits() const { return _hits; }
  BodyId Body() const { return _body; }
  ColliderId Collider() const { return _collider; }
  void SetLayer(int layer);
  // Filter the next moves use; follows the layer matrix at the time of each move.
  QueryFilter MoveFilter() const;

 private:
  PhysicsWorld& _world;
  CharacterShape _shape;
  CharacterState _state;
  BodyId _body;
  ColliderId _collider;
  int _layer = 0;
  std::vector<RayHit> _hits;
};

}  // namespace engine::physics
