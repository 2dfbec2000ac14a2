/*
 * Moves the player record between ArchiveData on the device and one JSON text at the service.
 * After log-in the text goes through DealPlayFabSavedData, which parses it, compares version
 * numbers and either restores the copy or uploads the device's values. SaveCloudData raises the
 * local version, then SendRecord builds the text and writes it on condition that the entry is
 * still the one last seen. The upload flags, entry version and conflict count live in
 * PlayFabManager. A read must succeed first: until then SaveCloudData only logs.
 */
#include "game/online/GamePlayData.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConfig.h"
#include "game/online/PlayFabManager.h"
#include "game/weapons/WeaponManager.h"

namespace ps = platform::playerservice;
namespace Log = engine::Log;
using json = nlohmann::json;

namespace {

EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }

// Conflicting writes from another device are settled by reading again; a few rounds in a run
// are plenty, and the bound keeps two devices from bouncing forever.
constexpr int kMaxConflictRounds = 3;

std::string MapList(const char* prefix, bool unlocked) {
  std::string out;
  for (int m = 1; m <= GameConfig::totalMapNum; ++m) {
    std::string key = std::string(prefix) + std::to_string(m);
    // Maps 1 to 4 count as unlocked whatever the archive holds. With six maps, a stored 1 for map
    // 5 and 0 for map 6 give 1,1,1,1,1,0.
    int v = unlocked ? (m <= 4 ? 1 : ArchiveData::GetInstance().GetIsUnLockedNum(key))
                     : ArchiveData::GetInstance().GetMapLevel(key);
    out += (m > 1 ? "," : "") + std::to_string(v);
  }
  return out;
}

// Pieces that parse as integers, in order; the others are skipped.
std::vector<int> ParsedPieces(const std::string& list) {
  std::vector<int> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int v = 0;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // from_chars stops at the first character it cannot use, so the end is compared too: 12 is
    // kept, while 12a, an empty piece and a number beyond int are dropped.
    if (!piece.empty() && ec == std::errc() && p == piece.data() + piece.size()) out.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Overwrites the device's values with the copy. The optional defuse fields leave the local values
// alone when the copy lacks them. The events come last, so that their listeners read the restored
// record.
void Restore(const GamePlayData::CloudRecord& r) {
  ArchiveData& a = ArchiveData::GetInstance();
  engine::KeyValueStore::Default().SetString(WeaponManager::kWeaponKey, r.weapon);
  if (WeaponManager::Instance) WeaponManager::Instance->InitWeapon();
  a.SetPlayerMoney(r.money);
  int k = 0;
  for (int v : ParsedPieces(r.mapLevels)) a.SetMapLevel("ChooseMapBtn" + std::to_string(++k), v);
  if (r.defuseMapLevels) {
    k = 0;
    for (int v : ParsedPieces(*r.defuseMapLevels)) a.SetMapLevel("ChooseMapBtn_Defuse" + std::to_string(++k), v);
  }
  k = 0;
  for (int v : ParsedPieces(r.mapUnlocked)) a.SetIsUnLockedNum("ChooseMapBtn" + std::to_string(++k), v);
  a.SetHeadshotNum(r.headshots);
  a.SetKillNum(r.kills);
  if (r.defusedBombs) a.SetDefuseBombNum(*r.defusedBombs);
  a.SetSelfHeadSpriteIndex(r.headIndex);
  a.SetIsNeedDownLoadLeaderboard(r.needDownload);
  a.SetGrenadeNum(r.grenades);
  a.SetLocalSavedVersion(r.version);
  Bus().TriggerEvent(EventStringEnum::OnSelfInfoChanged);
  Bus().TriggerEvent(EventStringEnum::OnUnlockMapByMoney);
  Bus().TriggerEvent(EventStringEnum::OnMoneyNumChanged, 0);
}

}  // namespace

void GamePlayData::AddLocalDataVersion() {
  ArchiveData::GetInstance().SetLocalSavedVersion(ArchiveData::GetInstance().GetLocalSavedVersion() + 1);
}

