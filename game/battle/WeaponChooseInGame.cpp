/*
 * Shows the weapons during a battle in two grids, usable and not usable, and lets the player equip
 * or buy one. UpdateWeaponListInfos sorts the weapons of WeaponManager into the grids and gives
 * each to a reused entry. A click on an entry selects the weapon through WeaponHandleControl, or
 * goes back to the list's static instance to buy it. Entries show the state of the last
 * UpdateWeaponListInfos, so it has to run again after a purchase or a change in the grenade stock.
 */
#include "game/battle/WeaponChooseInGame.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "game/battle/HudTexts.h"
#include "game/battle/WeaponHandleControl.h"
#include "game/core/ArchiveData.h"
#include "game/core/AudioManager.h"
#include "game/core/GameUtility.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIWidgets.h"
#include "game/weapons/WeaponManager.h"

using namespace engine;

WeaponChooseInGame* WeaponChooseInGame::instance = nullptr;

namespace {
// Grenades count by stock, not by ownership: with none left they move to the other grid.
bool IsUsable(const WeaponItem& w) {
  if (w.isGrenade) return ArchiveData::GetInstance().GetGrenadeNum() >= 1;
  return w.owned;
}
}  // namespace

void WeaponChooseInGame::Awake() {
  instance = this;
  _ownedWeaponContent = gameObject()->FindDeepChild("GridLayOutGroup");
  _unownedWeaponContent = gameObject()->FindDeepChild("GridLayOutGroup_Unowned");
  // The label is a plain char pointer, so one side of each comparison is made a string_view;
  // otherwise addresses would be compared instead of text.
  for (const char* label : {"Text_Title", "Text_Owned", "Text_ForSale"})
    if (GameObject* g = gameObject()->FindDeepChild(label))
      if (auto* t = g->GetComponent<Text>())
        t->text = HudTexts::Get(label == std::string_view("Text_Title")   ? "weapons"
                                : label == std::string_view("Text_Owned") ? "owned"
                                                                          : "forSale");
  if (GameObject* g = gameObject()->FindDeepChild("Button_Close"))
    EventTriggerListener::OnClickAddListener(
        g->GetComponent<Button>(), [this] { Close(); }, true);
}

// Leaves the pointer alone if another list has taken it over.
void WeaponChooseInGame::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void WeaponChooseInGame::OnPointerClick(PointerEventData& e) {
  // Only a touch on the dimmed background itself closes the list.
  if (e.rawPointerPress && e.rawPointerPress->name() == name()) Close();
}

void WeaponChooseInGame::Close() { gameObject()->SetActive(false); }

// Rebuilds both groups from scratch but keeps the entry objects, so it can be called as often as
// needed.
void WeaponChooseInGame::UpdateWeaponListInfos() {
  _weaponList = WeaponManager::Instance ? WeaponManager::Instance->weapons : WeaponList{};
  _weaponItemPrefab = ResourceManager::GetInstance().GetWeaponChooseItem();
  _ownedWeaponItemList.clear();
  _unOwnedWeaponItemList.clear();
  for (const auto& w : _weaponList)
    if (w) (IsUsable(*w) ? _ownedWeaponItemList : _unOwnedWeaponItemList).push_back(w);
  // The most expensive weapons come first; the stable sort keeps equal prices in the manager's
  // order.
  std::stable_sort(_unOwnedWeaponItemList.begin(), _unOwnedWeaponItemList.end(),
                   [](const auto& a, const auto& b) { return a->price > b->price; });
  // Entries are created once, on the first call that finds a template and a grid, one for each
  // place in the weapon list. They all start in the owned grid, and place() moves them where they
  // belong.
  if (_inGameWeaponItemList.empty() && _weaponItemPrefab && _ownedWeaponContent) {
    for (std::size_t i = 0; i < _weaponList.size(); ++i) {
      GameObject* g = Instantiate(*_weaponItemPrefab, _ownedWeaponContent->transform());
      g->transform()->SetLocalScale(glm::vec3(1.0f));
      if (auto* item = g->GetComponent<WeaponChooseItemInGame>()) _inGameWeaponItemList.push_back(item);
    }
  }
  if (_inGameWeaponItemList.empty()) {
    Log::Error("the weapon list has no entries (template Game/WeaponChooseItemInGame)");
    return;
  }
  // The index runs on across both groups. With 10 entries and 4 usable weapons, entries 0 to 3 go
  // to the owned grid and 4 to 9 to the other.
  std::size_t next = 0;
  auto place = [&](const WeaponList& group, GameObject* grid) {
    for (const auto& w : group) {
      if (next >= _inGameWeaponItemList.size() || !grid) return;
      WeaponChooseItemInGame* entry = _inGameWeaponItemList[next++];
      entry->gameObject()->SetActive(true);
      entry->transform()->SetParent(grid->transform(), false);
      // An entry may stay in the same grid between refreshes, so it is moved to the end each time
      // to make the display follow the order of the group.
      entry->transform()->SetAsLastSibling();
      entry->InitInfo(w);
    }
  };
  place(_ownedWeaponItemList, _ownedWeaponContent);
  place(_unOwnedWeaponItemList, _unownedWeaponContent);
  // Entries beyond the weapons placed would still show old content, so they are hidden.
  for (; next < _inGameWeaponItemList.size(); ++next) _inGameWeaponItemList[next]->gameObject()->SetActive(false);
}

