/*
 * Turns catalogue records and the stored player data into requests on the first-person package's
 * weapon handler and inventory, both found through the object named "Player". Start runs
 * InitWeapon, which takes the list, hooks zoom and grenade blasts and then gives out the weapons;
 * later purchases, grenade throws and weapon switches work on that same list. Rounds and the
 * weapon in hand are asked of the handler at each call, while the number of grenades lives in the
 * player record. Without a handler, giving and selecting return false and the round counts are
 * zero.
 */
#include "game/battle/WeaponHandleControl.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/GameManager.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/weapons/WeaponManager.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/FPController.h"
#include "platform/fps/Inventory.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/fps/WeaponHandler.h"

using namespace engine;
namespace fps = platform::fps;

WeaponHandleControl* WeaponHandleControl::Instance = nullptr;

namespace {
// GetCurrentWeaponName returns a reference, so its empty answer needs a string that outlives the
// call.
const std::string kNoName;
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
}  // namespace

void WeaponHandleControl::Awake() { Instance = this; }

void WeaponHandleControl::OnDestroy() {
  // The callbacks are kept by the hub, so they are taken off by the ids HookZoom saved.
  if (fps::PlayerEventHub* hub = m_Player.Get())
    for (int id : _zoomHooks) hub->zoom.RemoveCallback(id);
  _zoomHooks.clear();
  // Cleared only while it still points here, so an instance whose Awake has already taken over is
  // kept.
  if (Instance == this) Instance = nullptr;
}

void WeaponHandleControl::Start() { InitWeapon(); }

fps::WeaponHandler* WeaponHandleControl::VpWeaponHandle() {
  // A failed search is not remembered: each call looks again until the player's handler is found.
  if (!_vpWeaponHandle) {
    if (GameObject* p = GameObject::Find("Player"))
      _vpWeaponHandle = p->GetComponentInChildren<fps::WeaponHandler>(true);
  }
  return _vpWeaponHandle.Get();
}

// The hub is looked up on the handler's own object. The first successful lookup also hooks the
// zoom, so whichever caller comes first, even IsPlayerDead, sets up the scope events.
fps::PlayerEventHub* WeaponHandleControl::PlayerEvents() {
  if (!m_Player) {
    fps::WeaponHandler* wh = VpWeaponHandle();
    if (!wh) return nullptr;
    m_Player = wh->GetComponent<fps::PlayerEventHub>();
    HookZoom();
  }
  return m_Player.Get();
}

void WeaponHandleControl::HookZoom() {
  fps::PlayerEventHub* hub = m_Player.Get();
  // Saved ids mean the hooks are already in place; adding them twice would send each zoom event
  // twice.
  if (!hub || !_zoomHooks.empty()) return;
  _zoomHooks.push_back(
      hub->zoom.AddStartCallback([] { Bus().TriggerEvent(EventStringEnum::OnAWMZoomSelected, true); }));
  _zoomHooks.push_back(
      hub->zoom.AddStopCallback([] { Bus().TriggerEvent(EventStringEnum::OnAWMZoomSelected, false); }));
}

// Replaces the package's explosion handler with the game's rules. A bot receives the blast's
// forward direction through its own grenade damage method and nothing further is done; the player
// is recognised by carrying both a damage receiver and an event hub, and loses a flat 7 health
// whatever the distance. The handler captures nothing, so it does not depend on this component's
// lifetime.
void WeaponHandleControl::HookGrenadeBlast() {
  fps::WeaponHandler* wh = VpWeaponHandle();
  if (!wh) return;
  wh->explosionHandler = [](fps::Explosion& explosion, const fps::ExplosionHit& hit) {
    if (!hit.body) return;
    if (auto* ai = hit.body->GetComponent<AIPlayer>()) {
      ai->ApplyDamageGrenade(explosion.transform()->forward());
      return;
    }
    if (hit.body->GetComponent<fps::DamageReceiver>() && hit.body->GetComponent<fps::PlayerEventHub>()) {
      if (auto* fp = hit.body->GetComponent<fps::FPController>()) fp->Shake(0.3f);
      if (GameManager::Instance) GameManager::Instance->DamagePlayerHealth(7.0f);
    }
  };
}

// A missing hub counts as alive. The const_cast is there because PlayerEvents fills its cached
// references on first use.
bool WeaponHandleControl::IsPlayerDead() const {
  auto* self = const_cast<WeaponHandleControl*>(this);
  fps::PlayerEventHub* hub = self->PlayerEvents();
  return hub && hub->IsDead();
}

// The package's weapon is matched by the type's DisplayName, not by WeaponName(), and its itemType
// is what the inventory receives. A record without a type, or a name with no weapon object on the
// player, gives nothing.
bool WeaponHandleControl::GiveItem(const WeaponItem& record, int count) {
  fps::WeaponHandler* wh = VpWeaponHandle();
  if (!wh || !record.type) return false;
  fps::Weapon* w = wh->FindWeapon(record.type->DisplayName);
  if (!w || !w->itemType) {
    Log::Error("the player has no weapon object for '{}'", record.type->DisplayName);
    return false;
  }
  auto* inv = wh->GetComponent<fps::Inventory>();
  return inv && inv->AddItem(w->itemType, count);
}

