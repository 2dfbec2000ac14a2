#pragma once
// The run's one session at the player service: the account tied to the device's identifier,
// the display name, country and head icon, the three statistics and their boards, the
// title-wide configuration and the per-player data that carries the cloud copy of the record.
// Every call returns at once; answers arrive on the main thread. A failed log-in leaves the run
// offline: everything that needs the session does nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/online/LeaderBoardType.h"
#include "game/online/PlayFabPlayerInfo.h"
#include "playerservice/PlayerServiceClient.h"

// Where the service is: --service-url, else "serviceUrl" of <data folder>/online.json, else
// the embedded server with its database under <data folder>/playerservice.
struct OnlineSettings {
  std::string serviceUrl;
  // With no serviceUrl: the in-process service the program links and passes in (the client
  // library carries none of its own).
  std::shared_ptr<platform::playerservice::EmbeddedService> embedded;
  std::string embeddedDataFolder;
  std::string embeddedSeedFolder;
  double timeoutSeconds = 10.0;
};

class PlayFabManager {
 public:
  using UserData = std::map<std::string, platform::playerservice::UserDataRecord>;

  static PlayFabManager* instance;

  explicit PlayFabManager(const OnlineSettings& settings);
  // Answers still out are dropped: their callbacks find no manager and do nothing.
  ~PlayFabManager();
  PlayFabManager(const PlayFabManager&) = delete;
  PlayFabManager& operator=(const PlayFabManager&) = delete;

  // Starts the client and logs in, once per run; later calls do nothing.
  void Activate();

  std::optional<platform::playerservice::LoginResult> _loginResult;
  int maxDownloadNum = 100;
  std::string velmarPlayerData = "VelmarPlayerData";
  int playfabDataSavedVersion = 0;
  bool isFirstDownDownData = false;
  std::vector<std::string> unityAdsFirstList;
  bool isDownLoadingGlobalHeadShotLeaderBoard = false;
  bool isDownLoadingGlobalKillLeaderBoard = false;
  bool isDownLoadingGlobalDefuseLeaderBorad = false;
  bool isNeedDownLoadGlobaHeadShotLeaderboard = true;
  bool isNeedDownLoadGlobaKillLeaderboard = true;
  bool isNeedDownLoadGlobalDefuseDeaderboard = true;
  std::string selfDisPlayName;
  int _headIconIndex = -1;
  bool isHighlyRecommentedDataAlreadyDownload = false;
  int showInterval = 1;
  // Title data kept for the promotion of other games: the last promotion messages the service
  // gave this run (empty when none) and whether the featured panel may show on the first visit.
  std::string commonPromotionMessages;
  std::string highlyPromotionMessages;
  bool isFirstAppShowHighRecommented = false;

  bool IsLoginedPlayFab() const { return _isLoginedPlayFab; }
  // The log-in was answered with a failure: the run stays offline.
  bool LoginFailed() const { return _loginFailed; }
  void LoginPlayFab_Local();
  std::string GetSelfPlayFabId() const;
  std::string GetSelfDisPlayName();
  void SetSelfName(const std::string& name);
  void UpdateDisplayName(std::string name, bool isMust);
  int GetHeadIconIndex(bool isUpdateNum);
  void ChangeHeadIconIndex(int index);

  void UpdateCurrentGameLeaderboard(int num, LeaderBoardType type);
  void UpdatePlayerStatistics(int updateValue, const std::string& targetLeaderboardName);

  void DownloadGlobalHeadShotLeaderBoard();
  void DownloadGlobalKillLeaderBoard();
  void DownloadGlobalDefuseLeaderBoard();
  void DownloadGlobalLeaderBoard(LeaderBoardType type);
  std::vector<PlayFabPlayerInfo> GetHeadShotLeadboardInfoList() const { return Board(LeaderBoardType::HeadShot).rows; }
  std::vector<PlayFabPlayerInfo> GetKillLeaderBoardInfoList() const { return Board(LeaderBoardType::Kill).rows; }
  std::vector<PlayFabPlayerInfo> GetDefuseLeaderBoardInfoList() const { return Board(LeaderBoardType::Defuse).rows; }
  std::vector<PlayFabPlayerInfo> GetLeaderBoardInfoList(LeaderBoardType type) const { return Board(type).rows; }
  const PlayFabPlayerInfo* GetSelfHeadShotRankInfo() const { return SelfRow(LeaderBoardType::HeadShot); }
  const PlayFabPlayerInfo* GetSelfKillRankInfo() const { return SelfRow(LeaderBoardType::Kill); }
  const PlayFabPlayerInfo* GetSelfDefuseRankInfo() const { return SelfRow(LeaderBoardType::Defuse); }
  const PlayFabPlayerInfo* GetSelfRankInfo(LeaderBoardType type) const { return SelfRow(type); }
  void ClearLeaderBoardInfo(LeaderBoardType lbt);
  void UpdateHeadShotLeaderBoard() { isNeedDownLoadGlobaHeadShotLeaderboard = true; }
  void UpdatKillLeaderBoard() { isNeedDownLoadGlobaKillLeaderboard = true; }
  bool IsDownloadingLeaderBoard(LeaderBoardType type) const;

