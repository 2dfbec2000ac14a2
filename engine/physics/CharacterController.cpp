#include "engine/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

constexpr float kMinMove = 1e-5f;
constexpr int kMaxSlides = 4;
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

enum class Walls : std::uint8_t { None, Steep, All };

struct SlideResult {
  bool landed = false;
  bool touchedSteep = false;  // met ground too steep to stand on before landing, if ever
  glm::vec3 groundNormal{0.0f, 1.0f, 0.0f};
  float groundHeight = 0.0f;  // of the contact landed on
};

struct Attempt {
  glm::vec3 position{0.0f};
  bool grounded = false;
  bool steepLanding = false;
  glm::vec3 groundNormal{0.0f, 1.0f, 0.0f};
  std::uint8_t flags = CollisionFlags::None;
};

class Mover {
 public:
  Mover(const PhysicsWorld& world, const CharacterShape& shape, const QueryFilter& filter, std::vector<RayHit>* hits)
      : _world(world), _shape(shape), _filter(filter), _hits(hits), _cosLimit(std::cos(shape.slopeLimit)) {}

  // Pushes the capsule out of whatever it sank into (a door closing on it, a spawn inside a
  // crate). Each push is itself swept, so it can never carry the capsule through a wall.
  glm::vec3 Depenetrate(glm::vec3 pos) {
    thread_local std::vector<Penetration> found;
    for (int i = 0; i < 4; ++i) {
      _world.CapsulePenetrations(pos, _shape.radius, _shape.height, found, _filter);
      if (found.empty()) break;
      const glm::vec3 before = pos;
      std::uint8_t flags = 0;
      SlideResult ignored;
      // Slid rather than moved straight, so a push grazing the floor does not stick to it.
      pos = Slide(pos, found.front().normal * (found.front().depth + _shape.skinWidth), Walls::None, false, flags,
                  ignored);
      if (glm::length(pos - before) < kMinMove) break;
    }
    return pos;
  }

  // `snap`: the move starts on the ground, so it follows ground falling away under it (down a
  // slope or a stair) by up to a step's height instead of floating off it.
  Attempt Run(glm::vec3 pos, glm::vec3 horizontal, float vertical, bool step, bool snap) {
    Attempt a;
    _heading = horizontal;
    const float startFeet = pos.y - _shape.height * 0.5f;
    SlideResult ignored;
    if (vertical > 0.0f) pos = Slide(pos, kUp * vertical, Walls::None, false, a.flags, ignored);

    float raised = 0.0f;
    if (step) {
      RayHit ceiling;
      raised = _shape.stepOffset;
      if (Cast(pos, kUp, _shape.stepOffset + _shape.skinWidth, ceiling))
        raised = std::clamp(ceiling.distance - _shape.skinWidth, 0.0f, _shape.stepOffset);
      pos.y += raised;
    }

    // While lifted, everything met sideways is a wall: the lift is all the climbing a step gets.
    if (glm::length(horizontal) > kMinMove)
      pos = Slide(pos, horizontal, step ? Walls::All : Walls::Steep, false, a.flags, ignored);

    if (vertical <= 0.0f) {
      const float down = raised - vertical;
      SlideResult land;
      if (down > kMinMove) pos = Slide(pos, -kUp * down, Walls::None, true, a.flags, land);
      // A rounded bottom can perch on an edge a little above the lift; that is no step either.
      a.steepLanding = land.touchedSteep ||
                       (step && land.landed && land.groundHeight > startFeet + _shape.stepOffset + _shape.skinWidth);
      a.grounded = land.landed;
      a.groundNormal = land.groundNormal;
      if (!a.grounded) {
        // Standing still is still standing: look just below, or a step's height when snapping,
        // sliding off edges on the way so a stair's nosing hands over to the step beneath.
        std::uint8_t flags = 0;
        SlideResult settle;
        const float reach = (snap ? _shape.stepOffset : 0.0f) + 0.02f;
        const glm::vec3 settled = Slide(pos, -kUp * reach, Walls::None, true, flags, settle);
        if (settle.landed) {
          pos = settled;
          a.grounded = true;
          a.groundNormal = settle.groundNormal;
          a.flags |= CollisionFlags::Below;
        }
      }
    }
    a.position = pos;
    return a;
  }