void WeaponHandleControl::InitWeapon() {
  WeaponManager* wm = WeaponManager::Instance;
  if (!wm) {
    Log::Error("no WeaponManager in this scene: the player is not armed");
    return;
  }
  // The catalogue holder may start after us; its flags must say what the player owns first.
  if (!wm->OwnershipRestored()) wm->InitWeapon();
  // The entries are shared pointers, so the copied list still refers to the manager's own records
  // and sees later changes to their owned flags.
  weaponItemList = wm->weapons;
  // Called for its side effect: the zoom is hooked before any weapon is given.
  PlayerEvents();
  HookGrenadeBlast();
  ArchiveData& archive = ArchiveData::GetInstance();

  // Copied before the stored name is cleared below. Both an empty string and the text "null" mean
  // that no trial was chosen.
  const std::string tryName = archive.GetPlayerTryWeaponName();
  wm->SetTryWeaponName(tryName);
  if (!tryName.empty() && tryName != "null") {
    archive.SetPlayerTryWeaponName("");  // a trial lasts one mission
    if (WeaponItem* w = GetWeaponItemByName(tryName)) GiveItem(*w, 1);
  }
  const std::string lastUsed = archive.GetPlayerLastUsedWeaponName();
  // A last used grenade counts only with at least one in store: "Grenade" with a count of 0 gives
  // nothing here, and the first weapon below is still requested.
  if ((!lastUsed.empty() && lastUsed != "Grenade") || (lastUsed == "Grenade" && archive.GetGrenadeNum() >= 1))
    if (WeaponItem* w = GetWeaponItemByName(lastUsed)) GiveItem(*w, 1);
  if (WeaponItem* w = GetWeaponItemByName(wm->LocalFirstWeapon())) GiveItem(*w, 1);

  for (const auto& record : weaponItemList) {
    if (!record) continue;
    if (!record->type) {
      Log::Error("Add {0} weapon Type", record->name);
      continue;
    }
    // The amount of grenades comes from the stored count, not from the owned flag, so they skip
    // the general request below.
    if (record->isGrenade) {
      DealGrenadeState();
      continue;
    }
    Log::Info("{}     {}", record->WeaponName(), record->owned);
    GiveItem(*record, record->owned ? 1 : 0);
  }
}

void WeaponHandleControl::DealGrenadeState() {
  WeaponManager* wm = WeaponManager::Instance;
  if (!grenadeWeaponItem && wm)
    for (const auto& r : weaponItemList)
      if (r && r->WeaponName() == wm->GrenadeName()) grenadeWeaponItem = r;
  if (!grenadeWeaponItem) return;
  const int n = ArchiveData::GetInstance().GetGrenadeNum();
  int a = n;
  // The first grenade is the item itself, so only the rest go in as units: on the first call a
  // stored count of 3 adds 2 units and 1 item, and a count of 1 adds the item alone.
  if (n > 0 && !_isAddOwned) {
    _isAddOwned = true;
    a = n - 1;
  }
  Log::Info("{}   grenade Num {}", grenadeWeaponItem->_bulletType ? grenadeWeaponItem->_bulletType->DisplayName : "",
            a);
  if (a > 0) AddWeaponUnits(*grenadeWeaponItem, a);
  GiveItem(*grenadeWeaponItem, n > 0 ? 1 : 0);
}

// The stored count is lowered first. Going from 2 to 1 ends here; going from 1 to 0 also schedules
// the switch back to another weapon.
void WeaponHandleControl::ReduceGrenadeNum() {
  ArchiveData& archive = ArchiveData::GetInstance();
  const int left = archive.GetGrenadeNum() - 1;
  archive.SetGrenadeNum(left);
  if (left > 0) return;
  // The last grenade has left the hand: the hands take the weapon held before.
  std::string back = _weaponBeforeGrenade;
  // Nothing is remembered if the grenade was not taken up through UseGrenadeWeaponItem; the
  // manager's first weapon stands in then.
  if (back.empty() && WeaponManager::Instance) back = WeaponManager::Instance->LocalFirstWeapon();
  // The name is captured by value, so the delayed switch does not depend on what
  // _weaponBeforeGrenade holds by then. If the player dies within the 0.6 s, SetWeaponByName
  // refuses.
  Invoke("BackFromGrenade", 0.6, [this, back] { SetWeaponByName(back); });
}

