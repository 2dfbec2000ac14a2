/*
 * Holds a scene's weapon records and carries the player's ownership between them and the key-value
 * store. Awake loads the catalogue, Start runs InitWeapon, which copies the stored string into the
 * owned flags, and Save2File writes the flags back, as OnDisable does. List position links a
 * record to its character, so both functions that store the string refuse when CanStore finds the
 * indices out of step.
 */
#include "game/weapons/WeaponManager.h"

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"

using engine::KeyValueStore;
namespace Log = engine::Log;

WeaponManager* WeaponManager::Instance = nullptr;

void WeaponManager::DeclareFields(engine::Fields<WeaponManager>& f) {
  f("localFirstWeapon", &WeaponManager::localFirstWeapon)("grenadeName", &WeaponManager::grenadeName)(
      "isClearWeaponTest", &WeaponManager::isClearWeaponTest);
}

void WeaponManager::Awake() {
  Instance = this;
  weapons = WeaponCatalogue::Load();
  Log::Info("weapon catalogue: {} records", weapons.size());
  for (auto& problem : WeaponCatalogue::Problems(weapons)) Log::Error("weapon catalogue: {}", problem);
}

void WeaponManager::Start() { InitWeapon(); }

void WeaponManager::OnDisable() {
  // Before the first start the flags do not yet say what the player owns; storing them then
  // would overwrite the player's purchases.
  if (_ownershipRestored) Save2File(false);
}

void WeaponManager::OnDestroy() {
  // Another holder may already have put itself here in its Awake; clearing without the check would
  // drop it.
  if (Instance == this) Instance = nullptr;
}

bool WeaponManager::IsOwnedIn(std::string_view stored, std::size_t position) {
  // With "1101", position 2 is not owned, and position 4 lies past the end, so it is not owned
  // either. Records appended after the string was stored therefore start unowned.
  return position < stored.size() && stored[position] != '0';
}

bool WeaponManager::StarterKitGiven() { return KeyValueStore::Default().GetInt(kAddGrenadeKey, 0) == 1; }

void WeaponManager::InitWeapon() {
  signInRewardWeaponList.clear();
  if (isClearWeaponTest) ClearWeapon();
  KeyValueStore& store = KeyValueStore::Default();
  if (store.GetString(kWeaponKey, "").empty()) {
    InitWeaponSavedString();
    Save2File(false);
    if (CanStore()) store.SetInt(kAddGrenadeKey, 1);
  }
  // Read again because the branch above may just have written it: with five records a new player
  // gets "11100".
  const std::string stored = store.GetString(kWeaponKey, "");
  for (std::size_t i = 0; i < weapons.size(); ++i) {
    weapons[i]->owned = IsOwnedIn(stored, i);
    if (weapons[i]->isCanSignInReward) signInRewardWeaponList.push_back(weapons[i]);
  }
  _ownershipRestored = true;
}

std::string WeaponManager::WeaponString() const {
  std::string s(kStarterCount, '1');
  for (std::size_t i = kStarterCount; i < weapons.size(); ++i) s += weapons[i]->owned ? '1' : '0';
  return s;
}

// An empty catalogue is refused because its WeaponString is "111", which would overwrite a longer
// stored string and the purchases in it.
bool WeaponManager::CanStore() const { return !weapons.empty() && WeaponCatalogue::IndicesMatchPositions(weapons); }

void WeaponManager::Save2File(bool isUpload) {
  if (!CanStore()) {
    Log::Error("weapon ownership not stored: the catalogue ({} records) does not line up with positions 0 ... N-1",
               weapons.size());
    return;
  }
  KeyValueStore::Default().SetString(kWeaponKey, WeaponString());
  if (!isUpload) return;
  EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnUploadPlayerRecord);
}

void WeaponManager::InitWeaponSavedString() {
  for (std::size_t i = kStarterCount; i < weapons.size(); ++i) weapons[i]->owned = false;
}

void WeaponManager::ClearWeapon() {
  if (!CanStore()) {
    Log::Error("weapon ownership not reset: the catalogue does not line up with positions 0 ... N-1");
    return;
  }
  std::string s(kStarterCount, '1');
  // The sizes are unsigned, so without this test a catalogue of two records would wrap the
  // subtraction to a huge count.
  if (weapons.size() > static_cast<std::size_t>(kStarterCount)) s.append(weapons.size() - kStarterCount, '0');
  KeyValueStore::Default().SetString(kWeaponKey, s);
}

void RegisterWeaponComponents() {
  WeaponCatalogue::RegisterLoader();
  engine::ComponentRegistry::Get().Register<WeaponManager>();
}
