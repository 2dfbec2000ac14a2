/*
 * Builds resource paths from names and numbers and passes them to engine::Resources, which does
 * the loading. The path builders are plain string functions, and several loaders go through them
 * so that a path is spelled once. Four effect templates and the list of country codes stay in
 * members after first use, while the other getters ask Resources again on each call. The two text
 * assets take a longer way: ReadTextAsset fetches the text and a file name for errors,
 * ParseTextAsset turns the JSON into records, and the Load methods hand these to GameConst.
 */
#include "game/core/ResourceManager.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/AssetError.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/ui/Sprite.h"
#include "game/core/GameConst.h"

using engine::Resources;
using engine::Template;

std::string ResourceManager::HeadSpritePath(int headindex) {
  // Every index below 1 shares the one unknown picture, so 0 and -3 give the same path, while 7
  // gives "HeadSprite/HeadSprites/HeadSprite7". There is no upper limit here.
  return headindex < 1 ? "HeadSprite/UnKnown/Unknown" : "HeadSprite/HeadSprites/HeadSprite" + std::to_string(headindex);
}
// The enumerator's name is the last part of the path: Effect_Wood gives "Game/Effect/Effect_Wood".
// Changing a name in the SoundCatalogue table therefore changes which resource is loaded.
std::string ResourceManager::HitEffectPath(HitEffect e) { return "Game/Effect/" + std::string(ToString(e)); }
std::string ResourceManager::LeaderBoardRankPath(int rank) {
  // Ranks outside 1 to 3 take the nearest picture: 0 gives Rank1 and 9 gives Rank3.
  return "LeaderBoard/Rank/Rank" + std::to_string(std::clamp(rank, 1, 3));
}
std::string ResourceManager::PickUpWeaponPath(const std::string& itemName) { return "Game/PickUpWeapons/" + itemName; }
std::string ResourceManager::UIWeaponItemPath(const std::string& itemName) { return "UIWeapon/" + itemName; }
std::string ResourceManager::CountryImagePath(const std::string& countryCode) {
  return "CountryCodeIcon/" + countryCode;
}

// `slot` refers to the caller's member, so the assignment fills the cache itself. A load that
// comes back empty leaves the slot empty, and the next call tries again. The slot does not record
// its effect, so each caller must always pass the same pair.
std::shared_ptr<Template> ResourceManager::CachedEffect(std::shared_ptr<Template>& slot, HitEffect e) {
  if (!slot) slot = Resources::Load<Template>(HitEffectPath(e));
  return slot;
}
std::shared_ptr<Template> ResourceManager::BloodEffect() { return CachedEffect(_bloodEffect, HitEffect::Effect_Blood); }
std::shared_ptr<Template> ResourceManager::WoodEffect() { return CachedEffect(_woodEffect, HitEffect::Effect_Wood); }
std::shared_ptr<Template> ResourceManager::IronEffect() { return CachedEffect(_ironEffect, HitEffect::Effect_Iron); }
std::shared_ptr<Template> ResourceManager::GroundEffect() {
  return CachedEffect(_groundEffect, HitEffect::Effect_Ground);
}

std::shared_ptr<Template> ResourceManager::GetC4Explosion() { return Resources::Load<Template>("Game/C4/C4"); }
std::shared_ptr<Template> ResourceManager::GetC4DefuseExplosion() {
  return Resources::Load<Template>("Game/C4/C4_Defuse");
}
std::vector<std::shared_ptr<engine::AudioClipAsset>> ResourceManager::GetAllAudioClip() {
  return Resources::LoadAll<engine::AudioClipAsset>("Music/");
}
std::shared_ptr<Template> ResourceManager::Get3DModelCamera() {
  return Resources::Load<Template>("3DModelCalmera/3DModelCalmera");
}
std::vector<std::shared_ptr<Template>> ResourceManager::GetEnemyObjects() {
  return Resources::LoadAll<Template>("Game/Enemy/");
}
std::shared_ptr<Template> ResourceManager::GetMapLevelToggle() { return Resources::Load<Template>("Map/Toggle_Map"); }
std::shared_ptr<Template> ResourceManager::GetWeaponChooseItem() {
  return Resources::Load<Template>("Game/WeaponChooseItemInGame");
}
std::shared_ptr<Template> ResourceManager::GetPickUpWeaponItem(const std::string& itemName) {
  return Resources::Load<Template>(PickUpWeaponPath(itemName));
}
std::shared_ptr<Template> ResourceManager::GetTips() { return Resources::Load<Template>("UIInterface/Common/Tips"); }
std::shared_ptr<Template> ResourceManager::GetUIWeaponItem(const std::string& itemName) {
  return Resources::Load<Template>(UIWeaponItemPath(itemName));
}
std::shared_ptr<Template> ResourceManager::GetUIWindowPanelPrefab() {
  return Resources::Load<Template>("UIInterface/Common/UIWindowPanel");
}

