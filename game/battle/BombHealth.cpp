#include "game/battle/BombHealth.h"

#include <algorithm>

#include "engine/core/Random.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/SceneRendering.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/GameManager.h"
#include "game/core/AudioManager.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/Explosion.h"
#include "platform/fps/FPController.h"
#include "platform/fps/PlayerEventHub.h"

using namespace engine;

void BombExplosion::DeclareFields(Fields<BombExplosion>& f) {
  f("Radius", &BombExplosion::Radius)("isHowitzerBomb", &BombExplosion::isHowitzerBomb);
}

void BombExplosion::DoBoom() {
  m_HaveExploded = true;
  // Left out: ignore-raycast, water, ignore-bullets, pickup, trigger and debris.
  constexpr std::uint32_t mask = ~((1u << 2) | (1u << 4) | (1u << 24) | (1u << 26) | (1u << 27) | (1u << 29));
  std::vector<platform::fps::ExplosionHit> hits;
  platform::fps::Explosion::FindBodies(transform()->position(), Radius, mask, hits);
  GameObject* self = gameObject();
  while (self->parent()) self = self->parent();
  glm::vec3 forward = transform()->forward();
  for (const auto& h : hits) {
    if (!h.body || h.body == self || h.body->isStatic()) continue;
    if (auto* ai = h.body->GetComponentInChildren<AIPlayer>(true)) {
      ai->ApplyDamageGrenade(forward);
    } else if (h.body->GetComponent<platform::fps::PlayerEventHub>()) {
      if (auto* fp = h.body->GetComponent<platform::fps::FPController>()) fp->Shake(0.3f);
      if (GameManager::Instance) GameManager::Instance->DamagePlayerHealth(7.0f);
    }
  }
  // Barrels count one by one, not by their top-level object: a map keeps them under one group
  // (which may be this barrel's own), and every barrel in reach must take the blast.
  if (isHowitzerBomb) {
    std::vector<Collider*> near;
    Physics::OverlapSphere(transform()->position(), Radius, near, mask);
    std::vector<BombHealth*> done;
    for (Collider* c : near) {
      GameObject* g = c->gameObject();
      auto* b = g->GetComponent<BombHealth>();
      if (!b || g == gameObject() || !g->CompareTag("Barrel") || g->isStatic()) continue;
      if (std::find(done.begin(), done.end(), b) != done.end()) continue;
      done.push_back(b);
      b->DoBombDamage(forward);
    }
  }
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Explosion_One_Shot);
  Destroy(gameObject());
}

void BombHealth::DeclareFields(Fields<BombHealth>& f) {
  f("maxHealth", &BombHealth::maxHealth)("isAddForce", &BombHealth::isAddForce);
}

void BombHealth::Awake() { _bombExplosion = GetComponent<BombExplosion>(); }

void BombHealth::Damage(glm::vec3 force, int damage) {
  maxHealth -= damage;
  if (maxHealth <= 0 && _bombExplosion)
    Invoke("DoBoom", damage > 4 ? 0.8 : 0.2, [this] { _bombExplosion->DoBoom(); });
  if (auto* mr = GetComponent<MeshRenderer>()) {
    float g = middleNum / 255.0f;
    mr->color = Color{1.0f, g, g, 1.0f};
  }
  if (GetComponent<Rigidbody>()) AddForce(force);
}

void BombHealth::AddForce(glm::vec3 force) {
  if (!isAddForce) return;
  if (auto* rb = GetComponent<Rigidbody>()) rb->AddForce(force, physics::ForceMode::Impulse);
}

void BombHealth::DoBombDamage(glm::vec3 direction) {
  glm::vec3 away = direction - transform()->position();
  glm::vec3 force = (glm::length(away) > 1e-4f ? glm::normalize(away) : glm::vec3(0, 1, 0)) *
                    static_cast<float>(Random::Range(5, 10));
  AddForce(force);
  isAddForce = false;
  Invoke("DelayedDamage", 1.0, [this, force] { Damage(force, 100); });
}
