/*
 * Runs an enemy's health, death and hit reactions in a battle. ApplyDamage passes damage to the
 * AIHealth component on AI_Player and copies the result into _enemyHealth, but does not decide
 * death; SetIsAIDead does, and runs Die on the first death only. Die pays out the kill, plans the
 * weapon drop, clears AI_Player and sets isAIDead. ApplyRigidoll turns hits into physics
 * reactions, at once for single shots and through a short batch for blasts.
 */
#include "game/battle/AIPlayer.h"

#include "engine/core/Log.h"
#include "game/battle/GameManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConst.h"
#include "platform/ai/AIAgent.h"
#include "platform/minimap/Minimap.h"
#include "platform/ragdoll/Ragdoll.h"

using namespace engine;
using platform::ragdoll::HitCollider;

void AIPlayer::DeclareFields(Fields<AIPlayer>& f) {
  f("AI_Player", &AIPlayer::AI_Player)("_grenadeHitbox", &AIPlayer::_grenadeHitbox)(
      "usedWeaponName", &AIPlayer::usedWeaponName)("_enemyHealth", &AIPlayer::_enemyHealth)(
      "_hurtClip", &AIPlayer::_hurtClip)("_deathClip", &AIPlayer::_deathClip);
}

void AIPlayer::Awake() {
  _audioSource = GetComponent<AudioSource>();
  // The isAIDead test keeps a dead enemy, whose AI_Player was cleared by Die, from getting a
  // target again.
  if (!AI_Player && !isAIDead) AI_Player = gameObject();
  _pendingHit.parts.reserve(4);
  _pendingDead.parts.reserve(4);
  // The guns' shots are the match's projectiles, from its pool.
  std::vector<platform::ai::AIGun*> guns;
  gameObject()->GetComponentsInChildren(guns, true);
  for (platform::ai::AIGun* gun : guns)
    gun->spawner = [](const std::shared_ptr<engine::Template>& bullet, const glm::vec3& p,
                      const glm::quat& q) -> engine::GameObject* {
      // Looked up at each shot rather than captured; with no manager or no bullet template the gun
      // fires nothing.
      GameManager* gm = GameManager::Instance;
      return gm && bullet ? gm->CreateShootBullet(*bullet, p, q) : nullptr;
    };
}

// The _listening flag pairs each add with one remove, so repeated enabling cannot subscribe twice.
void AIPlayer::OnEnable() {
  if (_listening) return;
  _listening = true;
  EventDispatcher::GetInstance().GetEventManagerInstance().AddEventListener(EventStringEnum::OnGameEnd, this,
                                                                            &AIPlayer::OnGameEnd);
}

void AIPlayer::OnDisable() {
  if (!_listening) return;
  _listening = false;
  EventDispatcher::GetInstance().GetEventManagerInstance().RemoveEventListener(EventStringEnum::OnGameEnd, this,
                                                                               &AIPlayer::OnGameEnd);
}

void AIPlayer::SetAIPlayerHp(float targetHp) {
  // Set before the enemy wakes: a template without AI_Player keeps its health on this object.
  if (!AI_Player && !isAIDead) AI_Player = gameObject();
  _maxAIHp = targetHp;
  _enemyHealth = targetHp;
  if (GameObject* g = AI_Player.Get())
    if (auto* h = g->GetComponent<platform::ai::AIHealth>()) h->SetHealth(targetHp);
}

// A maximum not yet set gives 0 instead of a division by zero; 75 left of 150 gives 0.5.
float AIPlayer::GetHealthPrecent() const { return _maxAIHp > 0.0f ? _enemyHealth / _maxAIHp : 0.0f; }

// Without an AIHealth to act on, as after Die has cleared AI_Player, the health stays as it was
// and is returned unchanged.
float AIPlayer::ApplyDamage(float damage) {
  if (GameObject* g = AI_Player.Get()) {
    if (auto* h = g->GetComponent<platform::ai::AIHealth>()) {
      h->Damage(damage);
      _enemyHealth = h->health;
    }
  }
  // Skipped while the source is still playing, so rapid hits do not stack hurt sounds.
  if (_enemyHealth > 0.0f && _hurtClip && _audioSource && !_audioSource->isPlaying())
    _audioSource->PlayOneShot(_hurtClip);
  return _enemyHealth;
}

