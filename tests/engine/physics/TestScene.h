/*
 * Builds one body with one collider in a PhysicsWorld and returns both ids, so a test can place an
 * object with a single call. The box, sphere and capsule builders create the body first, because
 * the collider is attached to the id that comes back. The same user value goes on both the body
 * and its collider.
 */
#pragma once
// Small builders for physics test scenes.
#include <string>

#include "engine/physics/PhysicsWorld.h"

namespace engine::physics::test {

struct Made {
  BodyId body;
  ColliderId collider;
};

// glm::quat takes w first, so the default rotation of (1, 0, 0, 0) is the identity.
inline Made AddBox(PhysicsWorld& world, glm::vec3 center, glm::vec3 halfExtents, int layer = 0, std::string tag = {},
                   bool trigger = false, BodyType type = BodyType::Static, std::uint64_t user = 0,
                   glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
  BodyDef b;
  b.type = type;
  b.pose.position = center;
  b.pose.rotation = rotation;
  b.userHandle = user;
  Made m;
  m.body = world.CreateBody(b);
  ColliderDef c;
  c.shape = ShapeType::Box;
  c.halfExtents = halfExtents;
  c.layer = layer;
  c.tag = std::move(tag);
  c.isTrigger = trigger;
  c.userHandle = user;
  m.collider = world.AddCollider(m.body, c);
  return m;
}

// Dynamic unless told otherwise, where the box is static and the capsule kinematic. Only this
// builder sets a mass.
inline Made AddSphere(PhysicsWorld& world, glm::vec3 center, float radius, BodyType type = BodyType::Dynamic,
                      int layer = 0, std::uint64_t user = 0, float mass = 1.0f) {
  BodyDef b;
  b.type = type;
  b.pose.position = center;
  b.mass = mass;
  b.userHandle = user;
  Made m;
  m.body = world.CreateBody(b);
  ColliderDef c;
  c.shape = ShapeType::Sphere;
  c.radius = radius;
  c.layer = layer;
  c.userHandle = user;
  m.collider = world.AddCollider(m.body, c);
  return m;
}

inline Made AddCapsule(PhysicsWorld& world, glm::vec3 center, float radius, float height, int layer,
                       BodyType type = BodyType::Kinematic, std::uint64_t user = 0) {
  BodyDef b;
  b.type = type;
  b.pose.position = center;
  b.userHandle = user;
  Made m;
  m.body = world.CreateBody(b);
  ColliderDef c;
  c.shape = ShapeType::Capsule;
  c.radius = radius;
  c.height = height;
  c.layer = layer;
  c.userHandle = user;
  m.collider = world.AddCollider(m.body, c);
  return m;
}

// A wide static floor whose top face is at y = top.
inline Made AddGround(PhysicsWorld& world, float top = 0.0f, int layer = 0) {
  // The box is 1 thick, so its centre sits half a unit under the surface: top = 2 gives a centre
  // at y = 1.5.
  return AddBox(world, {0.0f, top - 0.5f, 0.0f}, {50.0f, 0.5f, 50.0f}, layer, "Ground");
}

}  // namespace engine::physics::test
