#include "game/battle/C4Explosion_Competitive.h"

#include "engine/core/Log.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/GameManager.h"
#include "game/core/AudioManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "platform/fps/Explosion.h"
#include "platform/fps/FPController.h"
#include "platform/fps/PlayerEventHub.h"

using namespace engine;

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
}  // namespace

void C4Explosion_Competitive::DeclareFields(Fields<C4Explosion_Competitive>& f) {
  f("Radius", &C4Explosion_Competitive::Radius);
}

void C4Explosion_Competitive::OnEnable() {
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
  _isExplosed = true;
  constexpr std::uint32_t mask = ~((1u << 2) | (1u << 4) | (1u << 24) | (1u << 26) | (1u << 27) | (1u << 29));
  std::vector<platform::fps::ExplosionHit> hits;
  platform::fps::Explosion::FindBodies(transform()->position(), Radius, mask, hits);
  for (const auto& h : hits) {
    if (!h.body) continue;
    if (auto* ai = h.body->GetComponentInChildren<AIPlayer>(true)) {
      ai->ApplyDamageGrenade(transform()->forward());
    } else if (h.body->GetComponent<platform::fps::PlayerEventHub>()) {
      if (GameManager::Instance) GameManager::Instance->DamagePlayerHealth(10.0f);
      if (auto* fp = h.body->GetComponent<platform::fps::FPController>()) fp->Shake(0.5f);
    }
  }
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Explosion_One_Shot);
  Destroy(gameObject());
}

void C4Explosion_Competitive::DestroyC4Bomb() {
  _isExplosed = true;  // defused: it must not go off when the mission ends this frame
  Destroy(gameObject());
}

void C4Explosion_DefuseTrigger::DeclareFields(Fields<C4Explosion_DefuseTrigger>& f) {
  f("_localPlayerTag", &C4Explosion_DefuseTrigger::_localPlayerTag);
}

void C4Explosion_DefuseTrigger::Awake() {
  _c4Explosion_Competitive = gameObject()->GetComponentInParent<C4Explosion_Competitive>();
}

void C4Explosion_DefuseTrigger::OnTriggerEnter(Component& other) {
  C4Explosion_Competitive* bomb = _c4Explosion_Competitive.Get();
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