// A position in the result is not a head index: with sprites 1 to 10 the order is 1, 10, 2, so the
// second entry is HeadSprite10. To fetch a picture by its index, use GetHeadSprite.
std::vector<std::shared_ptr<engine::Sprite>> ResourceManager::GetHeadSprites() {
  auto all = Resources::LoadAll<engine::Sprite>("HeadSprite/HeadSprites/");
  // Plain string order of the names, as the avatar screens expect (HeadSprite10 < HeadSprite2).
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a->name < b->name; });
  return all;
}
std::shared_ptr<engine::Sprite> ResourceManager::GetHeadSprite(int headindex) {
  return Resources::Load<engine::Sprite>(HeadSpritePath(headindex));
}
std::shared_ptr<engine::Sprite> ResourceManager::GetGrayBtnSprite() {
  return Resources::Load<engine::Sprite>("GraySprite");
}
std::shared_ptr<engine::Sprite> ResourceManager::GetShopTypeSprite(std::string_view weaponTypeName) {
  return Resources::Load<engine::Sprite>("Shop/WeaponType/" + std::string(weaponTypeName));
}
std::shared_ptr<engine::Sprite> ResourceManager::GetSignInRewardIcon(std::string_view giftTypeName) {
  return Resources::Load<engine::Sprite>("SignIn/RewardType/" + std::string(giftTypeName));
}
std::shared_ptr<engine::Sprite> ResourceManager::GetLeaderBoardRankIMg(int rank) {
  return Resources::Load<engine::Sprite>(LeaderBoardRankPath(rank));
}
std::shared_ptr<engine::Sprite> ResourceManager::GetLeaderBoardTitleImg(std::string_view leaderBoardTypeName) {
  return Resources::Load<engine::Sprite>("LeaderBoard/LeaderBoardTitleImg/" + std::string(leaderBoardTypeName));
}
// "US" loads "CountryCodeIcon/US", while "../US" and "US.png" return null before any load. An
// empty code is refused too, since it would leave only the folder prefix as the path.
std::shared_ptr<engine::Sprite> ResourceManager::GetPlayerCountryImg(const std::string& countryCode) {
  // A code from the network must stay a file name, never a path.
  if (countryCode.empty() || countryCode.find_first_of("/\\.") != std::string::npos) return nullptr;
  return Resources::Load<engine::Sprite>(CountryImagePath(countryCode));
}

std::shared_ptr<Template> ResourceManager::GetWindowPrefab(UIType type) {
  // A type without an entry in the table of UIResourceDefines gives an empty path, which becomes
  // null here instead of a load with an empty name.
  std::string path = UIResourceDefines::GetUIPrefabPath(type);
  return path.empty() ? nullptr : Resources::Load<Template>(path);
}

// The scan fills a member and returns a reference to it, so the result lives as long as the
// manager. While no flag is found the list stays empty, and the next call scans again.
const std::vector<std::string>& ResourceManager::GetCountryCodeList() {
  if (_countryCodeList.empty()) {
    const std::string prefix = "CountryCodeIcon/";
    for (const auto& f : Resources::Files()) {
      if (f.logicalPath.compare(0, prefix.size(), prefix) != 0 || f.extension != "png") continue;
      // A logical path "CountryCodeIcon/US" leaves "US", which GetPlayerCountryImg can take as it
      // is.
      std::string code = f.logicalPath.substr(prefix.size());
      // A file in a deeper folder leaves a slash in the rest, as in "old/US", and is no code.
      if (code.find('/') != std::string::npos) continue;
      // Keeps the first of several equal codes, so each appears once, in the order of
      // Resources::Files().
      if (std::find(_countryCodeList.begin(), _countryCodeList.end(), code) == _countryCodeList.end())
        _countryCodeList.push_back(code);
    }
  }
  return _countryCodeList;
}

