/*
 * Sets off explosions and the fuses of thrown objects. Explode gathers colliders in a sphere,
 * reduces them to one hit per top-level object, then pushes and reports each hit, nearest first. A
 * fuse starts its timer when enabled; Detonate creates or finds the explosion, passes on its
 * handler and triggers it. Both keep a flag so that a repeated trigger does nothing.
 */
#include "platform/fps/Explosion.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace platform::fps {

void Explosion::DeclareFields(engine::Fields<Explosion>& f) {
  f("radius", &Explosion::radius)("layerMask", &Explosion::layerMask)("force", &Explosion::force)(
      "upwardsModifier", &Explosion::upwardsModifier)("explodeOnStart", &Explosion::explodeOnStart)(
      "lifeTime", &Explosion::lifeTime)("sound", &Explosion::sound);
}

void Explosion::FindBodies(glm::vec3 center, float radius, std::uint32_t layerMask, std::vector<ExplosionHit>& out) {
  out.clear();
  // Kept between calls so that its memory is reused.
  thread_local std::vector<engine::Collider*> colliders;
  colliders.clear();
  engine::Physics::OverlapSphere(center, radius, colliders, layerMask);
  for (engine::Collider* c : colliders) {
    engine::GameObject* root = c->gameObject();
    while (root->parent()) root = root->parent();
    glm::vec3 at = c->transform()->position();
    // Measured to the origin of the collider's object, not its surface, so a large collider can be
    // in reach with a distance above `radius`. Falloff based on it has to allow for that.
    float distance = glm::length(at - center);
    auto it = std::find_if(out.begin(), out.end(), [&](const ExplosionHit& h) { return h.body == root; });
    if (it != out.end()) {
      if (distance < it->distance) {
        it->collider = c;
        it->distance = distance;
      }
      continue;
    }
    // The direction is a placeholder, since a nearer collider of the same body may still replace
    // this one; the next loop fills it in.
    out.push_back({root, c, distance, {0, 0, 1}});
  }
  for (ExplosionHit& h : out) {
    glm::vec3 d = h.collider->transform()->position() - center;
    float len = glm::length(d);
    // A body right at the centre has no direction, so it gets straight up instead of a division by
    // zero.
    h.direction = len > 1e-5f ? d / len : glm::vec3{0, 1, 0};
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ExplosionHit& a, const ExplosionHit& b) { return a.distance < b.distance; });
}

int Explosion::Explode() {
  if (_exploded) return 0;
  // Set before any handler runs, so a handler that triggers this explosion again gets 0 instead of
  // recursing.
  _exploded = true;
  glm::vec3 center = transform()->position();
  FindBodies(center, radius, static_cast<std::uint32_t>(layerMask), _hits);
  if (sound)
    if (auto* audio = GetComponent<engine::AudioSource>()) audio->PlayOneShot(sound);
  // Handlers may destroy what they hit; bodies are read through ids from here on.
  std::vector<engine::Ref<engine::GameObject>> alive;
  alive.reserve(_hits.size());
  for (auto& h : _hits) alive.push_back(h.body);
  for (std::size_t i = 0; i < _hits.size(); ++i) {
    if (!alive[i]) continue;
    // The push comes before the handler, which may destroy the body.
    if (force > 0.0f)
      if (auto* rb = _hits[i].collider->attachedRigidbody(); rb && !rb->isKinematic)
        rb->AddExplosionForce(force, center, radius, upwardsModifier);
    if (onBodyReached) onBodyReached(*this, _hits[i]);
  }
  // Counts the bodies found, including those skipped because an earlier handler destroyed them.
  int n = static_cast<int>(_hits.size());
  if (lifeTime >= 0.0f) engine::Destroy(gameObject(), lifeTime);
  return n;
}

void Explosion::Start() {
  if (explodeOnStart) Explode();
}

void ThrownFuse::DeclareFields(engine::Fields<ThrownFuse>& f) {
  f("fuseTime", &ThrownFuse::fuseTime)("explosion", &ThrownFuse::explosion);
}

void ThrownFuse::OnEnable() {
  _done = false;
  // Enabling again restarts the full fuse time and leaves a single timer pending.
  CancelInvoke("Fuse");
  Invoke("Fuse", fuseTime, [this] { Detonate(); });
}

engine::GameObject* ThrownFuse::Detonate() {
  if (_done) return nullptr;
  _done = true;
  CancelInvoke("Fuse");
  glm::vec3 at = transform()->position();
  glm::quat rot = transform()->rotation();
  engine::GameObject* boomObject = nullptr;
  if (explosion) {
    boomObject = engine::Instantiate(*explosion, at, rot);
  } else if (GetComponent<Explosion>()) {
    boomObject = gameObject();
  } else {
    engine::Log::Warning("ThrownFuse on '{}' has no explosion to set off", name());
  }
  if (boomObject) {
    if (auto* boom = boomObject->GetComponent<Explosion>()) {
      // A handler already set on the explosion wins over the fuse's. It has to be in place before
      // Explode, which reports its bodies only once.
      if (!boom->onBodyReached) boom->onBodyReached = explosionHandler;
      boom->Explode();
    }
  }
  // An object carrying its own Explosion is left to that component's lifeTime; otherwise the
  // thrown object goes now, even when there was nothing to set off.
  if (boomObject != gameObject()) engine::Destroy(gameObject());
  return boomObject;
}

}  // namespace platform::fps
