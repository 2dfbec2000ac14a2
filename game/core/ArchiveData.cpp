/*
 * Reads and writes the player record as single entries of the default key-value store. A key
 * constant pairs an entry's name with the value read before its first write, and the type of that
 * constant picks the matching store call. Entries that depend on a map or a game mode have their
 * names put together at the time of the call. Money spending and grenade changes also reach the
 * shared event bus, after the new number has been stored. DefaultOf answers from the same
 * constants, so a new key has to be added to its lists as well as given accessors.
 */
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

// Every key of the record with the value its getter reads while it was never written; the
// getters below and DefaultOf read the same constants.
struct IntKey {
  // A view, not a copy: the text must outlive the key, which the string literals used below do.
  std::string_view name;
  int byDefault;
};
struct FloatKey {
  std::string_view name;
  float byDefault;
};
struct StringKey {
  std::string_view name;
  std::string_view byDefault;
};
constexpr IntKey kPlayerMoney{"PlayerMoney", 0};
constexpr IntKey kVelmarGrenadeNum{"VelmarGrenadeNum", 1};
constexpr IntKey kSignInTotalDays{"SignInTotalDays", 1};
constexpr IntKey kSignInTime_Stamp{"SignInTime_Stamp", 0};
constexpr IntKey kFreeLuckDrawDay{"FreeLuckDrawDay", -1};
constexpr IntKey kDefaultGameType{"DefaultGameType", static_cast<int>(GameType::Normal)};
constexpr IntKey kIsNeedCrossHair{"IsNeedCrossHair", 1};
constexpr IntKey kRateUsOrNo{"RateUsOrNo", 0};
// The default is the four-letter word "null", not an empty string, so a test for emptiness does
// not detect that nothing is stored.
constexpr StringKey kTryWeaponString{"TryWeaponString", "null"};
constexpr StringKey kLastUsedWeaponDisplayName{"LastUsedWeaponDisplayName", ""};
constexpr StringKey kChooseMapName{"ChooseMapName", ""};
constexpr IntKey kHeadshotNum{"HeadshotNum", 0};
constexpr IntKey kKillNum{"KillNum", 0};
constexpr IntKey kDefuseBombNums{"DefuseBombNums", 0};
constexpr StringKey kSelfCountryCode{"SelfCountryCode", ""};
constexpr FloatKey kSensivity{"Sensivity", 0.2f};
constexpr IntKey kIsMusicOn{"IsMusicOn", 1};
constexpr IntKey kIsSoundOn{"IsSoundOn", 1};
constexpr IntKey kIsNeedDownLoadLeaderboard{"IsNeedDownLoadLeaderboard", 0};
constexpr IntKey kSavedDataVersion{"SavedDataVersion", 0};
constexpr IntKey kSelfHeadIndex{"SelfHeadIndex", -1};
constexpr StringKey kSelfName{"SelfName", ""};
constexpr IntKey kHadShownModeAnimation{"HadShownModeAnimation", 0};
// Shared by GetMapLevel and DefaultOf, as there is no key constant to hold it when the name comes
// from the caller.
constexpr int kMapLevelDefault = 1;  // per map, under the map's own name
constexpr int kUnlockedDefault = 0;  // per map, under "IsCostMapss_" + map name

// The struct type of the key selects the overload here and in Set, so an entry is read and written
// as the kind it was declared with.
int Get(IntKey k) { return Store().GetInt(k.name, k.byDefault); }
float Get(FloatKey k) { return Store().GetFloat(k.name, k.byDefault); }
std::string Get(StringKey k) { return Store().GetString(k.name, k.byDefault); }
void Set(IntKey k, int v) { Store().SetInt(k.name, v); }
void Set(FloatKey k, float v) { Store().SetFloat(k.name, v); }
void Set(StringKey k, std::string_view v) { Store().SetString(k.name, v); }

EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }

// Normal mode uses the bare name and other modes append their member name to it, so each mode
// remembers its own map. Renaming a GameType member would therefore orphan the choice saved under
// the old name.
std::string ChooseMapKey(GameType gameType) {
  if (gameType == GameType::Normal) return std::string(kChooseMapName.name);
  return std::string(kChooseMapName.name) + GameTypeMemberName(gameType);
}

// The prefix keeps the unlock flag apart from the level, which is stored under the bare map name.
std::string UnlockedKey(std::string_view mapName) { return "IsCostMapss_" + std::string(mapName); }

}  // namespace

ArchiveData& ArchiveData::GetInstance() {
  static ArchiveData instance;
  return instance;
}

int ArchiveData::GetPlayerMoney() { return Get(kPlayerMoney); }
// Stores the number without raising an event or counting a new saved version; UseMoney adds both.
void ArchiveData::SetPlayerMoney(int num) { Set(kPlayerMoney, num < 1 ? 0 : num); }

