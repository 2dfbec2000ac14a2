/*
 * Two kinds of bomb share the blast code in BlastRules but answer the end of the mission in
 * opposite ways: the defuse-mode bomb explodes on it, the timed bomb calls off its fuse. Each bomb
 * passes itself to BlastRules::Explode and offers TargetInCover and TryDamage, which judge and
 * hurt the body held in m_TargetCollider. The trigger volume finds its bomb among its parents and
 * reports the player's coming and going as an event that carries that bomb. Awake has to run
 * before a blast, because it fills m_Transform.
 */
#include "game/battle/C4Explosion_Competitive.h"

#include "engine/core/Log.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/BlastRules.h"
#include "game/battle/GameManager.h"
#include "game/core/AudioManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "platform/fps/FPController.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/minimap/Minimap.h"

using namespace engine;

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }

// What a bomb's blast does to the body it reached: the enemy takes the fixed explosion damage,
// the player ten points and a hard shake.
void DamageBody(GameObject* root, glm::vec3 forward) {
  if (!root) return;
  // The enemy test comes first, so a root with both components counts as an enemy. Both are looked
  // up on the root alone, and a body with neither is left unharmed.
  if (auto* ai = root->GetComponent<AIPlayer>()) {
    ai->ApplyDamageGrenade(forward);
  } else if (root->GetComponent<platform::fps::PlayerEventHub>()) {
    if (GameManager::Instance) GameManager::Instance->DamagePlayerHealth(10.0f);
    if (auto* fp = root->GetComponent<platform::fps::FPController>()) fp->Shake(0.5f);
  }
}
}  // namespace

void SilenceBombAudio(AudioSource* audio) {
  // A bomb without an AudioSource passes null here, and there is nothing to silence.
  if (!audio) return;
  audio->loop = false;
  audio->Stop();
  audio->clip = nullptr;
}

// ---- the defuse-mode bomb

void C4Explosion_Competitive::DeclareFields(Fields<C4Explosion_Competitive>& f) {
  f("Radius", &C4Explosion_Competitive::Radius)("FXPrefabs", &C4Explosion_Competitive::FXPrefabs)(
      "AllowCover", &C4Explosion_Competitive::AllowCover)("AllowMultiDamage",
                                                          &C4Explosion_Competitive::AllowMultiDamage);
}

void C4Explosion_Competitive::Awake() {
  m_Transform = transform();
  m_Audio = GetComponent<AudioSource>();
  // Room for 50 bodies up front, so the set does not rehash until it holds more.
  m_RootTransformsHitByThisExplosion.reserve(50);
}

void C4Explosion_Competitive::OnEnable() {
  // The flag pairs each registration with one removal, so a repeated enable cannot make the bomb
  // hear the event twice.
  if (_listening) return;
  _listening = true;
  Bus().AddEventListener(EventStringEnum::OnGameStateChanged, this, &C4Explosion_Competitive::OnGameStateChanged);
}

void C4Explosion_Competitive::OnDisable() {
  if (!_listening) return;
  _listening = false;
  Bus().RemoveEventListener(EventStringEnum::OnGameStateChanged, this, &C4Explosion_Competitive::OnGameStateChanged);
}

void C4Explosion_Competitive::OnGameStateChanged(GameState state) {
  if (state == GameState::GameEnd) DoC4Bomb();
}

void C4Explosion_Competitive::DoC4Bomb() {
  if (_isExplosed) return;
  // Set before the blast: a second GameEnd event, even one raised by the damage itself, finds the
  // flag and returns, so the bomb goes off once.
  _isExplosed = true;
  SilenceBombAudio(m_Audio);
  // The object lives until the end of the frame; the corner map drops it now.
  platform::minimap::Minimap::RemoveMarker(gameObject());
  DoExplode();
  // Played through the AudioManager, since the bomb's own source has just been silenced and goes
  // with the object.
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Explosion_One_Shot);
  Destroy(gameObject());
}

void C4Explosion_Competitive::DestroyC4Bomb() {
  _isExplosed = true;  // defused: it must not go off when the mission ends this frame
  SilenceBombAudio(m_Audio);
  platform::minimap::Minimap::RemoveMarker(gameObject());
  Destroy(gameObject());
}

