/*
 * Applies blast damage and runs the barrels that can explode from it. BombExplosion hands itself
 * to BlastRules::Explode, which sets the target fields and calls back TargetInCover and TryDamage
 * for the colliders it reaches. BombHealth counts a barrel's health down and schedules DoBoom on
 * the BombExplosion beside it. A howitzer blast reaches barrels through DoBombDamage.
 */
#include "game/battle/BombHealth.h"

#include <algorithm>

#include "engine/core/Random.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/SceneRendering.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/BlastRules.h"
#include "game/battle/GameManager.h"
#include "game/core/AudioManager.h"
#include "platform/fps/FPController.h"
#include "platform/fps/PlayerEventHub.h"

using namespace engine;

void BombExplosion::DeclareFields(Fields<BombExplosion>& f) {
  f("Radius", &BombExplosion::Radius)("isHowitzerBomb", &BombExplosion::isHowitzerBomb)(
      "FXPrefabs", &BombExplosion::FXPrefabs)("AllowCover", &BombExplosion::AllowCover)(
      "AllowMultiDamage", &BombExplosion::AllowMultiDamage);
}

void BombExplosion::Awake() {
  m_Transform = transform();
  m_RootTransformsHitByThisExplosion.reserve(50);
}

// The blast reads this object's transform, so the object is destroyed last.
void BombExplosion::DoBoom() {
  DoExplode();
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Explosion_One_Shot);
  Destroy(gameObject());
}

void BombExplosion::DoExplode() { BlastRules::Explode(*this, true); }

bool BombExplosion::TargetInCover() {
  if (!AllowCover || !m_TargetCollider) return false;
  const bool barrel = m_TargetCollider->gameObject()->CompareTag("Barrel");
  return BlastRules::InCover(m_Transform->position(), Radius, *m_TargetCollider, barrel);
}

void BombExplosion::TryDamage() {
  if (!m_TargetCollider) return;
  GameObject* target = m_TargetCollider->gameObject();
  GameObject* root = BlastRules::RootOf(target);
  const glm::vec3 forward = m_Transform->forward();
  // Enemy and player are recognised by components on the root, whichever body part was hit. A
  // barrel is looked up on the hit object itself, since barrels may share a parent.
  if (auto* ai = root->GetComponent<AIPlayer>()) {
    ai->ApplyDamageGrenade(forward);
  } else if (root->GetComponent<platform::fps::PlayerEventHub>()) {
    if (auto* fp = root->GetComponent<platform::fps::FPController>()) fp->Shake(0.3f);
    if (GameManager::Instance) GameManager::Instance->DamagePlayerHealth(7.0f);
  } else if (isHowitzerBomb && target->CompareTag("Barrel")) {
    if (auto* barrel = target->GetComponent<BombHealth>()) barrel->DoBombDamage(forward);
  }
}

void BombHealth::DeclareFields(Fields<BombHealth>& f) {
  f("maxHealth", &BombHealth::maxHealth)("isAddForce", &BombHealth::isAddForce)("middleNum", &BombHealth::middleNum);
}

void BombHealth::Awake() {
  _bombExplosion = GetComponent<BombExplosion>();
  meshRender = GetComponent<MeshRenderer>();
  if (!meshRender) meshRender = gameObject()->GetComponentInChildren<MeshRenderer>(true);
}

void BombHealth::Damage(glm::vec3 force, int damage) {
  // Damage above 4 delays the blast by 0.8 s, less by 0.2 s. A barrel with 4 health caught by a
  // howitzer blast waits 1 s in DoBombDamage, takes 100, and goes off 0.8 s later, 1.8 s in all.
  maxHealth -= damage;
  // Every lethal hit schedules one more blast; the first destroys the barrel, and blasts still
  // due for a destroyed barrel never come.
  if (maxHealth <= 0 && _bombExplosion) Invoke("DoBoom", damage > 4 ? 0.8 : 0.2, [this] { _bombExplosion->DoBoom(); });
  if (meshRender) meshRender->color = Color{1.0f, middleNum / 255.0f, middleNum / 255.0f, 1.0f};
  if (!isBling) {
    middleNum = 255.0f;
    isBling = true;
    isAddBlingBum = false;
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
  // Cleared after the push: the delayed Damage passes the same force again, and AddForce now drops
  // it.
  isAddForce = false;
  Invoke("DelayedDamage", 1.0, [this, force] { Damage(force, 100); });
}
