#pragma once
// The game's layer over the first-person weapon package in a mission: arms the player from the
// catalogue and the player record, keeps the grenades in hand in step with the stored count,
// tells the HUD and the scope which weapon is in hand, and decides what a grenade blast does.
// Sits on the object named "GameManager" beside the match controller.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflection.h"
#include "game/weapons/WeaponCatalogue.h"

namespace platform::fps {
class PlayerEventHub;
class WeaponHandler;
class Inventory;
}  // namespace platform::fps

class WeaponHandleControl : public engine::Component {
  VELMAR_COMPONENT(WeaponHandleControl)
 public:
  static WeaponHandleControl* Instance;
  static void DeclareFields(engine::Fields<WeaponHandleControl>&) {}

  WeaponList weaponItemList;  // the catalogue, taken at mission start

  // Arms the player; runs when the object starts.
  void InitWeapon();
  // False when the player is dead; otherwise whether the package took the switch.
  bool SetWeaponByName(std::string_view weaponName);
  // Empty when the player is dead or holds nothing.
  const std::string& GetCurrentWeaponName() const;
  // The record of the weapon in hand (the last one recognised while the hands are empty).
  WeaponItem* GetCurrentWeaponItem();
  int GetWeaponItemAmmoCount() const;             // rounds in the magazine
  int GetCurrentWeaponItemAmmoClipCount() const;  // spare rounds; 0 when dead
  WeaponItem* GetWeaponItemByName(std::string_view name) const;
  WeaponItem* GrenadeWeaponItem();
  // Takes the grenade in hand (the HUD's grenade button, with grenades left).
  void UseGrenadeWeaponItem();
  // Gives the grenades of the stored count: one loaded, the rest spare.
  void DealGrenadeState();
  // One grenade thrown: the stored count goes down by one.
  void ReduceGrenadeNum();
  void AddWeaponUnits(const WeaponItem& targetWeapon, int addNum);
  // A weapon bought during the mission.
  void UpdateWeaponItemState(const WeaponItem& wi);
  // A weapon bought during the mission is topped up to its record's bulletNum rounds.
  void TopUpBoughtWeapon(const WeaponItem& bought);
  void OnSniperZoom();

  platform::fps::PlayerEventHub* PlayerEvents();
  platform::fps::WeaponHandler* VpWeaponHandle();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // The package's add-item request for the record's weapon; false when nothing was given.
  bool GiveItem(const WeaponItem& record, int count);
  bool IsPlayerDead() const;
  void HookZoom();
  void HookGrenadeBlast();

  engine::Ref<platform::fps::WeaponHandler> _vpWeaponHandle;
  engine::Ref<platform::fps::PlayerEventHub> m_Player;
  std::vector<int> _zoomHooks;
  std::string _currentWeaponName;
  std::shared_ptr<WeaponItem> _currentWeaponItem;
  std::shared_ptr<WeaponItem> grenadeWeaponItem;
  std::string _weaponBeforeGrenade;  // taken up again when the last grenade has gone
  bool _isAddOwned = false;
};
