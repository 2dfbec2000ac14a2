#pragma once
// The catalogue holder of a scene (the menu and every battle scene carry one): the weapon
// records in catalogue order and the player's ownership of them, kept in the player record as
// one '0'/'1' character per catalogue position under "weapon".
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Reflection.h"
#include "game/weapons/WeaponCatalogue.h"

class WeaponManager : public engine::Component {
  VELMAR_COMPONENT(WeaponManager)
 public:
  static constexpr std::string_view kWeaponKey = "weapon";
  // 1 once this device has set up a new player's starter kit (the three starter weapons and the
  // player record's starting grenade); never cleared, not part of the cloud copy.
  static constexpr std::string_view kAddGrenadeKey = "isAddGre";
  static constexpr int kStarterCount = 3;  // positions 0-2 are always owned

  static WeaponManager* Instance;  // the current scene's holder, or nullptr

  // Scene settings.
  std::string localFirstWeapon;         // weapon every mission hands out besides the owned ones
  std::string grenadeName = "Grenade";  // weapon name of the grenade record
  bool isClearWeaponTest = false;       // developer switch: every start resets to a new player

  WeaponList weapons;                 // catalogue order; callers set `owned`, never add or remove
  WeaponList signInRewardWeaponList;  // records with isCanSignInReward, catalogue order; rebuilt by InitWeapon
  std::string tryWeaponName;          // weapon lent for this mission; empty or "null": none

  static void DeclareFields(engine::Fields<WeaponManager>& f);

  const std::string& LocalFirstWeapon() const { return localFirstWeapon; }
  const std::string& GrenadeName() const { return grenadeName; }
  const std::string& TryWeaponName() const { return tryWeaponName; }
  void SetTryWeaponName(std::string name) { tryWeaponName = std::move(name); }

  // Sets every record's `owned` from the stored string (a new player gets the starter string
  // first) and rebuilds signInRewardWeaponList. Runs at start and after a cloud restore.
  void InitWeapon();
  // InitWeapon has run since this holder woke.
  bool OwnershipRestored() const { return _ownershipRestored; }
  // "111" then one character per further position: '1' owned, '0' not.
  std::string WeaponString() const;
  // Stores WeaponString() under "weapon"; with isUpload, then asks for the whole player record
  // to be uploaded ("On_Upload_Player_Record" on the bus, which the cloud save hears).
  void Save2File(bool isUpload);
  // Clears `owned` from position 3 up; the starters keep theirs.
  void InitWeaponSavedString();
  // Stores the new player's string: "111" and a '0' for every further position.
  void ClearWeapon();

  // The lenient reading of a stored string: position i is owned when the string reaches it and
  // holds anything but '0' there.
  static bool IsOwnedIn(std::string_view stored, std::size_t position);
  // True once the starter kit has been set up on this device ("isAddGre").
  static bool StarterKitGiven();

  void Awake() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // The catalogue lines up with the stored string; otherwise saving would rewrite the player's
  // ownership against the wrong records.
  bool CanStore() const;
  bool _ownershipRestored = false;  // InitWeapon has run: `owned` reflects the player, safe to store
};

// Registers the weapon components and the weapon record loader; called once at start-up.
void RegisterWeaponComponents();