// Reads everything but the version from local storage at the time of the call, so an upload that
// had to wait carries the newest values. ParseRecord looks for the same names, so a field renamed
// or dropped here must change there too.
std::string GamePlayData::BuildRecordText(int v) {
  ArchiveData& a = ArchiveData::GetInstance();
  std::string weaponString = engine::KeyValueStore::Default().GetString(WeaponManager::kWeaponKey, "");
  auto num = [](const char* name, long long value) { return "\"" + std::string(name) + "\":" + std::to_string(value); };
  auto str = [](const char* name, const std::string& value) {
    // dump adds the outer quotes and escapes those inside; without it a weapon text holding quotes
    // would break the record.
    return "\"" + std::string(name) + "\":" + json(value).dump();
  };
  std::string s = "{";
  // Versions below 2 are written as 1, so a device still at 0 uploads 1.
  s += num(savedDataVersion, v < 2 ? 1 : v) + ", ";
  s += str(weapon, weaponString) + ",";
  s += num(money, a.GetPlayerMoney()) + ", ";
  s += str(mapLevel, MapList("ChooseMapBtn", false)) + ", ";
  s += str(mapIsLocked, MapList("ChooseMapBtn", true)) + ",";
  s += num(headshotNum, a.GetHeadshotNum()) + ",";
  s += num(killNum, a.GetKillNum()) + ",";
  s += num(headIndex, a.GetSelfHeadSpriteIndex()) + ",";
  s += num(isNeedDownLoadLeaderboard, a.GetIsNeedDownLoadLeaderboard()) + ",";
  s += num(grenadeNum, a.GetGrenadeNum()) + ",";
  s += str(defuseMapLevel, MapList("ChooseMapBtn_Defuse", false)) + ",";
  s += num(defuseBombNums, a.GetDefuseBombNum());
  return s + "}";
}

namespace {
// One upload at a time: a write sent while another is out would expect the same entry version
// and be refused. Changes meanwhile are sent once, with the newest record, when it returns.
void SendRecord() {
  PlayFabManager* pf = PlayFabManager::instance;
  if (!pf) return;
  if (pf->cloudUploadOut) {
    pf->cloudUploadAgain = true;
    return;
  }
  ps::DataWriteCondition condition;
  // With a known entry version the write replaces exactly that one. Without one it may only create
  // the entry, so a copy written meanwhile by another device is refused instead of lost.
  if (pf->cloudEntryVersion)
    condition.expectedVersion = *pf->cloudEntryVersion;
  else
    condition.onlyIfAbsent = true;
  pf->cloudUploadOut = true;
  pf->UpdateUserData_Client(
      pf->velmarPlayerData, GamePlayData::BuildRecordText(ArchiveData::GetInstance().GetLocalSavedVersion()), condition,
      [](bool ok, std::int64_t, const ps::Error* e) {
        PlayFabManager* m = PlayFabManager::instance;
        if (!m) return;
        // Cleared before anything below, because SendRecord only marks a repeat and returns while
        // this is set.
        m->cloudUploadOut = false;
        // The count rises only on a conflict, as it stands last in the chain. Conflicts one to
        // three read the copy again; a fourth falls through to the check for waiting changes.
        if (!ok && e && e->code == "VersionConflict" && ++m->cloudConflictRounds <= kMaxConflictRounds) {
          m->cloudUploadAgain = false;  // the sync decides afresh and uploads when the device is newer
          // Another device wrote first: read its copy and let the versions decide.
          Log::Warning("the cloud copy changed at the service; reading it again");
          // ClientGetUserData stores the new entry version before it calls back, so an upload
          // started by the sync expects the copy just read.
          m->ClientGetUserData(m->GetSelfPlayFabId(), [](bool read, const GamePlayData::UserData* data) {
            if (read) GamePlayData::DealPlayFabSavedData(data);
          });
          return;
        }
        if (m->cloudUploadAgain) {
          m->cloudUploadAgain = false;
          SendRecord();
        }
      });
  // Not logged in: nothing went out and no answer will come.
  if (!pf->IsLoginedPlayFab()) pf->cloudUploadOut = false;
}
}  // namespace

