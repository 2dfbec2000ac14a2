/*
 * Keeps the loaded texts free of duplicates, words tips and mode names in the current language,
 * and decides which maps are locked. The lock rule reads its progress from ArchiveData on each
 * call and caches nothing, so a newly opened level counts at once.
 */
#include "game/core/GameConst.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/Random.h"
#include "game/core/ArchiveData.h"
#include "game/core/GameConfig.h"
#include "game/core/GameLanguage.h"
#include "game/core/GameServices.h"

GameConst& GameConst::GetInstance() { return GameServices::Get().gameConst; }

void GameConst::AddWeaponMessageDeci(WeaponMessage wm) {
  // The key is copied out first because wm itself is moved into the map.
  std::string name = wm.weaponName;
  weaponMessageDeci.try_emplace(std::move(name), std::move(wm));
}

void GameConst::AddTipsMessage(TipsMessage tip) {
  if (std::find(_listTips.begin(), _listTips.end(), tip) == _listTips.end()) _listTips.push_back(std::move(tip));
}

std::string GameConst::GetTipMessage() const {
  if (_listTips.empty()) return "";
  int index = engine::Random::Range(0, static_cast<int>(_listTips.size()));
  // Replaces the random draw: defuse level 2 shows the first tip, level 3 keeps the drawn one.
  if (currentGameType == GameType::Defuse && currentMapLevel < 3) index = 0;
  return _listTips[static_cast<std::size_t>(index)].GetDes(GameLanguageSetting::Current());
}

std::string_view GameConst::GetGameTypeStringDes(GameType gameType) const {
  const bool normal = gameType == GameType::Normal;
  const bool defuse = gameType == GameType::Defuse;
  if (!normal && !defuse) return "Defuse Mode";
  switch (GameLanguageSetting::Current()) {
    case GameLanguage::English: return normal ? "Normal Mode" : "Defuse Mode";
    case GameLanguage::ChineseSimplified: return normal ? "普通模式" : "爆破模式";
    case GameLanguage::ChineseTraditional: return normal ? "普通模式" : "爆破模式";
    case GameLanguage::Japanese: return normal ? "通常モード" : "解除モード";
    case GameLanguage::Portuguese: return normal ? "Modo Comum" : "Modo de explosão";
  }
  return "Defuse Mode";
}

int GameConst::DownMapIndexUnlockLevelNum(int mapIndex) const {
  ArchiveData& archive = ArchiveData::GetInstance();
  int sum = 0;
  // Map 5 sums maps 1 to 4; map 1 or lower gives 0.
  for (int i = 1; i < mapIndex; ++i) sum += archive.GetMapLevel("ChooseMapBtn" + std::to_string(i));
  return sum;
}

bool GameConst::CheckIsLocked(int mapIndex) const {
  if (mapIndex < 5) return false;
  if (ArchiveData::GetInstance().GetIsUnLockedNum("ChooseMapBtn" + std::to_string(mapIndex)) == 1) return false;
  // For map 5 the threshold is 40 * 4 / 2 = 80: 79 opened levels keep it locked, 80 open it.
  return DownMapIndexUnlockLevelNum(mapIndex) < (GameConfig::eachMapLevelCount * (mapIndex - 1)) / 2;
}