 private:
  bool Cast(glm::vec3 from, glm::vec3 dir, float distance, RayHit& hit) const {
    return _world.CapsuleCast(from, _shape.radius, _shape.height, dir, distance, hit, _filter);
  }

  void Record(const RayHit& hit) {
    if (!_hits) return;
    for (const RayHit& h : *_hits)
      if (h.collider == hit.collider) return;
    _hits->push_back(hit);
  }

  // A capsule landing on a step's edge reports a tilted contact normal; the face the edge
  // belongs to decides whether it can be stood on, so look at that face straight down. Only
  // when landing on an edge ahead, and only on a face that was below the feet when the descent
  // began: met from the side, from below its top or left behind, the same edge is steep, and
  // the capsule slides off it.
  bool Walkable(glm::vec3 center, const RayHit& hit, glm::vec3& normal, bool landing, float feetBefore) const {
    if (hit.normal.y >= _cosLimit) {
      normal = hit.normal;
      return true;
    }
    if (!landing || hit.normal.y <= 0.0f) return false;
    glm::vec3 out = hit.point - center;
    out.y = 0.0f;
    const float len = glm::length(out);
    if (len < 1e-4f || glm::dot(out, _heading) <= 0.0f) return false;
    RayHit face;
    const glm::vec3 from = hit.point + out * (0.02f / len) + kUp * 0.05f;
    if (_world.Raycast(from, -kUp, 0.1f, face, _filter) && face.normal.y >= _cosLimit &&
        face.point.y <= feetBefore + _shape.skinWidth) {
      normal = face.normal;
      return true;
    }
    return false;
  }

  // Collide and slide: move until blocked, then go on along the surface with what is left.
  // Surfaces counted as walls are made upright first, so sliding along them gains no height.
  glm::vec3 Slide(glm::vec3 pos, glm::vec3 delta, Walls walls, bool stopOnGround, std::uint8_t& flags,
                  SlideResult& result) {
    glm::vec3 lastNormal(0.0f);
    for (int i = 0; i < kMaxSlides; ++i) {
      const float len = glm::length(delta);
      if (len < kMinMove) break;
      const glm::vec3 dir = delta / len;
      RayHit hit;
      if (!Cast(pos, dir, len + _shape.skinWidth, hit)) {
        pos += delta;
        break;
      }
      const float travel = std::clamp(hit.distance - _shape.skinWidth, 0.0f, len);
      const float feetBefore = pos.y - _shape.height * 0.5f;
      pos += dir * travel;
      // The surface may lie just past the end of the move: no contact, unless it is ground we
      // are settling on.
      const bool reached = travel >= len;
      if (reached && !stopOnGround) break;

      glm::vec3 ground;
      const bool walkable = Walkable(pos, hit, ground, stopOnGround, feetBefore);
      if (reached && !walkable) break;
      Record(hit);
      glm::vec3 n = hit.normal;
      if (walkable)
        flags |= CollisionFlags::Below;
      else if (n.y < -0.1f)
        flags |= CollisionFlags::Above;
      else
        flags |= CollisionFlags::Sides;

      if (stopOnGround) {
        if (walkable) {
          result.landed = true;
          result.groundNormal = ground;
          result.groundHeight = hit.point.y;
          break;
        }
        if (n.y > 0.0f) result.touchedSteep = true;
      }
      if (walls == Walls::All || (walls == Walls::Steep && !walkable)) {
        const glm::vec3 flat(n.x, 0.0f, n.z);
        const float l = glm::length(flat);
        if (l > 1e-4f) n = flat / l;
      }
      glm::vec3 rest = dir * (len - travel);
      rest -= n * glm::dot(rest, n);
      // In a crease between two surfaces, slide along the crease instead of back into the first.
      if (i > 0 && glm::dot(rest, lastNormal) < 0.0f) {
        glm::vec3 crease = glm::cross(lastNormal, n);
        const float cl = glm::length(crease);
        rest = cl > 1e-4f ? crease * (glm::dot(rest, crease) / (cl * cl)) : glm::vec3(0.0f);
      }
      lastNormal = n;
      delta = rest;
    }
    return pos;
  }

