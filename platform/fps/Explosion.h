#pragma once
// Explosions and thrown explosives. An explosion finds every body in reach once (a body is the
// top-level object of a collider it touches) and lets the game decide what each one takes.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "engine/physics/PhysicsComponents.h"

namespace platform::fps {

class Explosion;

struct ExplosionHit {
  engine::GameObject* body = nullptr;     // top-level object
  engine::Collider* collider = nullptr;   // the nearest of its colliders in reach
  float distance = 0.0f;                  // m from the centre to that collider's object
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit, centre toward the body
};
using ExplosionHandler = std::function<void(Explosion& explosion, const ExplosionHit& hit)>;

class Explosion : public engine::Component {
  VELMAR_COMPONENT(Explosion)
 public:
  float radius = 5.0f;  // m
  int layerMask = -1;   // layers whose colliders are reached (bits)
  float force = 0.0f;   // N·s outward impulse on rigid bodies in reach
  float upwardsModifier = 0.0f;
  bool explodeOnStart = false;  // a template that goes off as soon as it exists
  float lifeTime = 3.0f;        // s the object lives after exploding; < 0 forever
  std::shared_ptr<engine::AudioClipAsset> sound;
  static void DeclareFields(engine::Fields<Explosion>& f);

  ExplosionHandler onBodyReached;  // run-time
  // Finds the bodies, calls onBodyReached for each (nearest first), pushes rigid bodies.
  // Returns how many bodies were reached. Explodes once; later calls return 0.
  int Explode();
  bool exploded() const { return _exploded; }
  // The bodies in reach of a sphere, one per top-level object, nearest first.
  static void FindBodies(glm::vec3 center, float radius, std::uint32_t layerMask, std::vector<ExplosionHit>& out);

  void Start() override;

 private:
  bool _exploded = false;
  std::vector<ExplosionHit> _hits;
  std::vector<engine::Collider*> _colliders;
};

// On a throwable: goes off `fuseTime` seconds after it is enabled, creating `explosion` where it
// is (or exploding itself when it carries an Explosion), then removes itself.
class ThrownFuse : public engine::Component {
  VELMAR_COMPONENT(ThrownFuse)
 public:
  float fuseTime = 3.0f;                        // s
  std::shared_ptr<engine::Template> explosion;  // created at the throwable's place
  static void DeclareFields(engine::Fields<ThrownFuse>& f);

  ExplosionHandler explosionHandler;  // run-time, copied onto the explosion
  void OnEnable() override;
  // Goes off now (also what the fuse does); returns the explosion object, or nullptr.
  engine::GameObject* Detonate();

 private:
  bool _done = false;
};

}  // namespace platform::fps
