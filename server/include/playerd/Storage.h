#pragma once
// The one storage interface behind the service. Two back ends implement it: SQLite (one file, WAL,
// the default) and PostgreSQL through libpq. Every statement is parameterised; no value is ever
// pasted into SQL text. All methods are safe to call from many threads at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace playerd {

struct Config;

struct PlayerRow {
  int64_t id = 0;           // internal key, never leaves the server
  std::string publicId;     // the player id clients see (16 upper-case hex digits)
  std::string displayName;  // empty when never set
  std::string avatarUrl;
  std::string countryCode;  // empty when unknown
  int64_t createdAt = 0;    // Unix seconds
  int64_t lastLoginAt = 0;
};

enum class Permission { Public = 0, Private = 1 };

struct DataEntry {
  std::string key;
  std::string value;
  Permission permission = Permission::Public;
  int64_t version = 0;  // 1 on first write, +1 on every write
  int64_t updatedAt = 0;
};

// Condition of a per-player data write.
struct WriteCondition {
  enum class Kind { None, ExpectVersion, OnlyIfAbsent } kind = Kind::None;
  int64_t expectedVersion = 0;
};

struct DataWriteResult {
  enum class Status { Ok, Conflict, TooManyEntries } status = Status::Ok;
  int64_t version = 0;  // the new version (Ok) or the stored one (Conflict; 0 = absent)
};

struct StatisticDefinition {
  std::string name;
  std::string aggregation = "last";  // "last", "max" or "sum"
};

struct StatisticValue {
  std::string statistic;
  int64_t playerId = 0;
  int64_t value = 0;
  int64_t reachedAt = 0;  // microsecond stamp of when the value was reached (tie order)
};

struct ContentFile {
  std::string key;
  std::string contentType;
  std::string data;
  int64_t updatedAt = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;
  virtual std::string Kind() const = 0;
  // Applies every schema migration not yet recorded; returns the schema version reached.
  virtual int Migrate() = 0;
  virtual int SchemaVersion() = 0;
  virtual bool Ping() = 0;

  // Finds the player of a custom id (given hashed); creates one when `create` and none exists.
  // `created` tells which happened. nullopt: no such player and not created.
  virtual std::optional<PlayerRow> FindOrCreatePlayer(const std::string& customIdHash, bool create,
                                                      const std::string& newPublicId, int64_t now, bool& created) = 0;
  virtual void RecordLogin(int64_t playerId, const std::string& countryCode, int64_t now) = 0;
  virtual std::optional<PlayerRow> PlayerByPublicId(const std::string& publicId) = 0;
  virtual std::vector<PlayerRow> PlayersByIds(const std::vector<int64_t>& ids) = 0;
  virtual void SetDisplayName(int64_t playerId, const std::string& name) = 0;
  virtual void SetAvatarUrl(int64_t playerId, const std::string& url) = 0;

  virtual void CreateSession(const std::string& ticketHash, int64_t playerId, int64_t expiresAt) = 0;
  // The player of a live session, or nullopt when unknown or expired at `now`.
  virtual std::optional<int64_t> SessionPlayer(const std::string& ticketHash, int64_t now, int64_t& expiresAt) = 0;
  virtual void DeleteSession(const std::string& ticketHash) = 0;
  virtual int64_t DeleteExpiredSessions(int64_t now) = 0;

  virtual std::vector<DataEntry> PlayerData(int64_t playerId) = 0;
  virtual DataWriteResult WritePlayerData(int64_t playerId, const DataEntry& entry, const WriteCondition& cond,
                                          int maxEntries) = 0;

  virtual std::vector<std::pair<std::string, std::string>> TitleData(const std::vector<std::string>& keys) = 0;
  virtual void PutTitleData(const std::string& key, const std::string& value, int64_t now) = 0;

  virtual std::vector<StatisticDefinition> Statistics() = 0;
  virtual void PutStatistic(const StatisticDefinition& def, int64_t now) = 0;
  // Writes every value in one transaction.
  virtual void WriteStatisticValues(const std::vector<StatisticValue>& values, int64_t now) = 0;
  // Streams every value of one statistic (to rebuild the in-memory board at start).
  virtual void LoadStatisticValues(const std::string& statistic,
                                   const std::function<void(const StatisticValue&)>& fn) = 0;
  // The values one player holds on the named statistics (absent ones are left out).
  virtual std::vector<StatisticValue> PlayerStatistics(int64_t playerId,
                                                       const std::vector<std::string>& statistics) = 0;

  virtual std::optional<ContentFile> Content(const std::string& key) = 0;
  virtual void PutContent(const ContentFile& file) = 0;

  virtual std::optional<std::string> Meta(const std::string& key) = 0;
  virtual void PutMeta(const std::string& key, const std::string& value) = 0;
  // Writes only when the key is absent, so instances starting together agree on one value.
  virtual void InsertMeta(const std::string& key, const std::string& value) = 0;

  // SQLite only: a consistent copy of the live database into `path`. Throws elsewhere.
  virtual void Backup(const std::string& path) = 0;
};

// Opens the storage the config names. Throws std::runtime_error when it cannot.
std::unique_ptr<Storage> OpenStorage(const Config& config);
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, int connections);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& dsn, int connections);

}  // namespace playerd
