#pragma once
// One enemy: its health, its gun and its behaviour. The three sit on the enemy's top-level object,
// with a NavAgent to walk the scene's navigation mesh (without one, or off the mesh, it steps
// straight toward its goal).
//
// The behaviour: idle (hold the spawn area or wander it), and once it knows of the target —
// seen, heard, or told by a squad mate — it fights: fires bursts while it sees the target,
// takes cover when hit, goes to where it last saw the target when it loses sight of it, and
// forgets after `memoryTime`. A tactical behaviour (flank, suppress) handed to it by a squad
// order takes over the movement while the enemy keeps aiming and firing.
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "platform/ai/GunSound.h"

namespace engine::nav {
class NavAgent;
}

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
  float reloadTime = 2.5f;  // s
  float spread = 3.0f;      // degrees, half angle of the cone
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
  // `extraSpread` (degrees) widens the cone for this shot: distance, a moving target.
  bool TryFire(const glm::quat& aim, float extraSpread = 0.0f);
  bool reloading() const { return _reloadDone >= 0.0; }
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
enum class AIState { Idle, Combat, Search, TakeCover };

class TacticalBehaviour;
struct CoverPoint;

class AIAgent : public engine::Component {
  VELMAR_COMPONENT(AIAgent)
 public:
  IdleBehaviour idleBehaviour = IdleBehaviour::Hold;
  int team = 1;
  float areaRadius = 3.0f;          // m around the spawn point it keeps to
  float moveSpeed = 1.6f;           // m/s while wandering
  float runSpeed = 4.2f;            // m/s in a fight
  float turnSpeed = 220.0f;         // degrees per second
  float sightRange = 45.0f;         // m
  float eyeHeight = 1.55f;          // m above the feet
  float aimTolerance = 8.0f;        // degrees off the target within which it fires
  float sightCheckInterval = 0.2f;  // s between line-of-sight tests
  float reactionTime = 0.6f;        // s of sight before the first shot
  float hearingRange = 35.0f;       // m at which a gun shot is heard
  float memoryTime = 10.0f;         // s it keeps looking for a target it lost
  float squadAlertRadius = 25.0f;   // m: squad mates this close learn what it sees
  float coverSearchRadius = 12.0f;
  float coverTime = 3.0f;                         // s it stays in cover after the last hit
  int burstLength = 4;                            // shots, then a pause
  float burstPause = 0.7f;                        // s
  float spreadPerTenMetres = 0.8f;                // degrees added per 10 m to the target
  float spreadPerTargetSpeed = 1.2f;              // degrees added per m/s the target moves
  int sightMask = static_cast<int>(0xD07FF3EBu);  // layers that block or are the target: what enemy shots hit
  std::string targetTag = "Player";
  static void DeclareFields(engine::Fields<AIAgent>& f);

  engine::Ref<engine::GameObject> target;  // run-time; found by tag when unset
  bool CanSeeTarget() const { return _seesTarget; }
  bool IsDead() const;
  AIState state() const { return _state; }
  bool isCrouching() const { return _crouch; }
  bool isAiming() const { return _seesTarget || _suppressing; }
  bool hasMemory() const { return _memory > 0.0f; }
  glm::vec3 lastSeenPosition() const { return _lastSeen; }
  glm::vec3 homePosition() const { return _home; }
  glm::vec3 EyePosition() const;
  glm::vec3 velocity() const { return _velocity; }

  // Free to take a squad order: alive, not taking cover, not already under one.
  bool IsFreeForCommand() const;
  // Hands over the movement to `b` (nullptr hands it back).
  void SetTacticalBehaviour(TacticalBehaviour* b);
  TacticalBehaviour* tacticalBehaviour() const;

  // What it learns from outside: a shot heard at `from`, a squad mate's sighting, a hit.
  void Hear(glm::vec3 from);
  void Alert(glm::vec3 where);
  void OnDamaged();

  // Moves toward `p` along the mesh (or straight when off it) at `speed`; false if unreachable.
  bool MoveTo(glm::vec3 p, float speed);
  void StopMoving();
  bool Arrived(float within = 0.6f) const;
  bool IsMovingTo(glm::vec3 p) const;
  // Fires toward `point` when turned to it (bursts and pauses), the gun's spread widened by the
  // distance and by `extraSpread` degrees.
  void FireAt(glm::vec3 point, float extraSpread);
  void FaceTowards(glm::vec3 point);
  float TargetSpeed() const;
  bool suppressing() const { return _suppressing; }
  void SetSuppressing(bool s) { _suppressing = s; }

  // Forget the spawn point: the next enable takes the current position as home.
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool CheckSight(glm::vec3 targetPoint);
  void Remember(glm::vec3 where, float strength);
  void Idle(float dt);
  void Fight(float dt, glm::vec3 targetPoint);
  void StepStraight(float dt);
  glm::vec3 _home{0.0f};
  glm::vec3 _wanderGoal{0.0f};
  glm::vec3 _moveGoal{0.0f};
  glm::vec3 _lastSeen{0.0f};
  glm::vec3 _velocity{0.0f};
  glm::vec3 _lastPos{0.0f};
  float _moveSpeedNow = 0.0f;
  bool _moving = false;
  float _wanderWait = 0.0f;
  float _sightClock = 0.0f;
  float _seenFor = 0.0f;
  float _memory = 0.0f;
  float _coverLeft = 0.0f;
  float _burstPauseLeft = 0.0f;
  int _burstShots = 0;
  float _searchLookLeft = 0.0f;
  bool _seesTarget = false;
  bool _crouch = false;
  bool _suppressing = false;
  bool _wantCover = false;
  AIState _state = AIState::Idle;
  CoverPoint* _cover = nullptr;
  engine::Ref<engine::Component> _tactical;  // a TacticalBehaviour
  AIHealth* _health = nullptr;
  AIGun* _gun = nullptr;
  engine::nav::NavAgent* _nav = nullptr;
};

// Registers the components. Safe to call more than once.
void RegisterComponents();

}  // namespace platform::ai