// With 100 coins, a moneyUse of 30 leaves 70, -50 leaves 150, and 250 gives -150, which
// SetPlayerMoney stores as 0. The price is not checked against the purse here, so a caller that
// must refuse a purchase compares them first.
void ArchiveData::UseMoney(int moneyUse, bool isTrigger) {
  engine::Log::Info("MoneyChanged");
  const int old = GetPlayerMoney();
  // Widened so a large reward cannot wrap a full purse into a negative one.
  const std::int64_t balance = static_cast<std::int64_t>(old) - moneyUse;
  // Brings the sum back into int range before the narrowing cast: 2147483647 coins plus a reward
  // of 1 stays at 2147483647.
  SetPlayerMoney(static_cast<int>(std::clamp<std::int64_t>(balance, INT_MIN, INT_MAX)));
  // Raised after the store, so a listener gets the old balance as its argument and can read the
  // new one from GetPlayerMoney.
  if (isTrigger) Bus().TriggerEvent(EventStringEnum::OnMoneyNumChanged, old);
  // Counts the change whether or not the event was wanted, and only after the event call has
  // returned.
  SetLocalSavedVersion(GetLocalSavedVersion() + 1);
}

int ArchiveData::GetGrenadeNum() { return Get(kVelmarGrenadeNum); }
// The event carries no number, so listeners read it back through GetGrenadeNum. It is raised even
// when the stored number stays the same.
void ArchiveData::SetGrenadeNum(int num) {
  Set(kVelmarGrenadeNum, num < 1 ? 0 : num);
  Bus().TriggerEvent(EventStringEnum::OnGrenadeNumChanged);
}

int ArchiveData::GetSignInDay() { return Get(kSignInTotalDays); }
void ArchiveData::SetSignInDay(int day) { Set(kSignInTotalDays, day); }
int ArchiveData::GetLastSignInTimeStamp() { return Get(kSignInTime_Stamp); }
void ArchiveData::SetLastSignInTimeStamp(int timeStamp) { Set(kSignInTime_Stamp, timeStamp); }
int ArchiveData::GetLastFreeLuckDrawDay() { return Get(kFreeLuckDrawDay); }
void ArchiveData::SetLastFreeLuckDrawDay(int day) { Set(kFreeLuckDrawDay, day); }

// The mode is saved as its enum number, so reordering the GameType members would change what
// existing records mean.
GameType ArchiveData::GetGameType() { return static_cast<GameType>(Get(kDefaultGameType)); }
void ArchiveData::SetGameType(GameType gameType) { Set(kDefaultGameType, static_cast<int>(gameType)); }

// Only an exact 1 reads as true. The setter stores its int unchanged, so a 2 would read back as
// false.
bool ArchiveData::GetIsNeedCrossHair() { return Get(kIsNeedCrossHair) == 1; }
void ArchiveData::SetIsNeedCrossHair(int isNeed) { Set(kIsNeedCrossHair, isNeed); }
bool ArchiveData::GetRateUs() { return Get(kRateUsOrNo) == 1; }
// Sets the flag one way; this class offers no call that clears it again.
void ArchiveData::SetRateUs() { Set(kRateUsOrNo, 1); }

std::string ArchiveData::GetPlayerTryWeaponName() { return Get(kTryWeaponString); }
void ArchiveData::SetPlayerTryWeaponName(std::string_view weaponName) { Set(kTryWeaponString, weaponName); }
std::string ArchiveData::GetPlayerLastUsedWeaponName() { return Get(kLastUsedWeaponDisplayName); }
void ArchiveData::SetPlayerLastUsedWeaponName(std::string_view weaponName) {
  Set(kLastUsedWeaponDisplayName, weaponName);
}

// Reads the same entry as the overload below does for GameType::Normal.
std::string ArchiveData::GetChooseMapName() { return Get(kChooseMapName); }
std::string ArchiveData::GetChooseMapName(GameType gameType) {
  return Store().GetString(ChooseMapKey(gameType), kChooseMapName.byDefault);
}
void ArchiveData::SetChooseMapName(std::string_view mapName, GameType gameType) {
  Store().SetString(ChooseMapKey(gameType), mapName);
}

// The map name itself is the key, so a map must not be named like another entry of the store, such
// as "KillNum".
int ArchiveData::GetMapLevel(std::string_view mapName) { return Store().GetInt(mapName, kMapLevelDefault); }
void ArchiveData::SetMapLevel(std::string_view mapName, int level) { Store().SetInt(mapName, level); }
int ArchiveData::GetIsUnLockedNum(std::string_view mapName) {
  return Store().GetInt(UnlockedKey(mapName), kUnlockedDefault);
}
void ArchiveData::SetIsUnLockedNum(std::string_view mapName, int num) { Store().SetInt(UnlockedKey(mapName), num); }

