#pragma once
// One weapon record of the catalogue. Records are authored content: one file per weapon,
// "Data/<Name>.weapon.json", whose keys are the field names below (a missing key keeps its
// default, an unknown key or a value of the wrong kind is a build fault naming file and place).
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Resources.h"
#include "game/weapons/WeaponType.h"

// The first-person package's inventory item type, as a record names it; the package keeps one
// per weapon and finds it by DisplayName.
struct WeaponItemType {
  std::string DisplayName;  // the weapon's name throughout the game; compared exactly
  std::string Icon;         // resource path of its picture; empty: never taken for the weapon in hand
};

// The package's ammunition unit type; topping a weapon up gives units of it.
struct WeaponUnitType {
  std::string DisplayName;
};

class WeaponItem : public engine::Asset {
 public:
  // Catalogue position: the records of a catalogue carry exactly 0 ... N-1, each once.
  int weaponIndex = 0;
  int weaponInShopIndex = 0;  // shop list order, ascending
  // Set at run time from the stored ownership string; for the grenade the grenade count counts.
  bool owned = false;
  bool isCanTryWeapon = false;      // may be lent for one mission after a mission
  bool isCanSignInReward = false;   // one of the daily sign-in gun rewards
  int signInRewardWakes = 1;        // sign-in reward order, ascending
  int price = 100;                  // coins; for the grenade, the price of one pack
  bool isGun = true;                // sold in the shop, and remembered as the last weapon used
  bool isGrenade = false;           // the grenade record; exactly one per catalogue
  int grenadeBeSoldNum_Money = 10;  // grenades in one pack
  int bulletNum = 0;                // rounds (loaded plus spare) a weapon bought mid-mission is topped up to
  std::string whiteGunSprite;       // resource path of the white silhouette; empty: none
  WeaponType weaponType = WeaponType::Rifle;
  std::optional<WeaponItemType> type;         // missing: the record is kept but cannot be handed out
  std::optional<WeaponUnitType> _bulletType;  // for the grenade, the unit of spare grenades

  // The display name of `type`, or empty when the record has none.
  const std::string& WeaponName() const;
};

// Builds a record from its JSON; throws engine::AssetError naming `file`, the place and the fault.
std::shared_ptr<WeaponItem> ReadWeaponItem(const nlohmann::json& record, const std::string& file);
