/*
 * Counts the items and spare ammunition a player carries, in two lists searched by the identity of
 * the type object. A slot appears when a type is first given and stays, at zero, once emptied.
 * Rounds in a magazine belong to the weapon, so firing lowers the weapon's count while TakeUnits
 * lowers the spare count here. The weapon handler on the same object is told of new items and
 * answers for the weapon in hand.
 */
#include "platform/fps/Inventory.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "platform/fps/Weapon.h"
#include "platform/fps/WeaponHandler.h"

namespace platform::fps {

Inventory::~Inventory() = default;

void Inventory::DeclareFields(engine::Fields<Inventory>& f) {
  f("autoReloadWhenEmpty", &Inventory::autoReloadWhenEmpty)("autoReloadDelay", &Inventory::autoReloadDelay);
}

// Looked up on each call, so a handler added later is found and no stored pointer can go stale.
WeaponHandler* Inventory::Handler() const { return GetComponent<WeaponHandler>(); }

bool Inventory::AddItem(const std::shared_ptr<ItemType>& type, int count) {
  if (!type || count <= 0) return false;
  auto it = std::find_if(_items.begin(), _items.end(), [&](const ItemSlot& s) { return s.type == type; });
  if (it == _items.end()) {
    _items.push_back({type, 0});
    it = _items.end() - 1;
  }
  int room = std::max(0, type->maxCount - it->count);
  int given = std::min(room, count);
  // A full slot returns before the handler is told, so it hears only of items really added.
  if (given <= 0) return false;
  it->count += given;
  if (WeaponHandler* h = Handler()) h->OnItemAdded(*type);
  return true;
}

int Inventory::RemoveItem(const ItemType* type, int count) {
  auto it = std::find_if(_items.begin(), _items.end(), [&](const ItemSlot& s) { return s.type.get() == type; });
  if (it == _items.end() || count <= 0) return 0;
  int taken = std::min(count, it->count);
  it->count -= taken;
  return taken;
}

int Inventory::ItemCount(const ItemType* type) const {
  for (auto& s : _items)
    if (s.type.get() == type) return s.count;
  return 0;
}

bool Inventory::AddUnits(const std::shared_ptr<UnitType>& type, int count) {
  if (!type || count <= 0) return false;
  auto it = std::find_if(_units.begin(), _units.end(), [&](const UnitSlot& s) { return s.type == type; });
  if (it == _units.end()) {
    _units.push_back({type, 0});
    it = _units.end() - 1;
  }
  // With a maximum of 300 and 290 held, a gift of 50 adds 10. The max with 0 keeps a slot already
  // over its maximum from giving a negative amount.
  int given = std::min(std::max(0, type->maxCount - it->count), count);
  if (given <= 0) return false;
  it->count += given;
  return true;
}

int Inventory::UnitCount(const UnitType* type) const {
  for (auto& s : _units)
    if (s.type.get() == type) return s.count;
  return 0;
}

int Inventory::TakeUnits(const UnitType* type, int count) {
  for (auto& s : _units)
    if (s.type.get() == type) {
      // A negative count takes nothing.
      int taken = std::clamp(count, 0, s.count);
      s.count -= taken;
      return taken;
    }
  return 0;
}

bool Inventory::RemoveLoadedUnits(Weapon& weapon, int count) {
  if (!weapon.UsesAmmo()) return true;
  // All or nothing, unlike TakeUnits: asking 3 of a magazine with 2 leaves the 2 in place.
  if (weapon.loadedRounds < count) return false;
  weapon.loadedRounds -= count;
  return true;
}

int Inventory::LoadedRounds() const {
  WeaponHandler* h = Handler();
  return h ? h->LoadedRounds() : 0;
}

int Inventory::SpareRounds() const {
  WeaponHandler* h = Handler();
  return h ? h->SpareRounds() : 0;
}

}  // namespace platform::fps