namespace {
// Text assets are part of the build: a missing member or a malformed element stops the start.
// Each element holds the record's own members, then the five languages of LocalizedText.
template <class Record>
std::vector<Record> ParseTextAsset(const std::string& text, const std::string& file, const char* arrayName,
                                   bool stringsOnly,
                                   std::initializer_list<std::pair<const char*, std::string Record::*>> ownMembers) {
  // The record's own members come first, so they are also the first to be reported when several
  // are missing.
  std::vector<std::pair<const char*, std::string Record::*>> members(ownMembers);
  // The table points to members of LocalizedText. The cast turns them into members of Record,
  // which works only while Record derives from LocalizedText.
  for (auto [name, member] : LocalizedText::kMembers)
    members.emplace_back(name, static_cast<std::string Record::*>(member));
  nlohmann::json j = engine::ParseJsonResource(text, file);
  // The first two tests must come before j[arrayName]: on an object that operator would insert a
  // null for a missing key, and on other kinds of value it can throw nlohmann's own error instead
  // of an AssetError.
  if (!j.is_object() || !j.contains(arrayName) || !j[arrayName].is_array())
    throw engine::AssetError(file, "", std::string("expected an object with a list \"") + arrayName + "\"");
  // An empty list is accepted and gives no records.
  const auto& list = j[arrayName];
  std::vector<Record> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Counts from 0, so a fault in the third tip is reported at "/tips/2".
    std::string place = std::string("/") + arrayName + "/" + std::to_string(i);
    if (!list[i].is_object()) throw engine::AssetError(file, place, "expected an object");
    Record r;
    for (auto& [name, member] : members) {
      auto it = list[i].find(name);
      // Only the listed members are looked up; extra ones in the element are ignored.
      if (it == list[i].end()) throw engine::AssetError(file, place, std::string("missing member \"") + name + "\"");
      // Without `stringsOnly`, the number 5 goes on to become the text "5" and a JSON null the
      // text "null".
      if (stringsOnly && !it->is_string()) throw engine::AssetError(file, place + "/" + name, "expected a string");
      // A tip that is not a string is shown as its JSON text rather than dropped.
      r.*member = it->is_string() ? it->template get<std::string>() : it->dump();
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Returns the asset's text and sets `file` to the JSON file's path, or to the logical path when no
// such file is found. `file` is set before the null check because the error needs it.
std::string ReadTextAsset(const std::string& path, std::string& file) {
  auto asset = Resources::LoadOrThrow<engine::TextAsset>(path);
  const engine::ResourceFile* f = Resources::FindFile(path, "json");
  file = f ? f->file.string() : path;
  if (!asset) throw engine::AssetError(file, "", "text asset '" + path + "' is missing");
  return asset->text;
}
}  // namespace

// Tips have no members beyond the languages, and values that are not strings are let through as
// text.
std::vector<TipsMessage> ResourceManager::ParseTips(const std::string& text, const std::string& file) {
  return ParseTextAsset<TipsMessage>(text, file, "tips", false, {});
}

// Weapons need a weaponName besides the languages, and each value must be a string.
std::vector<WeaponMessage> ResourceManager::ParseWeaponMessages(const std::string& text, const std::string& file) {
  return ParseTextAsset<WeaponMessage>(text, file, "weapons", true, {{"weaponName", &WeaponMessage::weaponName}});
}

void ResourceManager::LoadTipesMessage() {
  std::string file;
  std::string text = ReadTextAsset("Tips/Tips", file);
  // ParseTips finishes before the first record is added, so an asset that throws adds no tips at
  // all. ReadTextAsset must run earlier, as it fills `file`.
  for (auto& t : ParseTips(text, file)) GameConst::GetInstance().AddTipsMessage(std::move(t));
}

void ResourceManager::LoadWeaponMessageThings() {
  std::string file;
  std::string text = ReadTextAsset("WeaponDescription/WeaponDescription", file);
  // As with the tips, all records are parsed before any is added. Each call adds the whole list
  // again.
  for (auto& w : ParseWeaponMessages(text, file)) GameConst::GetInstance().AddWeaponMessageDeci(std::move(w));
}