  const PhysicsWorld& _world;
  const CharacterShape& _shape;
  const QueryFilter& _filter;
  std::vector<RayHit>* _hits;
  float _cosLimit;
  glm::vec3 _heading{0.0f};  // horizontal part of the move being made
};

}  // namespace

std::uint8_t MoveCharacter(const PhysicsWorld& world, const CharacterShape& shape, const QueryFilter& filter,
                           CharacterState& state, glm::vec3 displacement, std::vector<RayHit>* hits) {
  if (hits) hits->clear();
  Mover mover(world, shape, filter, hits);
  const glm::vec3 start = mover.Depenetrate(state.position);
  const glm::vec3 horizontal(displacement.x, 0.0f, displacement.z);
  const float vertical = displacement.y;
  // Steps are climbed by lifting, moving and setting down again; only from the ground, and the
  // lift is undone when it would leave the character on ground too steep to stand on.
  const bool step = state.isGrounded && vertical <= 0.0f && shape.stepOffset > 0.0f &&
                    glm::length(horizontal) > kMinMove;
  const bool snap = state.isGrounded && vertical <= 0.0f;
  Attempt a = mover.Run(start, horizontal, vertical, step, snap);
  if (step && a.steepLanding) a = mover.Run(start, horizontal, vertical, false, snap);
  state.position = a.position;
  state.isGrounded = a.grounded;
  state.groundNormal = a.grounded ? a.groundNormal : kUp;
  state.collisionFlags = a.flags;
  return a.flags;
}

CharacterController::CharacterController(PhysicsWorld& world, const CharacterControllerDef& def)
    : _world(world), _shape(def.shape), _layer(def.layer) {
  _state.position = def.position;
  BodyDef body;
  body.type = BodyType::Kinematic;
  body.pose.position = def.position;
  body.userHandle = def.userHandle;
  _body = world.CreateBody(body);
  ColliderDef capsule;
  capsule.shape = ShapeType::Capsule;
  capsule.radius = def.shape.radius;
  capsule.height = def.shape.height;
  capsule.layer = def.layer;
  capsule.tag = def.tag;
  capsule.userHandle = def.userHandle;
  _collider = world.AddCollider(_body, capsule);
}

CharacterController::~CharacterController() { _world.DestroyBody(_body); }

std::uint8_t CharacterController::Move(glm::vec3 displacement) {
  const std::uint8_t flags = MoveCharacter(_world, _shape, MoveFilter(), _state, displacement, &_hits);
  _world.MoveKinematic(_body, {_state.position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)});
  return flags;
}

void CharacterController::SetPosition(glm::vec3 position) {
  _state.position = position;
  _state.isGrounded = false;
  _state.collisionFlags = CollisionFlags::None;
  _world.SetPose(_body, {position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)});
}

glm::vec3 CharacterController::FeetPosition() const {
  return _state.position - glm::vec3(0.0f, _shape.height * 0.5f, 0.0f);
}

void CharacterController::SetLayer(int layer) {
  _world.SetColliderLayer(_collider, layer);  // logs and keeps the old one when out of range
  _layer = _world.GetColliderLayer(_collider);
}

QueryFilter CharacterController::MoveFilter() const {
  QueryFilter f;
  f.layerMask = _world.LayerCollisionMask(_layer);
  f.hitTriggers = false;
  f.ignoreBody = _body;
  return f;
}

}  // namespace engine::physics
