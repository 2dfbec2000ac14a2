#pragma once
// Explosive barrels and the blast they (and rocket shells) make. A barrel takes bullets until its
// health is gone, glows red, and goes off a moment later; a shell's blast pushes nearby barrels
// once and sets them off in turn.
#include <memory>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"

namespace engine {
class Collider;
class MeshRenderer;
}  // namespace engine

class BombExplosion : public engine::Component {
  VELMAR_COMPONENT(BombExplosion)
 public:
  engine::Transform* m_Transform = nullptr;
  float Radius = 15.0f;  // m
  bool m_HaveExploded = false;
  std::vector<std::shared_ptr<engine::Template>> FXPrefabs;
  engine::Collider* m_TargetCollider = nullptr;
  engine::Transform* m_TargetTransform = nullptr;
  bool AllowCover = false;
  bool AllowMultiDamage = false;
  std::unordered_set<engine::GameObject*> m_RootTransformsHitByThisExplosion;
  bool isHowitzerBomb = false;  // a rocket shell's blast, which also sets off barrels
  static void DeclareFields(engine::Fields<BombExplosion>& f);

  void DoBoom();
  void DoExplode();
  virtual bool TargetInCover();
  virtual void TryDamage();
  void Awake() override;
};

class BombHealth : public engine::Component {
  VELMAR_COMPONENT(BombHealth)
 public:
  int maxHealth = 4;  // health left
  bool isBling = false;
  bool isAddBlingBum = false;
  bool isAddForce = true;    // the barrel may still be pushed
  float middleNum = 255.0f;  // tint level
  static void DeclareFields(engine::Fields<BombHealth>& f);

  void Damage(glm::vec3 force, int damage);
  void DoBombDamage(glm::vec3 direction);
  void AddForce(glm::vec3 force);
  void Awake() override;

 private:
  BombExplosion* _bombExplosion = nullptr;
  engine::MeshRenderer* meshRender = nullptr;
};
