#pragma once
// A weapon: a child object of the player that is shown while wielded and carries the settings
// of its firing. Every weapon is named by the display name of its item type.
#include <memory>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "platform/fps/Inventory.h"

namespace platform::fps {

enum class WeaponKind {
  Firearm,  // each shot spawns `projectilesPerShot` projectiles through the shooter's spawner
  Thrown,   // each shot throws one `throwable` (a rigid body with a fuse)
};

class Weapon : public engine::Component {
  VELMAR_COMPONENT(Weapon)
 public:
  std::shared_ptr<ItemType> itemType;  // the inventory item that is this weapon
  std::shared_ptr<UnitType> unitType;  // its ammunition; none: it never needs any (a knife)
  WeaponKind kind = WeaponKind::Firearm;
  float fireRate = 8.0f;                              // shots per second
  bool automatic = true;                              // holding Attack keeps firing; otherwise one shot per press
  int magazineSize = 30;                              // rounds a reload fills
  float reloadTime = 2.0f;                            // s
  float spread = 1.0f;                                // degrees, half angle of the cone around the aim
  float zoomSpread = -1.0f;                           // degrees while zoomed; below 0 uses `spread`
  int projectilesPerShot = 1;                         // pellets of a shotgun
  float recoil = 0.5f;                                // degrees the view kicks up per shot
  float shakeStrength = 0.0f;                         // camera shake per shot
  float zoomFieldOfView = 0.0f;                       // vertical degrees while zoomed; 0 leaves the view alone
  std::shared_ptr<engine::Template> projectile;       // handed to the spawner (Firearm)
  std::shared_ptr<engine::Template> throwable;        // instantiated per throw (Thrown)
  float throwSpeed = 14.0f;                           // m/s along the view
  float throwUpSpeed = 3.0f;                          // m/s added upward
  engine::Ref<engine::GameObject> muzzle;             // where shots leave; the view's eye when unset
  bool shootFromMuzzle = false;                       // false: shots start at the eye so they meet the crosshair
  engine::Ref<engine::GameObject> muzzleFlash;        // shown for muzzleFlashTime after each shot
  float muzzleFlashTime = 0.05f;                      // s
  std::shared_ptr<engine::AudioClipAsset> fireSound;  // one-shot per shot on the weapon's AudioSource
  std::shared_ptr<engine::AudioClipAsset> reloadSound;
  std::shared_ptr<engine::AudioClipAsset> drySound;  // a pull on an empty magazine
  int loadedRounds = -1;                             // rounds in the magazine; below 0 means full when first received
  int unitsWithItem = 0;  // spare rounds that come with the weapon each time its item is received

  static void DeclareFields(engine::Fields<Weapon>& f);
  // Display name of the item type, or the object's name when it has none.
  const std::string& WeaponName() const;
  bool UsesAmmo() const { return unitType != nullptr && magazineSize > 0; }
  float SecondsPerShot() const { return fireRate > 0.0f ? 1.0f / fireRate : 0.0f; }

  void Awake() override;
  void OnDisable() override;
  // Shows the flash and plays the shot sound (the handler calls it per shot).
  void ShowShot();

 private:
  engine::AudioSource* _audio = nullptr;
};

}  // namespace platform::fps
