#pragma once
// Item types (weapons and other things the player carries), ammunition unit types and the
// inventory that counts them. Types are assets: "<path>.item.json" holds
// { "displayName": "...", "icon": "Sprites/...", "maxCount": 1 } and "<path>.unit.json"
// { "displayName": "...", "maxCount": 300 }; code may also make them with std::make_shared.
// The inventory keys by the type object, so one type must be shared by all who name it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"

namespace platform::fps {

class Weapon;
class WeaponHandler;

class ItemType : public engine::Asset {
 public:
  std::string displayName;  // names the item everywhere, weapon selection included
  std::string icon;         // sprite resource path; empty when the item has none
  int maxCount = 1;         // most the inventory holds
};

class UnitType : public engine::Asset {
 public:
  std::string displayName;
  int maxCount = 999;  // most spare units the inventory holds
};

class Inventory : public engine::Component {
  VELMAR_COMPONENT(Inventory)
 public:
  // After a dry shot (the removal step found the magazine empty) the package asks for a
  // reload this many seconds later; a variant that times reloads itself turns it off.
  bool autoReloadWhenEmpty = true;
  float autoReloadDelay = 0.3f;  // s
  static void DeclareFields(engine::Fields<Inventory>& f);
  ~Inventory() override;

  // Gives `count` of the item, capped at its maxCount; 0 or less gives nothing. Returns whether
  // anything was given. Receiving a weapon's item lets the weapon handler wield it.
  bool AddItem(const std::shared_ptr<ItemType>& type, int count = 1);
  // Takes up to `count`; returns how many were taken.
  int RemoveItem(const ItemType* type, int count = 1);
  int ItemCount(const ItemType* type) const;
  // Gives spare units, capped at the type's maxCount; false when nothing was given.
  bool AddUnits(const std::shared_ptr<UnitType>& type, int count);
  int UnitCount(const UnitType* type) const;
  // Takes up to `count` spare units (a reload filling a magazine); returns how many.
  virtual int TakeUnits(const UnitType* type, int count);

  // The removal step of one trigger pull: takes `count` loaded rounds from `weapon`. False,
  // taking nothing, when the magazine holds fewer. Weapons without ammunition always pass.
  // A game's inventory extends this to time its own reloads around the removal.
  virtual bool RemoveLoadedUnits(Weapon& weapon, int count);

  // Rounds in the magazine and spare rounds of the weapon in hand; 0 with no weapon in hand.
  int LoadedRounds() const;
  int SpareRounds() const;

  struct ItemSlot {
    std::shared_ptr<ItemType> type;
    int count = 0;
  };
  struct UnitSlot {
    std::shared_ptr<UnitType> type;
    int count = 0;
  };
  const std::vector<ItemSlot>& items() const { return _items; }
  const std::vector<UnitSlot>& units() const { return _units; }

 private:
  WeaponHandler* Handler() const;
  std::vector<ItemSlot> _items;
  std::vector<UnitSlot> _units;
};

}  // namespace platform::fps
