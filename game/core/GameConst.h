#pragma once
// The match being chosen or played (a MatchState), the coin rewards, and the loaded tips and
// weapon descriptions. In memory only: every start of the process begins from the values below.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/GameType.h"
#include "game/core/MatchState.h"
#include "game/core/TipsMessage.h"
#include "game/core/WeaponMessage.h"

class GameConst {
 public:
  using WeaponMessageMap = std::map<std::string, WeaponMessage, std::less<>>;

  // The game's instance, owned by GameServices. Tests may build their own.
  static GameConst& GetInstance();

  GameConst() = default;
  GameConst(const GameConst&) = delete;  // the views below point into this object's match
  GameConst& operator=(const GameConst&) = delete;

  // The match choice; match.Begin is the one way to change it.
  MatchState match;

  // Read-only views of the match choice, under the names screens use.
  const GameType& currentGameType = match._mode;
  const std::string& currentTargetSceneName = match._scene;  // battle scene to load
  const int& currentMapLevel = match._level;

  int enemyMaxCount = 12;            // most enemies in one mission
  int killPerEnemyReward = 150;      // coins
  int headShotPerEnemyReward = 300;  // coins
  int defuseRewardNum = 800;         // coins per defused bomb

  const std::string& GetSceneName() const { return currentTargetSceneName; }
  const std::string& CurrentMapName() const { return match._mapName; }

  const WeaponMessageMap& WeaponMessageDeci() const { return weaponMessageDeci; }
  // The first description of a name wins; later ones are ignored.
  void AddWeaponMessageDeci(WeaponMessage wm);
  // A tip equal to one already loaded is not added twice.
  void AddTipsMessage(TipsMessage tip);
  const std::vector<TipsMessage>& TipsMessages() const { return _listTips; }

  // A random tip in the current language ("" without tips). The defuse mode's first two levels
  // always show the first tip, which explains defusing.
  std::string GetTipMessage() const;
  // The mode's name in the current language.
  std::string_view GetGameTypeStringDes(GameType gameType) const;

  // From the fifth map on, a map stays locked until the normal-mode levels opened on the maps
  // before it add up to half of their levels, unless it was unlocked explicitly.
  bool CheckIsLocked(int mapIndex) const;
  int DownMapIndexUnlockLevelNum(int mapIndex) const;  // levels opened on normal maps 1 .. mapIndex-1

 private:
  WeaponMessageMap weaponMessageDeci;
  std::vector<TipsMessage> _listTips;
};