void WeaponHandleControl::AddWeaponUnits(const WeaponItem& targetWeapon, int addNum) {
  if (addNum <= 0 || !targetWeapon._bulletType) return;
  fps::WeaponHandler* wh = VpWeaponHandle();
  if (!wh) return;
  auto* inv = wh->GetComponent<fps::Inventory>();
  std::shared_ptr<fps::UnitType> unit;
  // The inventory wants the package's unit type, so it is found through a weapon whose ammunition
  // has the same display name; the last match is used. With no match nothing is added and the log
  // says false.
  for (fps::Weapon* w : wh->weapons())
    if (w->unitType && w->unitType->displayName == targetWeapon._bulletType->DisplayName) unit = w->unitType;
  bool ok = inv && unit && inv->AddUnits(unit, addNum);
  Log::Info("<color=green>Is add units success   {0} </color>", ok);
}

void WeaponHandleControl::UpdateWeaponItemState(const WeaponItem& wi) {
  Log::Info("UpdateWeaponItemState{}", wi.WeaponName());
  if (wi.type) GiveItem(wi, 1);
}

void WeaponHandleControl::TopUpBoughtWeapon(const WeaponItem& bought) {
  // Both counts are those of the weapon in hand, so the bought weapon must be taken up before this
  // call. With a bulletNum of 120, 30 rounds loaded and 60 spare, 30 more are added; a full weapon
  // gets none.
  const int missing = bought.bulletNum - GetWeaponItemAmmoCount() - GetCurrentWeaponItemAmmoClipCount();
  if (missing >= 1) AddWeaponUnits(bought, missing);
}

bool WeaponHandleControl::SetWeaponByName(std::string_view weaponName) {
  fps::WeaponHandler* wh = VpWeaponHandle();
  if (!wh || IsPlayerDead()) return false;
  return wh->SelectWeapon(weaponName);
}

const std::string& WeaponHandleControl::GetCurrentWeaponName() const {
  auto* self = const_cast<WeaponHandleControl*>(this);
  fps::WeaponHandler* wh = self->VpWeaponHandle();
  if (!wh || IsPlayerDead()) return kNoName;
  return wh->CurrentWeaponName();
}

// The cached record is returned while the name in hand is unchanged. Empty hands, a name not in
// the list or a record without an icon leave the cache alone, so the result may be the previous
// weapon, or null before the first one is recognised.
WeaponItem* WeaponHandleControl::GetCurrentWeaponItem() {
  fps::WeaponHandler* wh = VpWeaponHandle();
  const std::string& inHand = wh ? wh->CurrentWeaponName() : kNoName;
  if (_currentWeaponItem && !IsPlayerDead() && inHand == _currentWeaponName) return _currentWeaponItem.get();
  if (inHand.empty()) return _currentWeaponItem.get();
  if (inHand != _currentWeaponName)
    for (const auto& r : weaponItemList)
      if (r && r->WeaponName() == inHand) {
        if (r->type && !r->type->Icon.empty()) {
          _currentWeaponName = inHand;
          _currentWeaponItem = r;
        }
        break;
      }
  return _currentWeaponItem.get();
}

// Unlike the spare rounds, the loaded rounds are still reported when the player is dead.
int WeaponHandleControl::GetWeaponItemAmmoCount() const {
  auto* self = const_cast<WeaponHandleControl*>(this);
  fps::WeaponHandler* wh = self->VpWeaponHandle();
  return wh ? wh->LoadedRounds() : 0;
}

int WeaponHandleControl::GetCurrentWeaponItemAmmoClipCount() const {
  auto* self = const_cast<WeaponHandleControl*>(this);
  fps::WeaponHandler* wh = self->VpWeaponHandle();
  if (!wh || IsPlayerDead()) return 0;
  return wh->SpareRounds();
}

WeaponItem* WeaponHandleControl::GetWeaponItemByName(std::string_view name) const {
  for (const auto& r : weaponItemList)
    if (r && r->WeaponName() == name) return r.get();
  return nullptr;
}

WeaponItem* WeaponHandleControl::GrenadeWeaponItem() {
  if (!grenadeWeaponItem)
    for (const auto& r : weaponItemList)
      if (r && r->WeaponName() == "Grenade") grenadeWeaponItem = r;
  return grenadeWeaponItem.get();
}

void WeaponHandleControl::UseGrenadeWeaponItem() {
  WeaponItem* g = GrenadeWeaponItem();
  if (!g) return;
  const std::string& now = GetCurrentWeaponName();
  // The grenade itself is never remembered: pressing the button again with it in hand would
  // otherwise lose the weapon to go back to.
  if (!now.empty() && now != g->WeaponName()) _weaponBeforeGrenade = now;
  SetWeaponByName(g->WeaponName());
}

// Toggles the zoom on the hub only. The scope overlay learns of the change from the start and stop
// callbacks set in HookZoom.
void WeaponHandleControl::OnSniperZoom() {
  fps::PlayerEventHub* hub = PlayerEvents();
  if (!hub) return;
  if (hub->zoom.Active())
    hub->zoom.Stop();
  else
    hub->zoom.TryStart();
}
