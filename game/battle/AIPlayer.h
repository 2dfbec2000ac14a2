#pragma once
// The game's layer on each enemy: its health as the game sees it, damage from bullets and
// explosions, the death and what it announces, the ragdoll reactions, and hiding at the end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"

namespace platform::ragdoll {
class HitCollider;
}

class AIPlayer : public engine::Component {
  VELMAR_COMPONENT(AIPlayer)
 public:
  engine::Ref<engine::GameObject> AI_Player;  // carries the health component; null once dead
  engine::Ref<platform::ragdoll::HitCollider> _grenadeHitbox;
  std::string usedWeaponName = "AK47";
  bool isAIDead = false;
  glm::vec3 deathPosition{0.0f};
  float _maxAIHp = 10.0f;
  float _enemyHealth = 10.0f;
  bool isHeadShot = false;
  std::shared_ptr<engine::AudioClipAsset> _hurtClip;
  std::shared_ptr<engine::AudioClipAsset> _deathClip;
  static void DeclareFields(engine::Fields<AIPlayer>& f);

  std::function<void()> shottedCallBack;
  std::function<void()> shottedCallBack_Dead;
  bool isPlayingShotGun = false;

  void SetAIPlayerHp(float targetHp);
  float GetHealthPrecent() const;
  // Returns the health left.
  float ApplyDamage(float damage);
  void ApplyDamageGrenade(glm::vec3 direction);
  void ApplyRigidoll(const std::vector<int>& parts, glm::vec3 addForce, platform::ragdoll::HitCollider* hitbox,
                     bool isdead, bool isShotGun);
  bool IsAIDead() const { return isAIDead; }
  // True performs the death once; anything else only stores the value.
  void SetIsAIDead(bool value);
  void OnGameEnd();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Die();
  void DisableAnimation();
  engine::AudioSource* _audioSource = nullptr;
  bool _listening = false;
  // One pending set of parts per kind, reused so a burst of pellets allocates nothing.
  struct Pending {
    engine::Ref<platform::ragdoll::HitCollider> hitbox;
    std::vector<int> parts;
    glm::vec3 force{0.0f};
  };
  Pending _pendingHit, _pendingDead;
};
