#include "game/core/ArchiveData.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"

namespace {

engine::KeyValueStore& Store() { return engine::KeyValueStore::Default(); }

EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }

std::string ChooseMapKey(GameType gameType) {
  if (gameType == GameType::Normal) return "ChooseMapName";
  return "ChooseMapName" + GameTypeMemberName(gameType);
}

std::string UnlockedKey(std::string_view mapName) { return "IsCostMapss_" + std::string(mapName); }

}  // namespace

ArchiveData& ArchiveData::GetInstance() {
  static ArchiveData instance;
  return instance;
}

int ArchiveData::GetPlayerMoney() { return Store().GetInt("PlayerMoney", 0); }
void ArchiveData::SetPlayerMoney(int num) { Store().SetInt("PlayerMoney", num < 1 ? 0 : num); }

void ArchiveData::UseMoney(int moneyUse, bool isTrigger) {
  engine::Log::Info("MoneyChanged");
  const int old = GetPlayerMoney();
  // Widened so a large reward cannot wrap a full purse into a negative one.
  const std::int64_t balance = static_cast<std::int64_t>(old) - moneyUse;
  SetPlayerMoney(static_cast<int>(std::clamp<std::int64_t>(balance, INT_MIN, INT_MAX)));
  if (isTrigger) Bus().TriggerEvent(EventStringEnum::OnMoneyNumChanged, old);
  SetLocalSavedVersion(GetLocalSavedVersion() + 1);
}

int ArchiveData::GetGrenadeNum() { return Store().GetInt("VelmarGrenadeNum", 1); }
void ArchiveData::SetGrenadeNum(int num) {
  Store().SetInt("VelmarGrenadeNum", num < 1 ? 0 : num);
  Bus().TriggerEvent(EventStringEnum::OnGrenadeNumChanged);
}

int ArchiveData::GetSignInDay() { return Store().GetInt("SignInTotalDays", 1); }
void ArchiveData::SetSignInDay(int day) { Store().SetInt("SignInTotalDays", day); }
int ArchiveData::GetLastSignInTimeStamp() { return Store().GetInt("SignInTime_Stamp", 0); }
void ArchiveData::SetLastSignInTimeStamp(int timeStamp) { Store().SetInt("SignInTime_Stamp", timeStamp); }
int ArchiveData::GetLastFreeLuckDrawDay() { return Store().GetInt("FreeLuckDrawDay", -1); }
void ArchiveData::SetLastFreeLuckDrawDay(int day) { Store().SetInt("FreeLuckDrawDay", day); }

GameType ArchiveData::GetGameType() {
  return static_cast<GameType>(Store().GetInt("DefaultGameType", static_cast<int>(GameType::Normal)));
}
void ArchiveData::SetGameType(GameType gameType) { Store().SetInt("DefaultGameType", static_cast<int>(gameType)); }

bool ArchiveData::GetIsNeedCrossHair() { return Store().GetInt("IsNeedCrossHair", 1) == 1; }
void ArchiveData::SetIsNeedCrossHair(int isNeed) { Store().SetInt("IsNeedCrossHair", isNeed); }
bool ArchiveData::GetRateUs() { return Store().GetInt("RateUsOrNo", 0) == 1; }
void ArchiveData::SetRateUs() { Store().SetInt("RateUsOrNo", 1); }

std::string ArchiveData::GetPlayerTryWeaponName() { return Store().GetString("TryWeaponString", "null"); }
void ArchiveData::SetPlayerTryWeaponName(std::string_view weaponName) {
  Store().SetString("TryWeaponString", weaponName);
}
std::string ArchiveData::GetPlayerLastUsedWeaponName() { return Store().GetString("LastUsedWeaponDisplayName", ""); }
void ArchiveData::SetPlayerLastUsedWeaponName(std::string_view weaponName) {
  Store().SetString("LastUsedWeaponDisplayName", weaponName);
}

std::string ArchiveData::GetChooseMapName() { return Store().GetString("ChooseMapName", ""); }
std::string ArchiveData::GetChooseMapName(GameType gameType) { return Store().GetString(ChooseMapKey(gameType), ""); }
void ArchiveData::SetChooseMapName(std::string_view mapName, GameType gameType) {
  Store().SetString(ChooseMapKey(gameType), mapName);
}

int ArchiveData::GetMapLevel(std::string_view mapName) { return Store().GetInt(mapName, 1); }
void ArchiveData::SetMapLevel(std::string_view mapName, int level) { Store().SetInt(mapName, level); }
int ArchiveData::GetIsUnLockedNum(std::string_view mapName) { return Store().GetInt(UnlockedKey(mapName), 0); }
void ArchiveData::SetIsUnLockedNum(std::string_view mapName, int num) { Store().SetInt(UnlockedKey(mapName), num); }

int ArchiveData::GetHeadshotNum() { return Store().GetInt("HeadshotNum", 0); }
void ArchiveData::SetHeadshotNum(int num) { Store().SetInt("HeadshotNum", num); }
int ArchiveData::GetKillNum() { return Store().GetInt("KillNum", 0); }
void ArchiveData::SetKillNum(int num) { Store().SetInt("KillNum", num); }
int ArchiveData::GetDefuseBombNum() { return Store().GetInt("DefuseBombNums", 0); }
void ArchiveData::SetDefuseBombNum(int num) { Store().SetInt("DefuseBombNums", num); }

std::string ArchiveData::GetSelfCountryCode() { return Store().GetString("SelfCountryCode", ""); }
void ArchiveData::SetSelfCountryCode(std::string_view countryCode) { Store().SetString("SelfCountryCode", countryCode); }
float ArchiveData::GetSensivityValue() { return Store().GetFloat("Sensivity", 0.2f); }
void ArchiveData::SetSensivityValue(float value) { Store().SetFloat("Sensivity", value); }

bool ArchiveData::GetMusicIsOn() { return Store().GetInt("IsMusicOn", 1) == 1; }
void ArchiveData::SetMusicIsOn(bool isOn) { Store().SetInt("IsMusicOn", isOn ? 1 : 0); }
bool ArchiveData::GetSoundIsOn() { return Store().GetInt("IsSoundOn", 1) == 1; }
void ArchiveData::SetSoundIsOn(bool isOn) { Store().SetInt("IsSoundOn", isOn ? 1 : 0); }

int ArchiveData::GetIsNeedDownLoadLeaderboard() { return Store().GetInt("IsNeedDownLoadLeaderboard", 0); }
void ArchiveData::SetIsNeedDownLoadLeaderboard(int value) { Store().SetInt("IsNeedDownLoadLeaderboard", value); }
int ArchiveData::GetLocalSavedVersion() { return Store().GetInt("SavedDataVersion", 0); }
void ArchiveData::SetLocalSavedVersion(int version) { Store().SetInt("SavedDataVersion", version); }

int ArchiveData::GetSelfHeadSpriteIndex() { return Store().GetInt("SelfHeadIndex", -1); }
void ArchiveData::SetSelfHeadSpriteIndex(int index) { Store().SetInt("SelfHeadIndex", index); }
std::string ArchiveData::GetSelfName() { return Store().GetString("SelfName", ""); }
void ArchiveData::SetSelfName(std::string_view name) { Store().SetString("SelfName", name); }

bool ArchiveData::GetHadShowModeAnimation() { return Store().GetInt("HadShownModeAnimation", 0) == 1; }
void ArchiveData::SetHadShownModeAnimation() { Store().SetInt("HadShownModeAnimation", 1); }
