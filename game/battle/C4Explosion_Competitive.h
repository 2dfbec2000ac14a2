#pragma once
// The defuse-mode bomb, the trigger volume under it that tells the match the player is in reach,
// and the timed bomb that the bomb manager plants near the player. A defuse-mode bomb still
// standing when the mission ends goes off; a timed bomb goes off when its fuse runs out.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "game/battle/GameState.h"

namespace engine {
class Collider;
}

class C4Explosion_Competitive : public engine::Component {
  VELMAR_COMPONENT(C4Explosion_Competitive)
 public:
  engine::Transform* m_Transform = nullptr;
  engine::AudioSource* m_Audio = nullptr;
  float Radius = 15.0f;  // m
  bool m_HaveExploded = false;
  std::vector<std::shared_ptr<engine::Template>> FXPrefabs;
  engine::Collider* m_TargetCollider = nullptr;
  engine::Transform* m_TargetTransform = nullptr;
  bool AllowCover = false;
  bool AllowMultiDamage = false;
  std::unordered_set<engine::GameObject*> m_RootTransformsHitByThisExplosion;
  bool _isExplosed = false;
  static void DeclareFields(engine::Fields<C4Explosion_Competitive>& f);

  void DoC4Bomb();
  void DestroyC4Bomb();
  void DoExplode();
  virtual bool TargetInCover();
  virtual void TryDamage();
  void OnGameStateChanged(GameState state);
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool _listening = false;
};

class C4Explosion_DefuseTrigger : public engine::Component {
  VELMAR_COMPONENT(C4Explosion_DefuseTrigger)
 public:
  std::string _localPlayerTag = "Player";
  static void DeclareFields(engine::Fields<C4Explosion_DefuseTrigger>& f);
  void Awake() override;
  void OnTriggerEnter(engine::Component& other) override;
  void OnTriggerExit(engine::Component& other) override;

 private:
  engine::Ref<C4Explosion_Competitive> _c4Explosion_Competitive;
};

class C4Explosion : public engine::Component {
  VELMAR_COMPONENT(C4Explosion)
 public:
  engine::Transform* m_Transform = nullptr;
  engine::AudioSource* m_Audio = nullptr;
  float Radius = 15.0f;  // m
  bool m_HaveExploded = false;
  std::vector<std::shared_ptr<engine::Template>> FXPrefabs;
  engine::Collider* m_TargetCollider = nullptr;
  engine::Transform* m_TargetTransform = nullptr;
  bool AllowCover = false;
  bool AllowMultiDamage = false;
  std::unordered_set<engine::GameObject*> m_RootTransformsHitByThisExplosion;
  float c4StayTime = 5.0f;  // s of fuse
  static void DeclareFields(engine::Fields<C4Explosion>& f);

  void DoExplode();
  virtual bool TargetInCover();
  virtual void TryDamage();
  void OnGameStateChanged(GameState state);
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool _listening = false;
};

// Silences a bomb's looping sound for good: loop off, stopped, no clip.
void SilenceBombAudio(engine::AudioSource* audio);
