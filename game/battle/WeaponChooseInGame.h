#pragma once
// The in-mission weapon list: the weapons the player may take up now, and the others, which can
// be bought with coins on the spot (the weapon is then owned for good and taken in hand).
#include <memory>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Reflection.h"
#include "engine/ui/EventSystem.h"
#include "game/weapons/WeaponCatalogue.h"

namespace engine {
class Text;
class Image;
class Button;
class Template;
}  // namespace engine

class WeaponChooseItemInGame;

class WeaponChooseInGame : public engine::Component, public engine::IPointerClickHandler {
  VELMAR_COMPONENT(WeaponChooseInGame)
 public:
  static WeaponChooseInGame* instance;
  static void DeclareFields(engine::Fields<WeaponChooseInGame>&) {}

  // Sorts the catalogue into the two grids; entries are made on the first opening and reused.
  void UpdateWeaponListInfos();
  void Close();
  // A weapon the player does not have, bought now: coins down, ownership stored, in hand.
  bool BuyWeapon(const std::shared_ptr<WeaponItem>& item);
  const std::vector<WeaponChooseItemInGame*>& Entries() const { return _inGameWeaponItemList; }

  void Awake() override;
  void OnDestroy() override;
  void OnPointerClick(engine::PointerEventData& e) override;

 private:
  engine::GameObject* _ownedWeaponContent = nullptr;
  engine::GameObject* _unownedWeaponContent = nullptr;
  std::shared_ptr<engine::Template> _weaponItemPrefab;
  WeaponList _weaponList;
  std::vector<WeaponChooseItemInGame*> _inGameWeaponItemList;
  WeaponList _ownedWeaponItemList, _unOwnedWeaponItemList;
};

class WeaponChooseItemInGame : public engine::Component {
  VELMAR_COMPONENT(WeaponChooseItemInGame)
 public:
  engine::Color _unOwnedColor{0.45f, 0.5f, 0.55f, 1.0f};  // tint of a weapon the player cannot take up
  static void DeclareFields(engine::Fields<WeaponChooseItemInGame>& f);

  void InitInfo(const std::shared_ptr<WeaponItem>& item);
  void OnClick();
  bool IsUsable() const { return _isOwnedWeapon; }
  const std::shared_ptr<WeaponItem>& Item() const { return _currentItem; }

  void Awake() override;

 private:
  engine::Image* _weaponIconImg = nullptr;
  engine::Text* _weaponNameTxt = nullptr;
  engine::Button* _equipBtn = nullptr;
  engine::GameObject* _buyTipsAndPriceImg = nullptr;
  engine::Text* _priceTxt = nullptr;
  bool _isOwnedWeapon = false;
  std::shared_ptr<WeaponItem> _currentItem;
};
