#pragma once
// One enemy: its health, its gun and the behaviour that holds a spawn area, turns to the target
// while it can see it and fires. The three sit on the enemy's top-level object.
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "platform/ai/GunSound.h"

namespace platform::ai {

class AIHealth : public engine::Component {
  VELMAR_COMPONENT(AIHealth)
 public:
  float health = 10.0f;
  static void DeclareFields(engine::Fields<AIHealth>& f);

  // Lowers health (ignored once dead or for amount <= 0); reaching 0 or less ends the AI: its
  // behaviour and gun stop and the death listeners run once.
  float Damage(float amount);
  void SetHealth(float value);  // also brings a dead AI back (a fresh spawn)
  bool IsDead() const { return _dead; }

  using DeathListener = std::function<void()>;
  int AddDeathListener(DeathListener fn);
  void RemoveListener(int id);

 private:
  struct Entry {
    int id;
    DeathListener fn;
  };
  std::vector<Entry> _listeners;
  int _nextId = 1;
  bool _dead = false;
};

class AIGun : public engine::Component, public GunSound {
  VELMAR_COMPONENT(AIGun)
 public:
  std::shared_ptr<engine::Template> bullet;  // handed to the spawner per pellet
  engine::Ref<engine::GameObject> muzzle;    // where shots leave; the agent's eye when unset
  float fireRate = 2.0f;                     // shots per second while firing
  int magazineSize = 20;
  float reloadTime = 2.5f;                   // s
  float spread = 3.0f;                       // degrees, half angle of the cone
  int pelletsPerShot = 1;
  std::shared_ptr<engine::AudioClipAsset> shotClip;
  std::shared_ptr<engine::AudioClipAsset> reloadClip;
  float bulletVolume = 1.0f;
  float reloadSoundVolume = 1.0f;
  static void DeclareFields(engine::Fields<AIGun>& f);

  // Creates one projectile; the game's enemy sets it on its guns when it wakes. Unset, a shot
  // only sounds.
  using Spawner = std::function<engine::GameObject*(const std::shared_ptr<engine::Template>& bullet,
                                                    const glm::vec3& position, const glm::quat& rotation)>;
  Spawner spawner;

  // Fires at `aim` (a world rotation) when the rate and magazine allow; true when a shot left.
  bool TryFire(const glm::quat& aim);
  int loadedRounds() const { return _loaded; }
  glm::vec3 MuzzlePosition() const;

  float bulletSoundVolume() const override { return bulletVolume; }
  void SetBulletSoundVolume(float v) override { bulletVolume = v; }
  float reloadVolume() const override { return reloadSoundVolume; }
  void SetReloadVolume(float v) override { reloadSoundVolume = v; }

  void Awake() override;

 private:
  engine::AudioSource* _audio = nullptr;
  int _loaded = -1;
  double _nextShot = 0.0;
  double _reloadDone = -1.0;
};

enum class IdleBehaviour { Hold, Wander };

class AIAgent : public engine::Component {
  VELMAR_COMPONENT(AIAgent)
 public:
  IdleBehaviour idleBehaviour = IdleBehaviour::Hold;
  float areaRadius = 3.0f;       // m around the spawn point it keeps to
  float moveSpeed = 1.6f;        // m/s while wandering
  float turnSpeed = 220.0f;      // degrees per second
  float sightRange = 45.0f;      // m
  float eyeHeight = 1.55f;       // m above the feet
  float aimTolerance = 8.0f;     // degrees off the target within which it fires
  float sightCheckInterval = 0.2f;  // s between line-of-sight tests
  float reactionTime = 0.6f;     // s of sight before the first shot
  int sightMask = static_cast<int>(0xD07FF3EBu);  // layers that block or are the target: what enemy shots hit
  std::string targetTag = "Player";
  static void DeclareFields(engine::Fields<AIAgent>& f);

  engine::Ref<engine::GameObject> target;  // run-time; found by tag when unset
  bool CanSeeTarget() const { return _seesTarget; }
  glm::vec3 homePosition() const { return _home; }
  glm::vec3 EyePosition() const;
  // Forget the spawn point: the next enable takes the current position as home.
  void OnEnable() override;
  void Update() override;

 private:
  bool CheckSight(glm::vec3 targetPoint);
  glm::vec3 _home{0.0f};
  glm::vec3 _wanderGoal{0.0f};
  float _wanderWait = 0.0f;
  float _sightClock = 0.0f;
  float _seenFor = 0.0f;
  bool _seesTarget = false;
  AIHealth* _health = nullptr;
  AIGun* _gun = nullptr;
};

// Registers the components. Safe to call more than once.
void RegisterComponents();

}  // namespace platform::ai
