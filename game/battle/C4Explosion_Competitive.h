#pragma once
// The defuse-mode bomb, and the trigger volume under it that tells the match the player is in
// reach. A bomb still standing when the mission ends goes off.
#include <memory>
#include <string>

#include "engine/core/Reflection.h"
#include "game/battle/GameState.h"

class C4Explosion_Competitive : public engine::Component {
  VELMAR_COMPONENT(C4Explosion_Competitive)
 public:
  float Radius = 15.0f;  // m
  bool _isExplosed = false;
  static void DeclareFields(engine::Fields<C4Explosion_Competitive>& f);

  void DoC4Bomb();
  void DestroyC4Bomb();
  void OnGameStateChanged(GameState state);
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