// Returns true only when the coins were taken and the weapon handed over. Grenades and weapons
// already owned are refused without a message; too few coins bring up a tip and change nothing.
bool WeaponChooseInGame::BuyWeapon(const std::shared_ptr<WeaponItem>& item) {
  WeaponManager* wm = WeaponManager::Instance;
  WeaponHandleControl* control = WeaponHandleControl::Instance;
  if (!item || !wm || !control || item->isGrenade || item->owned) return false;
  ArchiveData& archive = ArchiveData::GetInstance();
  if (archive.GetPlayerMoney() < item->price) {
    GameUtility::CreateDoMoveTips(HudTexts::Get("notEnoughCoins"));
    return false;
  }
  archive.UseMoney(item->price, true);
  // Ownership is set before Save2File so that the save can include it.
  item->owned = true;
  wm->Save2File(true);
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Sound_GetCoin);
  control->UpdateWeaponItemState(*item);
  control->SetWeaponByName(item->WeaponName());
  control->TopUpBoughtWeapon(*item);
  // Only guns are remembered as the last used weapon, the same rule as in OnClick.
  if (item->isGun) archive.SetPlayerLastUsedWeaponName(item->WeaponName());
  GameUtility::CreateDoMoveTips(HudTexts::Get("bought"));
  return true;
}

void WeaponChooseItemInGame::DeclareFields(Fields<WeaponChooseItemInGame>& f) {
  f("_unOwnedColor", &WeaponChooseItemInGame::_unOwnedColor);
}

// Children that are missing leave null members, which InitInfo tests. Button_Buy serves for both
// equipping and buying; OnClick decides which.
void WeaponChooseItemInGame::Awake() {
  auto find = [this](const char* n) { return gameObject()->FindDeepChild(n); };
  if (GameObject* g = find("Image_Weapon")) _weaponIconImg = g->GetComponent<Image>();
  if (GameObject* g = find("Text_WeaponName")) _weaponNameTxt = g->GetComponent<Text>();
  if (GameObject* g = find("Button_Buy")) _equipBtn = g->GetComponent<Button>();
  _buyTipsAndPriceImg = find("Image_CostMoney");
  if (GameObject* g = find("Text_Price")) _priceTxt = g->GetComponent<Text>();
  EventTriggerListener::OnClickAddListener(
      _equipBtn, [this] { OnClick(); }, true);
}

// A null item leaves the look unchanged and makes the entry ignore clicks.
void WeaponChooseItemInGame::InitInfo(const std::shared_ptr<WeaponItem>& item) {
  _currentItem = item;
  if (!item) return;
  _isOwnedWeapon = item->isGrenade ? ArchiveData::GetInstance().GetGrenadeNum() > 0 : item->owned;
  // A weapon on trial is treated as owned by this entry, so a click equips it instead of buying
  // it. The item's own flag stays false.
  if (WeaponManager::Instance && item->WeaponName() == WeaponManager::Instance->TryWeaponName()) _isOwnedWeapon = true;
  const Color tint = _isOwnedWeapon ? Color::White() : _unOwnedColor;
  if (_weaponIconImg) {
    _weaponIconImg->sprite = item->whiteGunSprite.empty() ? nullptr : Resources::Load<Sprite>(item->whiteGunSprite);
    _weaponIconImg->color = tint;
  }
  if (_weaponNameTxt) {
    _weaponNameTxt->text = item->WeaponName();
    _weaponNameTxt->color = tint;
    if (auto* shadow = _weaponNameTxt->GetComponent<Shadow>()) shadow->effectColor.a = _isOwnedWeapon ? 0.75f : 0.3f;
  }
  // A weapon for sale shows its price; the grenade is restocked in the shop.
  const bool forSale = !_isOwnedWeapon && !item->isGrenade;
  if (_buyTipsAndPriceImg) _buyTipsAndPriceImg->SetActive(forSale);
  if (_priceTxt) _priceTxt->text = fmt::format("{}", item->price);
}

void WeaponChooseItemInGame::OnClick() {
  if (!_currentItem) return;
  WeaponHandleControl* control = WeaponHandleControl::Instance;
  if (!_isOwnedWeapon) {
    // The list closes only after a purchase. With too few coins, or for a grenade that is out of
    // stock, it stays open for another choice.
    if (WeaponChooseInGame::instance && WeaponChooseInGame::instance->BuyWeapon(_currentItem))
      WeaponChooseInGame::instance->Close();
    return;
  }
  if (control) control->SetWeaponByName(_currentItem->WeaponName());
  // Tests the item's own flag, not the entry's, so a weapon on trial can be equipped without being
  // recorded as the last used one.
  if (_currentItem->owned && _currentItem->isGun)
    ArchiveData::GetInstance().SetPlayerLastUsedWeaponName(_currentItem->WeaponName());
  if (WeaponChooseInGame::instance) WeaponChooseInGame::instance->Close();
}
