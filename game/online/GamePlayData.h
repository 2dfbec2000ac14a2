#pragma once
// The cloud copy of the player record: one JSON text under "VelmarPlayerData" in the player's
// per-player data at the service. A version decides which side is newer: the device counts its
// own changes, the copy carries the number it had when written, and the sync after log-in takes
// the higher. Nothing is uploaded before the copy has been read in this run.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "playerservice/PlayerServiceClient.h"

class GamePlayData {
 public:
  using UserData = std::map<std::string, platform::playerservice::UserDataRecord>;

  static constexpr const char* savedDataVersion = "SavedDataVersion";
  static constexpr const char* weapon = "Weapon";
  static constexpr const char* money = "PlayerMoney";
  static constexpr const char* mapLevel = "PlayerMapLevel";
  static constexpr const char* defuseMapLevel = "PlayerMapLevel_Defuse";
  static constexpr const char* mapIsLocked = "MapIsUnlocked";
  static constexpr const char* headshotNum = "HeadshotNum";
  static constexpr const char* killNum = "KillNum";
  static constexpr const char* headIndex = "HeadIndex";
  static constexpr const char* isNeedDownLoadLeaderboard = "IsNeedDownLoadLeaderboard";
  static constexpr const char* grenadeNum = "Grenade";
  static constexpr const char* defuseBombNums = "DefuseBombNums";

  // The local record version + 1 (every coin change, every finished mission).
  static void AddLocalDataVersion();
  // Writes the cloud copy once the copy has been read this run; otherwise logs "Cannot Upload
  // Data" and leaves the version alone. The write expects the entry version last seen, so a
  // second device's newer copy is never overwritten blindly: on a conflict the copy is read
  // again and the sync decides once more.
  static void SaveCloudData();
  // The sync after log-in with the per-player data read then (null: none).
  static void DealPlayFabSavedData(const UserData* resultData);

  // The record text of the local values with the given version, in the stored layout.
  static std::string BuildRecordText(int version);

  struct CloudRecord {
    int version = 0;
    std::string weapon;
    int money = 0;
    std::string mapLevels, mapUnlocked;
    int headshots = 0, kills = 0, headIndex = 0, needDownload = 0, grenades = 0;
    std::optional<std::string> defuseMapLevels;
    std::optional<int> defusedBombs;
  };
  // The record, or nullopt with `why` when it is not JSON or lacks a required field.
  static std::optional<CloudRecord> ParseRecord(const std::string& text, std::string& why);
};
