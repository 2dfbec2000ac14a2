#pragma once
// Wields the player's weapons and fires them: fire rate, magazines and reloads, spread, recoil,
// zoom, the shooter that hands each projectile to the game, and grenade throws. Sits on the
// player beside FPController, PlayerEventHub and Inventory; the weapons are its child objects
// (found once when it wakes, inactive ones included).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "platform/fps/Explosion.h"
#include "platform/fps/Weapon.h"

namespace platform::fps {

class FPController;
class Inventory;
class PlayerEventHub;

// One projectile of a shot, as the shooter asks the game to create it.
struct ShotRequest {
  const engine::Template* projectile = nullptr;      // the weapon's projectile template (may be null)
  glm::vec3 position{0.0f};                          // muzzle or eye, world space
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};        // the aim, before spread
  glm::quat spreadRotation{1.0f, 0.0f, 0.0f, 0.0f};  // the aim with this pellet's spread
  Weapon* weapon = nullptr;
  int pellet = 0;  // 0..pellets-1
  int pellets = 1;
};
// Creates the projectile and returns it (or nullptr). The shooter then turns the returned object
// to spreadRotation, so the projectile's own hit test should wait for the end of the frame.
using ProjectileSpawner = std::function<engine::GameObject*(const ShotRequest&)>;

class WeaponHandler : public engine::Component {
  VELMAR_COMPONENT(WeaponHandler)
 public:
  bool autoWield = true;     // a weapon received while none is held is taken in hand
  float switchDelay = 0.0f;  // s before a newly wielded weapon may fire
  float zoomTime = 0.0f;     // s the view takes to narrow or widen for a zoom; 0 is at once
  // Degrees per second the view sinks back toward the aim point after the recoil of a burst
  // (never below where the player aimed); 0 keeps the kick.
  float recoilRecovery = 0.0f;
  float recoilRecoveryDelay = 0.12f;  // s after the last shot before it starts
  static void DeclareFields(engine::Fields<WeaponHandler>& f);

  // Run-time hooks, set by the game.
  ProjectileSpawner projectileSpawner;
  // Given to every throwable's fuse and explosion: decides what each body reached takes.
  ExplosionHandler explosionHandler;

  // Switches to the weapon named `name` (its item's display name). Refused (false) when the
  // player is dead, no such weapon exists or the inventory does not hold it. Selecting the
  // weapon already in hand is accepted and changes nothing. Stops reload and zoom.
  bool SelectWeapon(std::string_view name);
  // Puts the weapon in hand away.
  void Unwield();
  Weapon* CurrentWeapon() const { return _current; }
  // Empty with no weapon in hand.
  const std::string& CurrentWeaponName() const;
  Weapon* FindWeapon(std::string_view name) const;
  Weapon* FindWeapon(const ItemType* type) const;
  const std::vector<Weapon*>& weapons() const { return _weapons; }

  // One trigger pull now, as the Attack button does once the fire rate allows: true when
  // a shot (or throw) left. A dry pull consumes the fire interval too.
  bool TryFire();
  // Starts a reload of the weapon in hand (the reload activity); false when it cannot.
  bool StartReload();
  int LoadedRounds() const;
  int SpareRounds() const;
  // Time (engine::Time::time) from which the next pull is allowed.
  double nextFireTime() const { return _nextFire; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  // The inventory tells the handler what it received.
  void OnItemAdded(const ItemType& type);

 private:
  void Wield(Weapon* w);
  bool CanReload() const;
  void FinishReload();
  void FireProjectiles(Weapon& w);
  void Throw(Weapon& w);
  void ApplyZoomView(bool zoomed);
  glm::vec3 EyePosition() const;
  glm::quat AimRotation() const;
  std::vector<Weapon*> _weapons;
  Weapon* _current = nullptr;
  PlayerEventHub* _hub = nullptr;
  Inventory* _inventory = nullptr;
  FPController* _controller = nullptr;
  double _nextFire = 0.0;
  bool _wasHeld = false;
  float _baseFieldOfView = 0.0f;                          // before the zoom narrowed it
  float _fovFrom = 0.0f, _fovTo = 0.0f, _fovAge = -1.0f;  // the view's change under way; age < 0: none
  void StepFieldOfView();
  void RecoverRecoil();
  float _recoilDebt = 0.0f;  // degrees of kick not yet recovered
  double _lastShotTime = -1.0;
  std::vector<int> _hooks;  // callback ids on the hub's activities
};

}  // namespace platform::fps