void AIPlayer::ApplyDamageGrenade(glm::vec3 direction) {
  float left = ApplyDamage(100.0f);
  // Less than one point left counts as dead: 100.5 health leaves 0.5 and kills, 150 leaves 50 and
  // does not. This comes before ApplyRigidoll because isAIDead picks between ragdoll and hit
  // reaction there.
  SetIsAIDead(left < 1.0f);
  HitCollider* box = _grenadeHitbox.Get();
  if (!box) box = gameObject()->GetComponentInChildren<HitCollider>(true);
  if (!box) return;
  int index = box->index;
  ApplyRigidoll({index}, direction * 15.0f, box, isAIDead, true);
}

void AIPlayer::SetIsAIDead(bool value) {
  // A repeated death report falls through, so rewards and kill counts are given once.
  if (value && !isAIDead) {
    Die();
    return;
  }
  isAIDead = value || isAIDead;  // the death is one-way
}

void AIPlayer::DisableAnimation() {
  if (auto* agent = GetComponent<platform::ai::AIAgent>()) agent->SetEnabled(false);
}

// isHeadShot must be set before this runs, since it decides both the headshot count and the
// reward.
void AIPlayer::Die() {
  if (_deathClip && _audioSource) _audioSource->PlayOneShot(_deathClip);
  DisableAnimation();
  // A death can come with health left above zero (under one point); the map drops it either way.
  platform::minimap::Minimap::RemoveMarker(gameObject());
  GameManager* gm = GameManager::Instance;
  if (isHeadShot) {
    if (gm) gm->SetHeadShotEnemyNum(gm->HeadShotEnemyNum() + 1);
    EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnHeadshotEnemy);
  }
  Invoke("DropWeapon", 4.95, [this] {
    // Position and manager are read when the drop happens, 4.95 seconds later, so the weapon lands
    // where the body is by then.
    deathPosition = transform()->position();
    if (GameManager::Instance) GameManager::Instance->CreatePickUpWeaponItem(deathPosition, usedWeaponName);
  });
  if (gm) {
    gm->SetKillEnemyNum(gm->KillEnemyNum() + 1);
    gm->OnEnemyDeath();
  }
  const GameConst& gc = GameConst::GetInstance();
  EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(
      EventStringEnum::OnShowKillReward, isHeadShot ? gc.headShotPerEnemyReward : gc.killPerEnemyReward);
  // From here on, damage no longer reaches the health component.
  AI_Player = nullptr;
  isAIDead = true;
}

void AIPlayer::ApplyRigidoll(const std::vector<int>& parts, glm::vec3 addForce, HitCollider* hitbox, bool isdead,
                             bool isShotGun) {
  if (!hitbox) return;
  if (!isShotGun) {
    if (auto* c = hitbox->Controller()) {
      if (isdead)
        c->StartRagdoll(parts, addForce);
      else
        c->StartHitReaction(parts, addForce);
    }
    return;
  }
  // Pellets of one blast (or an explosion) give one reaction: the last of each kind wins.
  Pending& p = isdead ? _pendingDead : _pendingHit;
  p.hitbox = hitbox;
  p.parts.assign(parts.begin(), parts.end());
  p.force = addForce;
  if (isdead)
    shottedCallBack_Dead = [this] {
      DisableAnimation();
      // The hit box is checked again because it may be gone by the time the batch runs.
      if (HitCollider* h = _pendingDead.hitbox.Get())
        if (auto* c = h->Controller()) c->StartRagdoll(_pendingDead.parts, _pendingDead.force);
    };
  else
    shottedCallBack = [this] {
      if (HitCollider* h = _pendingHit.hitbox.Get())
        if (auto* c = h->Controller()) c->StartHitReaction(_pendingHit.parts, _pendingHit.force);
    };
  // The first pellet starts the 0.05 second timer and later ones only replace the pending data.
  // Eight pellets inside that time give one reaction, with the parts and force of the last of its
  // kind.
  if (isPlayingShotGun) return;
  isPlayingShotGun = true;
  Invoke("ShotGunBatch", 0.05, [this] {
    // A death in the batch wins over any hit reaction. Both callbacks are then cleared so the next
    // blast cannot replay this one.
    if (shottedCallBack_Dead)
      shottedCallBack_Dead();
    else if (shottedCallBack)
      shottedCallBack();
    shottedCallBack = nullptr;
    shottedCallBack_Dead = nullptr;
    isPlayingShotGun = false;
  });
}

void AIPlayer::OnGameEnd() {
  // AI_Player can be a different object from this one, so both are switched off.
  if (GameObject* g = AI_Player.Get()) g->SetActive(false);
  gameObject()->SetActive(false);
}
