#pragma once
// The game's client of the player service. Every call is asynchronous: it returns at once, the
// request runs on a worker thread, and exactly one of its two callbacks runs later on the game's
// main thread (through ClientConfig::postToMainThread). Requests sent together may answer in any
// order. Every request has a time-out; a refused or dead connection ends in the failure callback.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::playerservice {

// A failure as the service reported it, or as the transport saw it. Transport codes (httpStatus 0):
// "ConnectionFailed", "Timeout", "InvalidResponse", "NotLoggedIn", "Cancelled", "NotStarted".
struct Error {
  int httpStatus = 0;
  std::string code;
  std::string message;
};

// A player service run inside the game's own process, used when no service address is set. The
// client library carries no server: the program that wants one links an implementation
// (velmar_playerd_embedded, playerd/EmbeddedService.h) and passes it in.
class EmbeddedService {
 public:
  virtual ~EmbeddedService() = default;
  // Starts serving over `dataFolder` (seeded once from `seedFolder` when that is set) and returns
  // the base address ("http://127.0.0.1:PORT"). Throws std::runtime_error when it cannot.
  virtual std::string Start(const std::string& dataFolder, const std::string& seedFolder) = 0;
  // Stops serving; called after the client's last request.
  virtual void Stop() = 0;
};

struct ClientConfig {
  std::string serviceUrl;  // e.g. "https://players.example.org"; empty = `embedded`
  std::shared_ptr<EmbeddedService> embedded;
  std::string dataFolder;  // embedded: folder of the SQLite file (created when missing)
  std::string seedFolder;  // embedded: loaded once, on the first start of a fresh database
  // Runs a callback on the game's main thread. Required; the engine's main-thread queue goes here.
  std::function<void(std::function<void()>)> postToMainThread;
  double timeoutSeconds = 10.0;  // whole request, connection included
  double connectTimeoutSeconds = 5.0;
  int workerThreads = 4;  // requests in flight at once
  std::string region;     // two-letter region of the device's locale, sent at log-in
};

struct Location {
  std::string countryCode;  // two letters
};

struct LoginResult {
  std::string playerId;
  std::string sessionTicket;  // kept by the client for later calls
  bool newlyCreated = false;
};

struct PlayerProfile {
  std::string playerId;
  std::optional<std::string> displayName;
  std::optional<std::string> avatarUrl;
  std::vector<Location> locations;  // empty when the country is unknown
};

struct LeaderboardEntry {
  int position = 0;  // 0-based
  int64_t value = 0;
  std::string playerId;
  std::optional<std::string> displayName;
  std::optional<std::string> avatarUrl;
  std::vector<Location> locations;
};

enum class DataPermission { Public, Private };

struct UserDataRecord {
  std::string value;
  DataPermission permission = DataPermission::Public;
  int64_t version = 0;
  int64_t updatedAt = 0;  // Unix seconds
};

// Optional condition of a per-player data write; a mismatch fails with code "VersionConflict".
struct DataWriteCondition {
  std::optional<int64_t> expectedVersion;  // the stored version must equal this
  bool onlyIfAbsent = false;               // the key must not exist yet
};

struct StatisticUpdate {
  std::string name;
  int64_t value = 0;
};

template <typename T> using OnSuccess = std::function<void(const T&)>;
using OnDone = std::function<void()>;
using OnFailure = std::function<void(const Error&)>;

class PlayerServiceClient {
 public:
  explicit PlayerServiceClient(ClientConfig config);
  // Cancels queued requests (their failure callbacks get "Cancelled"), then stops the workers and
  // the embedded server.
  ~PlayerServiceClient();
  PlayerServiceClient(const PlayerServiceClient&) = delete;
  PlayerServiceClient& operator=(const PlayerServiceClient&) = delete;

  // Starts the workers and, in embedded mode, the in-process server. False with a reason when the
  // embedded server cannot start; calls made afterwards fail with "NotStarted".
  bool Start(std::string* error = nullptr);
  std::string ServiceUrl() const;  // the embedded server's address in embedded mode
  bool IsEmbedded() const;
  bool IsLoggedIn() const;
  std::string PlayerId() const;  // empty before log-in

  void LoginWithCustomId(const std::string& customId, bool createAccount, OnSuccess<LoginResult> ok, OnFailure fail);
  void GetPlayerProfile(const std::string& playerId, OnSuccess<PlayerProfile> ok, OnFailure fail);
  void UpdateUserTitleDisplayName(const std::string& name, OnSuccess<std::string> ok, OnFailure fail);
  void UpdateAvatarUrl(const std::string& url, OnDone ok, OnFailure fail);
  // All entries of a player (private ones only for the player itself).
  void GetUserData(const std::string& playerId, OnSuccess<std::map<std::string, UserDataRecord>> ok, OnFailure fail);
  // Success gets the entry's new version.
  void UpdateUserData(const std::string& key, const std::string& value, DataPermission permission,
                      DataWriteCondition condition, OnSuccess<int64_t> ok, OnFailure fail);
  void GetTitleData(const std::vector<std::string>& keys, OnSuccess<std::map<std::string, std::string>> ok,
                    OnFailure fail);
  void UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, OnDone ok, OnFailure fail);
  void GetLeaderboard(const std::string& statistic, int startPosition, int maxRows,
                      OnSuccess<std::vector<LeaderboardEntry>> ok, OnFailure fail);
  void GetLeaderboardAroundPlayer(const std::string& statistic, const std::string& playerId, int maxRows,
                                  OnSuccess<std::vector<LeaderboardEntry>> ok, OnFailure fail);
  // Address of a stored content file; `method` must be "GET".
  void GetContentDownloadUrl(const std::string& key, const std::string& method, OnSuccess<std::string> ok,
                             OnFailure fail);
  // Fetches any address (a content download address) as bytes, with the same time-out.
  void Download(const std::string& url, OnSuccess<std::string> ok, OnFailure fail);
  // Drops the session ticket and player id; later calls fail with "NotLoggedIn" until a log-in.
  void ForgetAllCredentials();

  // Requests of every client in the process still queued or being sent. Once a request's answer
  // has been handed to postToMainThread it no longer counts: its callback runs when the main
  // thread next drains its queue.
  static std::size_t CallsInFlight();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace platform::playerservice
