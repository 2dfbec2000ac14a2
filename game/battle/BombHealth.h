#pragma once
// Explosive barrels and the blast they (and rockets) make: a first cut that damages enemies and
// the player in reach; the defuse-mode work refines cover and multi-hit rules.
#include <glm/glm.hpp>

#include "engine/core/Reflection.h"

class BombExplosion : public engine::Component {
  VELMAR_COMPONENT(BombExplosion)
 public:
  float Radius = 15.0f;  // m
  bool isHowitzerBomb = false;
  bool m_HaveExploded = false;
  static void DeclareFields(engine::Fields<BombExplosion>& f);
  void DoBoom();
};

class BombHealth : public engine::Component {
  VELMAR_COMPONENT(BombHealth)
 public:
  int maxHealth = 4;
  bool isAddForce = true;
  float middleNum = 255.0f;
  static void DeclareFields(engine::Fields<BombHealth>& f);

  void Damage(glm::vec3 force, int damage);
  void DoBombDamage(glm::vec3 direction);
  void AddForce(glm::vec3 force);
  void Awake() override;

 private:
  BombExplosion* _bombExplosion = nullptr;
};