int ArchiveData::GetHeadshotNum() { return Get(kHeadshotNum); }
void ArchiveData::SetHeadshotNum(int num) { Set(kHeadshotNum, num); }
int ArchiveData::GetKillNum() { return Get(kKillNum); }
void ArchiveData::SetKillNum(int num) { Set(kKillNum, num); }
int ArchiveData::GetDefuseBombNum() { return Get(kDefuseBombNums); }
void ArchiveData::SetDefuseBombNum(int num) { Set(kDefuseBombNums, num); }

std::string ArchiveData::GetSelfCountryCode() { return Get(kSelfCountryCode); }
void ArchiveData::SetSelfCountryCode(std::string_view countryCode) { Set(kSelfCountryCode, countryCode); }
float ArchiveData::GetSensivityValue() { return Get(kSensivity); }
void ArchiveData::SetSensivityValue(float value) { Set(kSensivity, value); }

bool ArchiveData::GetMusicIsOn() { return Get(kIsMusicOn) == 1; }
// Only stores the choice. A playing source follows once AudioManager::MusicVolume or
// AudioVolumeRunTimeManager::OnVolumeChanged reads it again.
void ArchiveData::SetMusicIsOn(bool isOn) { Set(kIsMusicOn, isOn ? 1 : 0); }
bool ArchiveData::GetSoundIsOn() { return Get(kIsSoundOn) == 1; }
void ArchiveData::SetSoundIsOn(bool isOn) { Set(kIsSoundOn, isOn ? 1 : 0); }

int ArchiveData::GetIsNeedDownLoadLeaderboard() { return Get(kIsNeedDownLoadLeaderboard); }
void ArchiveData::SetIsNeedDownLoadLeaderboard(int value) { Set(kIsNeedDownLoadLeaderboard, value); }
int ArchiveData::GetLocalSavedVersion() { return Get(kSavedDataVersion); }
void ArchiveData::SetLocalSavedVersion(int version) { Set(kSavedDataVersion, version); }

int ArchiveData::GetSelfHeadSpriteIndex() { return Get(kSelfHeadIndex); }
void ArchiveData::SetSelfHeadSpriteIndex(int index) { Set(kSelfHeadIndex, index); }
std::string ArchiveData::GetSelfName() { return Get(kSelfName); }
void ArchiveData::SetSelfName(std::string_view name) { Set(kSelfName, name); }

bool ArchiveData::GetHadShowModeAnimation() { return Get(kHadShownModeAnimation) == 1; }
void ArchiveData::SetHadShownModeAnimation() { Set(kHadShownModeAnimation, 1); }

// Tries exact names first and then prefixes, because names built from a map or mode cannot be
// listed in advance. "KillNum" gives Int 0, "IsCostMapss_" plus any map name gives Int 0, and a
// name that begins with "ChooseMapBtn" gives Int 1. The fields that do not belong to the returned
// kind stay zero or empty.
std::optional<ArchiveData::KeyDefault> ArchiveData::DefaultOf(std::string_view key) {
  using Kind = KeyDefault::Kind;
  for (IntKey k : {kPlayerMoney, kVelmarGrenadeNum, kSignInTotalDays, kSignInTime_Stamp, kFreeLuckDrawDay,
                   kDefaultGameType, kIsNeedCrossHair, kRateUsOrNo, kHeadshotNum, kKillNum, kDefuseBombNums, kIsMusicOn,
                   kIsSoundOn, kIsNeedDownLoadLeaderboard, kSavedDataVersion, kSelfHeadIndex, kHadShownModeAnimation})
    if (k.name == key) return KeyDefault{Kind::Int, k.byDefault, 0.0f, {}};
  if (key == kSensivity.name) return KeyDefault{Kind::Float, 0, kSensivity.byDefault, {}};
  for (StringKey k : {kTryWeaponString, kLastUsedWeaponDisplayName, kSelfCountryCode, kSelfName})
    if (k.name == key) return KeyDefault{Kind::String, 0, 0.0f, std::string(k.byDefault)};
  // A prefix test covers both the bare normal-mode key and the keys with a mode name appended,
  // which is why kChooseMapName is absent from the list above.
  if (key.starts_with(kChooseMapName.name))
    return KeyDefault{Kind::String, 0, 0.0f, std::string(kChooseMapName.byDefault)};
  if (key.starts_with("IsCostMapss_")) return KeyDefault{Kind::Int, kUnlockedDefault, 0.0f, {}};
  if (key.starts_with("ChooseMapBtn")) return KeyDefault{Kind::Int, kMapLevelDefault, 0.0f, {}};
  return std::nullopt;
}
