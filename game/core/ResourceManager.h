#pragma once
// The one place that knows where the game's resources live. Callers ask for what they need and
// never spell a path; a resource that does not exist (yet) comes back empty.
#include <memory>
#include <string>
#include <vector>

#include "game/core/SoundCatalogue.h"
#include "game/core/TipsMessage.h"
#include "game/core/WeaponMessage.h"
#include "game/core/UIType.h"

namespace engine {
class Sprite;
class Template;
class AudioClipAsset;
class TextAsset;
}  // namespace engine

class ResourceManager {
 public:
  static ResourceManager& GetInstance();

  // Paths, for the loaders below and for tests.
  static std::string HeadSpritePath(int headindex);
  static std::string HitEffectPath(HitEffect e);
  static std::string LeaderBoardRankPath(int rank);
  static std::string PickUpWeaponPath(const std::string& itemName);
  static std::string UIWeaponItemPath(const std::string& itemName);
  static std::string CountryImagePath(const std::string& countryCode);

  // Bullet-hit effect templates, loaded once and cached.
  std::shared_ptr<engine::Template> BloodEffect();
  std::shared_ptr<engine::Template> WoodEffect();
  std::shared_ptr<engine::Template> IronEffect();
  std::shared_ptr<engine::Template> GroundEffect();

  std::shared_ptr<engine::Template> GetC4Explosion();
  std::shared_ptr<engine::Template> GetC4DefuseExplosion();
  std::vector<std::shared_ptr<engine::AudioClipAsset>> GetAllAudioClip();
  std::shared_ptr<engine::Template> Get3DModelCamera();
  std::vector<std::shared_ptr<engine::Template>> GetEnemyObjects();
  std::shared_ptr<engine::Template> GetMapLevelToggle();
  std::shared_ptr<engine::Template> GetWeaponChooseItem();
  std::shared_ptr<engine::Template> GetPickUpWeaponItem(const std::string& itemName);
  std::shared_ptr<engine::Template> GetTips();
  std::shared_ptr<engine::Template> GetUIWeaponItem(const std::string& itemName);
  std::shared_ptr<engine::Template> GetUIWindowPanelPrefab();
  std::shared_ptr<engine::Template> GetWindowPrefab(UIType type);
  // Pictures. The enum-named ones take the member name ("Sniper", "Coin", "HeadShot").
  std::vector<std::shared_ptr<engine::Sprite>> GetHeadSprites();  // sorted by name: 10 before 2
  std::shared_ptr<engine::Sprite> GetHeadSprite(int headindex);
  std::shared_ptr<engine::Sprite> GetGrayBtnSprite();
  std::shared_ptr<engine::Sprite> GetShopTypeSprite(std::string_view weaponTypeName);
  std::shared_ptr<engine::Sprite> GetSignInRewardIcon(std::string_view giftTypeName);
  std::shared_ptr<engine::Sprite> GetLeaderBoardRankIMg(int rank);
  std::shared_ptr<engine::Sprite> GetLeaderBoardTitleImg(std::string_view leaderBoardTypeName);
  std::shared_ptr<engine::Sprite> GetPlayerCountryImg(const std::string& countryCode);
  // Names of every flag under "CountryCodeIcon/", built once.
  const std::vector<std::string>& GetCountryCodeList();

  // Fill GameConst from the two text assets. A malformed asset is a build fault: these throw
  // engine::AssetError naming the file, the place and the fault.
  void LoadTipesMessage();
  void LoadWeaponMessageThings();
  // The records of the two assets' text; `file` names it in the AssetError.
  static std::vector<TipsMessage> ParseTips(const std::string& text, const std::string& file);
  static std::vector<WeaponMessage> ParseWeaponMessages(const std::string& text, const std::string& file);

 private:
  std::shared_ptr<engine::Template> CachedEffect(std::shared_ptr<engine::Template>& slot, HitEffect e);
  std::shared_ptr<engine::Template> _bloodEffect, _woodEffect, _ironEffect, _groundEffect;
  std::vector<std::string> _countryCodeList;
};