  void ClientGetUserData(const std::string& playFabId, std::function<void(bool, const UserData*)> callBack);
  // Writes one public entry. A condition makes the write fail with "VersionConflict" when the
  // stored entry moved on (the cloud save's guard against a second device); `done` (optional)
  // hears the outcome: the entry's new version, or the failure.
  void UpdateUserData_Client(const std::string& key, const std::string& value);
  void UpdateUserData_Client(
      const std::string& key, const std::string& value, platform::playerservice::DataWriteCondition condition,
      std::function<void(bool ok, std::int64_t version, const platform::playerservice::Error*)> done);

  void DownLoadCommonPromotionImageFromFileManagement(const std::string& playfabTextureName);
  void DownLoadHighlyPromotionImageFromFileManagement(const std::string& playfabTextureName);

  void ClearPlayFabData();
  void TriggerCustomEvent(const std::string& analystics);

  // The title data answer, entry by entry in the service's order (public for tests).
  void HandleTitleData(const std::map<std::string, std::string>& data);
  // The version of the cloud record's entry at the service as last read or written; nullopt
  // while no entry is known (the first upload then asks that none exists yet).
  std::optional<std::int64_t> cloudEntryVersion;
  // The cloud save's upload in flight, a change waiting for it, and the conflicts settled so far.
  bool cloudUploadOut = false;
  bool cloudUploadAgain = false;
  int cloudConflictRounds = 0;

  // "ab" + three spaces, "" → "Guest", at most 24 characters; counted in characters, not bytes.
  static std::string NormaliseDisplayName(std::string name);
  // Characters (UTF-8 code points) of a text.
  static std::size_t CharacterCount(const std::string& text);

 private:
  struct BoardCache {
    std::vector<PlayFabPlayerInfo> rows;  // the service's order
    std::optional<PlayFabPlayerInfo> self;
  };
  using Fail = platform::playerservice::OnFailure;

  BoardCache& Board(LeaderBoardType type) { return _boards[static_cast<int>(type)]; }
  const BoardCache& Board(LeaderBoardType type) const { return _boards[static_cast<int>(type)]; }
  const PlayFabPlayerInfo* SelfRow(LeaderBoardType type) const;
  bool* DownloadingFlag(LeaderBoardType type);
  bool* NeedDownloadFlag(LeaderBoardType type);

  void OnLoginSuccess(const platform::playerservice::LoginResult& result);
  void RequestOwnRank(LeaderBoardType type);
  void OnProfile(const platform::playerservice::PlayerProfile& profile);
  void OnBoard(LeaderBoardType type, const std::vector<platform::playerservice::LeaderboardEntry>& rows);
  void FetchAvatar(const std::string& playerId, const std::string& url);
  void FetchPromotionPicture(const std::string& name, bool highly);
  // Sends a call that needs the session. A session the service no longer knows is renewed once
  // per run by logging in again, and the call is sent once more.
  void Send(std::function<void(Fail)> send, Fail fail);
  // Wraps a callback so it does nothing once this manager is gone.
  template <class F> auto Guard(F f);
  static void ErrorReport(const platform::playerservice::Error& e);

  std::unique_ptr<platform::playerservice::PlayerServiceClient> _client;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  OnlineSettings _settings;
  bool _activated = false;
  bool _isLoginedPlayFab = false;
  bool _loginFailed = false;
  bool _sessionRenewed = false;
  // Names and icons drawn for a new player come from their own stream: answers arrive at
  // frames no seed fixes, and must not move the draws a seeded battle replays.
  std::mt19937 _random;
  BoardCache _boards[4];
};

namespace engine {
struct AppOptions;
}
// The settings of a run: --service-url, else "serviceUrl" of <data folder>/online.json, else
// embedded. A malformed online.json is logged and ignored.
OnlineSettings ReadOnlineSettings(const engine::AppOptions& options, const std::string& dataFolder,
                                  const std::string& resourcesFolder);