void GamePlayData::SaveCloudData() {
  PlayFabManager* pf = PlayFabManager::instance;
  const bool readThisRun = pf && pf->isFirstDownDownData;
  int v = ArchiveData::GetInstance().GetLocalSavedVersion();
  if (!readThisRun) {
    Log::Info("Cannot Upload Data");
    return;
  }
  // Raised even when an upload is under way, since the record that follows is built with the
  // version stored by then.
  ArchiveData::GetInstance().SetLocalSavedVersion(v + 1);
  SendRecord();
}

// Tries every field before deciding, and why keeps the first problem. The two defuse fields are
// optional: missing or of the wrong kind, they stay empty and the record is still accepted.
std::optional<GamePlayData::CloudRecord> GamePlayData::ParseRecord(const std::string& text, std::string& why) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  CloudRecord r;
  // get<int> would wrap 4294967306 round to 10 coins.
  auto fitsInt = [](const json& v) {
    return v.is_number_integer() &&
           (v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                                   : v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX);
  };
  auto number = [&](const char* name, int& out) {
    auto it = j.find(name);
    if (it == j.end() || !fitsInt(*it)) {
      if (why.empty()) why = std::string("no whole number \"") + name + "\" in range";
      return;
    }
    out = it->get<int>();
  };
  auto text_ = [&](const char* name, std::string& out) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) {
      if (why.empty()) why = std::string("no text \"") + name + "\"";
      return;
    }
    out = it->get<std::string>();
  };
  why.clear();
  number(savedDataVersion, r.version);
  text_(weapon, r.weapon);
  number(money, r.money);
  text_(mapLevel, r.mapLevels);
  text_(mapIsLocked, r.mapUnlocked);
  number(headshotNum, r.headshots);
  number(killNum, r.kills);
  number(headIndex, r.headIndex);
  number(isNeedDownLoadLeaderboard, r.needDownload);
  number(grenadeNum, r.grenades);
  if (auto it = j.find(defuseMapLevel); it != j.end() && it->is_string()) r.defuseMapLevels = it->get<std::string>();
  if (auto it = j.find(defuseBombNums); it != j.end() && fitsInt(*it)) r.defusedBombs = it->get<int>();
  if (!why.empty()) return std::nullopt;
  return r;
}

void GamePlayData::DealPlayFabSavedData(const UserData* resultData) {
  PlayFabManager* pf = PlayFabManager::instance;
  if (!pf) return;
  const int local = ArchiveData::GetInstance().GetLocalSavedVersion();
  auto entry = resultData ? resultData->find(pf->velmarPlayerData) : UserData::const_iterator{};
  // The null test must come first: without a map the iterator is an empty one that belongs to no
  // container and may not be compared.
  if (!resultData || entry == resultData->end()) {
    Log::Error("SavedData     No Title Data");
    SaveCloudData();
    pf->ChangeHeadIconIndex(ArchiveData::GetInstance().GetSelfHeadSpriteIndex());
    return;
  }
  std::string why;
  auto record = ParseRecord(entry->second.value, why);
  if (!record) {
    // Neither side is lost: the copy stays as it is at the service, the device keeps its own,
    // and nothing is uploaded over the copy this run.
    Log::Error("the cloud copy cannot be read ({}); it is kept and nothing is uploaded this run", why);
    // ClientGetUserData set this just before calling here; clearing it makes SaveCloudData refuse.
    pf->isFirstDownDownData = false;
    return;
  }
  const int cloud = record->version;
  // Local 5 against cloud 7 restores the copy. Local 7 against cloud 5 uploads, and SaveCloudData
  // makes it 8 on the way. Equal versions change neither side.
  if (local < cloud) {
    Restore(*record);
  } else if (cloud < local) {
    SaveCloudData();
  }
  pf->playfabDataSavedVersion = cloud;
}
