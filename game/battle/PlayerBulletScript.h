#pragma once
#include <array>
#include <span>
// Every shot of a mission: a pooled bullet that tests once along its flight at the end of the
// frame it was fired in, then damages the player or an enemy, pushes a barrel, or leaves a
// surface effect and sound. Rocket-launcher bullets launch a rocket instead.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/core/Templates.h"
#include "engine/physics/PhysicsComponents.h"

struct BulletRay {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

class PlayerBulletScript : public engine::Component {
  VELMAR_COMPONENT(PlayerBulletScript)
 public:
  static constexpr int ColliderLayer = 10;
  static constexpr int ColliderInactiveLayer = 11;
  static constexpr int EnemyCrossHairCheckLayer = 23;
  static constexpr int EnemyLayer = 25;

  std::shared_ptr<engine::AudioClipAsset> _woodClip, _ironClip, _wallClip;
  bool isAWM = false;
  std::int32_t IgnoreWalkThru_EnemyTeam = static_cast<std::int32_t>(0xD07FF3EBu);
  std::int32_t ExternalBlockers = static_cast<std::int32_t>(0x953FFFEBu);
  bool isFromEnemy = false;
  std::string _woodTag = "Wood";
  std::string _ironTag = "Iron";
  std::string _barrelTag = "Barrel";
  float damage = 1.0f;
  bool isShotGun = false;
  bool isHowitzer = false;
  std::shared_ptr<engine::Template> howitzerBulletObj;
  std::int32_t damageSpace = 1;
  float Range = 100.0f;    // m
  float _lifeTime = 0.5f;  // s from the spawn to the return to the pool
  static void DeclareFields(engine::Fields<PlayerBulletScript>& f);

  // Run-time.
  BulletRay m_Ray;
  engine::RaycastHit m_Hit;
  engine::Transform* m_Transform = nullptr;
  std::int32_t LayerMask = 0;

  void DoTryHit();
  bool TryHit();
  void TrySpawnFX();
  void HowitzerDoCreate(glm::vec3 targetPosition, bool timeDoBomb);
  void SpawnObj(glm::vec3 position, glm::quat rotation, const std::shared_ptr<engine::Template>& targetTran,
                float targetTime);
  // Bullets waiting for the end of this frame.
  static std::size_t PendingCount();

  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  static void ResolvePending();
  engine::AudioSource* _audioSource = nullptr;
  std::shared_ptr<engine::Template> _bulletHitWoodEffect, _bulletHitIronEffect, _bulletHitBloodEffect,
      _bulletHitGroundEffect;
  double _despawnAt = -1.0;
  bool _pending = false;
};

// A flying rocket: straight to its target, exploding on contact, on arrival or on its fuse.
class HowitzerBulletScript : public engine::Component {
  VELMAR_COMPONENT(HowitzerBulletScript)
 public:
  std::shared_ptr<engine::Template> boomObj;
  glm::vec3 pointA{0.0f}, pointB{0.0f};
  float speed = 10.0f;  // m/s
  std::vector<int> ignoreLayers;
  bool isBoom = false;
  glm::vec3 moveDirection{0.0f};
  bool _isTimeDoBomb = false;
  static void DeclareFields(engine::Fields<HowitzerBulletScript>& f);

  void DoMove(glm::vec3 startPosition, glm::vec3 endPosition, bool isTimeDoBomb);
  void InstantiateBoomObj();
  bool IsDoCollisionBomb(int layer) const;
  bool exploded() const { return _exploded; }

  void LateUpdate() override;
  void OnTriggerEnter(engine::Component& other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;

 private:
  bool _exploded = false;
};

// On pooled hit effects: goes back to the pool a while after it was placed.
class ShootEffectScript : public engine::Component {
  VELMAR_COMPONENT(ShootEffectScript)
 public:
  float hitParticleDuration = 5.5f;  // s
  static void DeclareFields(engine::Fields<ShootEffectScript>& f);
  void DesSpawn();
  void Update() override;
  void OnDisable() override;

 private:
  double _despawnAt = -1.0;
};

// The small burst a hit effect shows: its child pieces fly out, tumble, shrink and fall.
class HitBurst : public engine::Component {
  VELMAR_COMPONENT(HitBurst)
 public:
  float duration = 0.6f;  // s
  float speed = 2.5f;     // m/s outward
  float gravity = 6.0f;   // m/s² downward
  static void DeclareFields(engine::Fields<HitBurst>& f);
  void OnEnable() override;
  void Update() override;

 private:
  struct Piece {
    engine::Transform* t = nullptr;
    glm::vec3 velocity{0.0f};
    glm::vec3 scale{1.0f};
    glm::vec3 spin{0.0f};
  };
  // Fixed room: a pooled burst's first showing must not allocate in the middle of a fight.
  static constexpr int kMaxPieces = 16;
  std::array<Piece, kMaxPieces> _pieceStore;
  engine::RuntimeOnly<int> _pieceCount;  // a copy finds its own pieces
  std::span<Piece> Pieces() { return {_pieceStore.data(), static_cast<std::size_t>(*_pieceCount)}; }
  float _age = 0.0f;
};

// On the rocket launcher's model: hides the loaded rocket once the launcher is empty.
class RPGBulletDeal : public engine::Component {
  VELMAR_COMPONENT(RPGBulletDeal)
 public:
  engine::Ref<engine::Component> player;   // the player's event hub
  engine::Ref<engine::GameObject> bullet;  // the loaded-rocket model
  static void DeclareFields(engine::Fields<RPGBulletDeal>& f);
  void Awake() override;
  void OnEnable() override;
  void Update() override;
};

// On the knife: taking it in hand closes the scope.
class KnifeScript : public engine::Component {
  VELMAR_COMPONENT(KnifeScript)
 public:
  void OnEnable() override;
};