void C4Explosion_Competitive::DoExplode() { BlastRules::Explode(*this, false); }

bool C4Explosion_Competitive::TargetInCover() {
  // With AllowCover off or no target set the answer is false, and the geometry is not tested.
  return AllowCover && m_TargetCollider &&
         BlastRules::InCover(m_Transform->position(), Radius, *m_TargetCollider, false);
}

void C4Explosion_Competitive::TryDamage() {
  // Passes the bomb's own forward axis, the same for every body, rather than the direction from
  // the bomb to it.
  if (m_TargetCollider) DamageBody(BlastRules::RootOf(m_TargetCollider->gameObject()), m_Transform->forward());
}

// ---- its trigger volume

void C4Explosion_DefuseTrigger::DeclareFields(Fields<C4Explosion_DefuseTrigger>& f) {
  f("_localPlayerTag", &C4Explosion_DefuseTrigger::_localPlayerTag);
}

void C4Explosion_DefuseTrigger::Awake() {
  _c4Explosion_Competitive = gameObject()->GetComponentInParent<C4Explosion_Competitive>();
}

void C4Explosion_DefuseTrigger::OnTriggerEnter(Component& other) {
  C4Explosion_Competitive* bomb = _c4Explosion_Competitive.Get();
  // Without a bomb above it the volume stays silent, and a body lacking the player's tag raises no
  // event.
  if (!bomb || !other.gameObject() || !other.gameObject()->CompareTag(_localPlayerTag)) return;
  Log::Info("On Player Trigger Enter");
  Bus().TriggerEvent(EventStringEnum::OnPlayerEnterC4Area, true, bomb);
}

void C4Explosion_DefuseTrigger::OnTriggerExit(Component& other) {
  C4Explosion_Competitive* bomb = _c4Explosion_Competitive.Get();
  if (!bomb || !other.gameObject() || !other.gameObject()->CompareTag(_localPlayerTag)) return;
  Log::Info("On Player Trigger Exit");
  Bus().TriggerEvent(EventStringEnum::OnPlayerEnterC4Area, false, bomb);
}

// ---- the timed bomb

void C4Explosion::DeclareFields(Fields<C4Explosion>& f) {
  f("Radius", &C4Explosion::Radius)("FXPrefabs", &C4Explosion::FXPrefabs)("AllowCover", &C4Explosion::AllowCover)(
      "AllowMultiDamage", &C4Explosion::AllowMultiDamage)("c4StayTime", &C4Explosion::c4StayTime);
}

void C4Explosion::Awake() {
  m_Transform = transform();
  m_Audio = GetComponent<AudioSource>();
  m_RootTransformsHitByThisExplosion.reserve(50);
}

void C4Explosion::OnEnable() {
  // Enabling starts a full fuse and OnDisable cancels it, so with the default 5 s a bomb disabled
  // after 3 s and enabled again waits 5 s more, not 2.
  Invoke("Fuse", c4StayTime, [this] {
    SilenceBombAudio(m_Audio);
    platform::minimap::Minimap::RemoveMarker(gameObject());
    DoExplode();
    if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Explosion_One_Shot);
    Destroy(gameObject());
  });
  if (_listening) return;
  _listening = true;
  Bus().AddEventListener(EventStringEnum::OnGameStateChanged, this, &C4Explosion::OnGameStateChanged);
}

void C4Explosion::OnDisable() {
  CancelInvoke("Fuse");
  if (!_listening) return;
  _listening = false;
  Bus().RemoveEventListener(EventStringEnum::OnGameStateChanged, this, &C4Explosion::OnGameStateChanged);
}

void C4Explosion::OnGameStateChanged(GameState state) {
  if (state != GameState::GameEnd) return;
  // The mission is over: the fuse stops and the bomb never goes off.
  CancelInvoke("Fuse");
  SilenceBombAudio(m_Audio);
}

void C4Explosion::DoExplode() { BlastRules::Explode(*this, false); }

bool C4Explosion::TargetInCover() {
  return AllowCover && m_TargetCollider &&
         BlastRules::InCover(m_Transform->position(), Radius, *m_TargetCollider, false);
}

void C4Explosion::TryDamage() {
  if (m_TargetCollider) DamageBody(BlastRules::RootOf(m_TargetCollider->gameObject()), m_Transform->forward());
}
