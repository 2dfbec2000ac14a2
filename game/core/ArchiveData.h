#pragma once
// The player record that survives between runs. Holds nothing itself: every get reads the
// process-wide key-value store and every set writes through to it at once. Booleans are stored
// as 0 and 1.
#include <optional>
#include <string>
#include <string_view>

#include "game/core/GameType.h"

class ArchiveData {
 public:
  static ArchiveData& GetInstance();

  // Coins; never negative.
  int GetPlayerMoney();
  void SetPlayerMoney(int num);  // below 1 stores 0
  // Takes moneyUse coins (a negative amount adds them), then raises "ON_MONEYNUM_CHANGED" with
  // the old balance when isTrigger, and counts one more change of the saved record.
  void UseMoney(int moneyUse, bool isTrigger);

  int GetGrenadeNum();
  void SetGrenadeNum(int num);  // below 1 stores 0; raises "On_Grenade_Num_Changed"

  int GetSignInDay();
  void SetSignInDay(int day);
  int GetLastSignInTimeStamp();  // Unix seconds
  void SetLastSignInTimeStamp(int timeStamp);
  int GetLastFreeLuckDrawDay();  // -1: never
  void SetLastFreeLuckDrawDay(int day);

  GameType GetGameType();
  void SetGameType(GameType gameType);

  bool GetIsNeedCrossHair();
  void SetIsNeedCrossHair(int isNeed);  // 1 shows the crosshair
  bool GetRateUs();
  void SetRateUs();

  std::string GetPlayerTryWeaponName();  // "null" when no weapon is lent
  void SetPlayerTryWeaponName(std::string_view weaponName);
  std::string GetPlayerLastUsedWeaponName();
  void SetPlayerLastUsedWeaponName(std::string_view weaponName);

  std::string GetChooseMapName();  // the normal mode's choice
  std::string GetChooseMapName(GameType gameType);
  void SetChooseMapName(std::string_view mapName, GameType gameType);

  int GetMapLevel(std::string_view mapName);  // highest level opened, 1 at first
  void SetMapLevel(std::string_view mapName, int level);
  int GetIsUnLockedNum(std::string_view mapName);  // 1 once unlocked explicitly
  void SetIsUnLockedNum(std::string_view mapName, int num);

  int GetHeadshotNum();
  void SetHeadshotNum(int num);
  int GetKillNum();
  void SetKillNum(int num);
  int GetDefuseBombNum();
  void SetDefuseBombNum(int num);

  std::string GetSelfCountryCode();
  void SetSelfCountryCode(std::string_view countryCode);
  float GetSensivityValue();
  void SetSensivityValue(float value);

  bool GetMusicIsOn();
  void SetMusicIsOn(bool isOn);
  bool GetSoundIsOn();
  void SetSoundIsOn(bool isOn);

  int GetIsNeedDownLoadLeaderboard();
  void SetIsNeedDownLoadLeaderboard(int value);
  int GetLocalSavedVersion();  // compared with the cloud copy's version
  void SetLocalSavedVersion(int version);

  int GetSelfHeadSpriteIndex();  // -1: no avatar chosen
  void SetSelfHeadSpriteIndex(int index);
  std::string GetSelfName();
  void SetSelfName(std::string_view name);

  bool GetHadShowModeAnimation();
  void SetHadShownModeAnimation();

  // A key of the record and what its getter reads while the key was never written; nullopt for
  // a key the record does not know (other modules keep keys of their own in the same store).
  struct KeyDefault {
    enum class Kind { Int, Float, String } kind;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
  };
  static std::optional<KeyDefault> DefaultOf(std::string_view key);

 private:
  ArchiveData() = default;
};
