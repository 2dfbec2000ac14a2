// SQLite back end: one file in WAL mode. Reads share a pool of connections; every write goes
// through one write connection under a mutex, so writers never meet SQLITE_BUSY from each other.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "ConnectionPool.h"
#include "Schema.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {
namespace {

class Conn;

// A prepared statement borrowed from a connection's cache; reset when it goes out of scope.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* s) : _db(db), _s(s) {}
  ~Stmt() {
    sqlite3_reset(_s);
    sqlite3_clear_bindings(_s);
  }
  Stmt& Bind(int i, int64_t v) {
    Check(sqlite3_bind_int64(_s, i, v));
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    Check(sqlite3_bind_text(_s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  bool Step() {
    int rc = sqlite3_step(_s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(_db));
  }
  void Run() {
    while (Step()) {
    }
  }
  int64_t Int(int c) { return sqlite3_column_int64(_s, c); }
  bool IsNull(int c) { return sqlite3_column_type(_s, c) == SQLITE_NULL; }
  std::string Text(int c) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(_s, c));
    int n = sqlite3_column_bytes(_s, c);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(std::string("sqlite bind: ") + sqlite3_errmsg(_db));
  }
  sqlite3* _db;
  sqlite3_stmt* _s;
};

class Conn {
 public:
  Conn(const std::string& path, bool create) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
      std::string msg = _db ? sqlite3_errmsg(_db) : "out of memory";
      sqlite3_close(_db);
      throw std::runtime_error("cannot open sqlite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(_db, 10000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=ON");
  }
  ~Conn() {
    for (auto& [sql, s] : _cache) sqlite3_finalize(s);
    sqlite3_close(_db);
  }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown";
      sqlite3_free(err);
      throw std::runtime_error("sqlite: " + msg);
    }
  }
  // SQLite's transaction words, for Transaction<Conn>. IMMEDIATE takes the write lock up front.
  void Begin() { Exec("BEGIN IMMEDIATE"); }
  void Commit() { Exec("COMMIT"); }
  void Rollback() noexcept {
    try {
      Exec("ROLLBACK");
    } catch (...) {
    }
  }
  Stmt Prepare(const std::string& sql) {
    auto it = _cache.find(sql);
    if (it == _cache.end()) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(_db));
      it = _cache.emplace(sql, s).first;
    }
    return Stmt(_db, it->second);
  }
  sqlite3* Raw() { return _db; }

 private:
  sqlite3* _db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> _cache;
};

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, int connections) : _path(path) {
    _writer = std::make_unique<Conn>(path, true);
    for (int i = 0; i < std::max(1, connections); ++i) _readers.Add(std::make_unique<Conn>(path, false));
    // Checkpoints (copying the log into the database, two fsyncs) run on a thread of their own, so
    // a commit never waits for one. Replaces the automatic checkpoint on the writer.
    _checkpointer = std::make_unique<Conn>(path, false);
    sqlite3_wal_hook(_writer->Raw(), &SqliteStorage::OnWalCommit, this);
    _checkpointThread = std::thread([this] { CheckpointLoop(); });
    _writerThread = std::thread([this] { WriterLoop(); });
  }
  ~SqliteStorage() override {
    {
      std::lock_guard l(_batchMutex);
      _stopping = true;
    }
    _batchCv.notify_one();
    _writerThread.join();
    {
      std::lock_guard l(_checkpointMutex);
      _checkpointStop = true;
    }
    _checkpointCv.notify_one();
    _checkpointThread.join();
  }

  std::string Kind() const override { return "sqlite"; }

  int Migrate() override {
    std::lock_guard w(_writeMutex);
    _writer->Exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)");
    int current = CurrentVersion(*_writer);
    const auto& steps = schema::SqliteMigrations();
    for (int v = current + 1; v <= static_cast<int>(steps.size()); ++v) {
      Transaction tx(*_writer);
      _writer->Exec(steps[static_cast<size_t>(v - 1)]);
      _writer->Prepare("INSERT INTO schema_migrations(version, applied_at) VALUES (?, strftime('%s','now'))")
          .Bind(1, v)
          .Run();
      tx.Commit();
      log::Info("schema migrated", {{"storage", "sqlite"}, {"version", v}});
    }
    return static_cast<int>(steps.size());
  }

  int SchemaVersion() override {
    std::lock_guard w(_writeMutex);
    return CurrentVersion(*_writer);
  }

  bool Ping() override {
    try {
      auto c = Lease();
      auto s = c->Prepare("SELECT 1");
      return s.Step();
    } catch (...) {
      return false;
    }
  }

  std::optional<PlayerRow> FindOrCreatePlayer(const std::string& customIdHash, bool create,
                                              const std::string& newPublicId, int64_t now, bool& created) override {
    created = false;
    if (auto p = PlayerWhere("custom_id_hash = ?", customIdHash)) return p;
    if (!create) return std::nullopt;
    {
      std::lock_guard w(_writeMutex);
      _writer
          ->Prepare(
              "INSERT INTO players(public_id, custom_id_hash, created_at, last_login_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(custom_id_hash) DO NOTHING")
          .Bind(1, newPublicId)
          .Bind(2, customIdHash)
          .Bind(3, now)
          .Bind(4, now)
          .Run();
      created = sqlite3_changes(_writer->Raw()) > 0;
    }
    return PlayerWhere("custom_id_hash = ?", customIdHash);
  }

  void RecordLogin(int64_t playerId, const std::string& countryCode, int64_t now) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("UPDATE players SET country_code = ?, last_login_at = ? WHERE id = ?")
        .Bind(1, countryCode)
        .Bind(2, now)
        .Bind(3, playerId)
        .Run();
  }

  std::optional<PlayerRow> PlayerByPublicId(const std::string& publicId) override {
    return PlayerWhere("public_id = ?", publicId);
  }

  std::vector<PlayerRow> PlayersByIds(const std::vector<int64_t>& ids) override {
    std::vector<PlayerRow> out;
    auto c = Lease();
    for (int64_t id : ids) {
      auto s = c->Prepare(kPlayerSelect + std::string("id = ?"));
      s.Bind(1, id);
      if (s.Step()) out.push_back(ReadPlayer(s));
    }
    return out;
  }

  void SetDisplayName(int64_t playerId, const std::string& name) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("UPDATE players SET display_name = ? WHERE id = ?").Bind(1, name).Bind(2, playerId).Run();
  }

  void SetAvatarUrl(int64_t playerId, const std::string& url) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("UPDATE players SET avatar_url = ? WHERE id = ?").Bind(1, url).Bind(2, playerId).Run();
  }

  void CreateSession(const std::string& ticketHash, int64_t playerId, int64_t expiresAt) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("INSERT INTO sessions(ticket_hash, player_id, expires_at) VALUES (?, ?, ?)")
        .Bind(1, ticketHash)
        .Bind(2, playerId)
        .Bind(3, expiresAt)
        .Run();
  }

  std::optional<int64_t> SessionPlayer(const std::string& ticketHash, int64_t now, int64_t& expiresAt) override {
    auto c = Lease();
    auto s = c->Prepare("SELECT player_id, expires_at FROM sessions WHERE ticket_hash = ? AND expires_at > ?");
    s.Bind(1, ticketHash).Bind(2, now);
    if (!s.Step()) return std::nullopt;
    expiresAt = s.Int(1);
    return s.Int(0);
  }

  void DeleteSession(const std::string& ticketHash) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("DELETE FROM sessions WHERE ticket_hash = ?").Bind(1, ticketHash).Run();
  }

  int64_t DeleteExpiredSessions(int64_t now) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("DELETE FROM sessions WHERE expires_at <= ?").Bind(1, now).Run();
    return sqlite3_changes(_writer->Raw());
  }

  std::vector<DataEntry> PlayerData(int64_t playerId) override {
    auto c = Lease();
    auto s = c->Prepare(
        "SELECT key, value, permission, version, updated_at FROM player_data WHERE player_id = ? ORDER BY key");
    s.Bind(1, playerId);
    std::vector<DataEntry> out;
    while (s.Step())
      out.push_back(DataEntry{s.Text(0), s.Text(1), static_cast<Permission>(s.Int(2)), s.Int(3), s.Int(4)});
    return out;
  }

  DataWriteResult WritePlayerData(int64_t playerId, const DataEntry& e, const WriteCondition& cond,
                                  int maxEntries) override {
    std::lock_guard w(_writeMutex);
    Transaction tx(*_writer);
    int64_t stored = 0;
    {
      auto s = _writer->Prepare("SELECT version FROM player_data WHERE player_id = ? AND key = ?");
      s.Bind(1, playerId).Bind(2, e.key);
      if (s.Step()) stored = s.Int(0);
    }
    if ((cond.kind == WriteCondition::Kind::OnlyIfAbsent && stored != 0) ||
        (cond.kind == WriteCondition::Kind::ExpectVersion && stored != cond.expectedVersion))
      return {DataWriteResult::Status::Conflict, stored};
    if (stored == 0) {
      auto s = _writer->Prepare("SELECT COUNT(*) FROM player_data WHERE player_id = ?");
      s.Bind(1, playerId);
      s.Step();
      if (s.Int(0) >= maxEntries) return {DataWriteResult::Status::TooManyEntries, 0};
    }
    _writer
        ->Prepare(
            "INSERT INTO player_data(player_id, key, value, permission, version, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(player_id, key) DO UPDATE SET value = excluded.value, permission = excluded.permission, "
            "version = excluded.version, updated_at = excluded.updated_at")
        .Bind(1, playerId)
        .Bind(2, e.key)
        .Bind(3, e.value)
        .Bind(4, static_cast<int64_t>(e.permission))
        .Bind(5, stored + 1)
        .Bind(6, e.updatedAt)
        .Run();
    tx.Commit();
    return {DataWriteResult::Status::Ok, stored + 1};
  }

  std::vector<std::pair<std::string, std::string>> TitleData(const std::vector<std::string>& keys) override {
    auto c = Lease();
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& k : keys) {
      auto s = c->Prepare("SELECT value FROM title_data WHERE key = ?");
      s.Bind(1, k);
      if (s.Step()) out.emplace_back(k, s.Text(0));
    }
    return out;
  }

  void PutTitleData(const std::string& key, const std::string& value, int64_t now) override {
    std::lock_guard w(_writeMutex);
    _writer
        ->Prepare(
            "INSERT INTO title_data(key, value, updated_at) VALUES (?, ?, ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
        .Bind(1, key)
        .Bind(2, value)
        .Bind(3, now)
        .Run();
  }

  std::vector<StatisticDefinition> Statistics() override {
    auto c = Lease();
    auto s = c->Prepare("SELECT name, aggregation FROM statistics ORDER BY name");
    std::vector<StatisticDefinition> out;
    while (s.Step()) out.push_back({s.Text(0), s.Text(1)});
    return out;
  }

  void PutStatistic(const StatisticDefinition& def, int64_t now) override {
    std::lock_guard w(_writeMutex);
    _writer
        ->Prepare(
            "INSERT INTO statistics(name, aggregation, updated_at) VALUES (?, ?, ?) "
            "ON CONFLICT(name) DO UPDATE SET aggregation = excluded.aggregation, updated_at = excluded.updated_at")
        .Bind(1, def.name)
        .Bind(2, def.aggregation)
        .Bind(3, now)
        .Run();
  }

  // Group commit: posts queue up for one writer thread, which stores everything queued so far in
  // one transaction and only then releases the posters. The writer never waits for a poster to be
  // scheduled before starting the next batch, and wakes each poster alone.
  void WriteStatisticValues(const std::vector<StatisticValue>& values, int64_t now) override {
    auto me = std::make_shared<Pending>(&values, now);
    bool idle;
    {
      std::lock_guard l(_batchMutex);
      idle = _batch.empty();
      _batch.push_back(me);
    }
    if (idle) _batchCv.notify_one();
    me->done.wait(false, std::memory_order_acquire);
    if (me->error) std::rethrow_exception(me->error);
  }

  void LoadStatisticValues(const std::string& statistic,
                           const std::function<void(const StatisticValue&)>& fn) override {
    auto c = Lease();
    auto s = c->Prepare("SELECT player_id, value, reached_at FROM statistic_values WHERE statistic = ?");
    s.Bind(1, statistic);
    while (s.Step()) fn(StatisticValue{statistic, s.Int(0), s.Int(1), s.Int(2)});
  }

  std::vector<StatisticValue> PlayerStatistics(int64_t playerId, const std::vector<std::string>& statistics) override {
    auto c = Lease();
    std::vector<StatisticValue> out;
    for (const auto& name : statistics) {
      auto s = c->Prepare("SELECT value, reached_at FROM statistic_values WHERE statistic = ? AND player_id = ?");
      s.Bind(1, name).Bind(2, playerId);
      if (s.Step()) out.push_back(StatisticValue{name, playerId, s.Int(0), s.Int(1)});
    }
    return out;
  }

  std::optional<ContentFile> Content(const std::string& key) override {
    auto c = Lease();
    auto s = c->Prepare("SELECT content_type, data, updated_at FROM content WHERE key = ?");
    s.Bind(1, key);
    if (!s.Step()) return std::nullopt;
    return ContentFile{key, s.Text(0), s.Text(1), s.Int(2)};
  }

  // The row is written with a blob of zeros, then the bytes are streamed into it: an INSERT with
  // the bytes bound would first assemble the whole row, a second copy of the file, in memory.
  void PutContent(const ContentFile& f) override {
    std::lock_guard w(_writeMutex);
    Transaction tx(*_writer);
    int64_t row = 0;
    {
      auto s = _writer->Prepare(
          "INSERT INTO content(key, content_type, data, updated_at) VALUES (?, ?, zeroblob(?), ?) "
          "ON CONFLICT(key) DO UPDATE SET content_type = excluded.content_type, data = excluded.data, "
          "updated_at = excluded.updated_at RETURNING rowid");
      s.Bind(1, f.key).Bind(2, f.contentType).Bind(3, static_cast<int64_t>(f.data.size())).Bind(4, f.updatedAt);
      if (!s.Step()) throw std::runtime_error("sqlite: content row not written");
      row = s.Int(0);
      s.Run();
    }
    if (!f.data.empty()) {
      sqlite3_blob* blob = nullptr;
      if (sqlite3_blob_open(_writer->Raw(), "main", "content", "data", row, 1, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        throw std::runtime_error(std::string("sqlite blob open: ") + sqlite3_errmsg(_writer->Raw()));
      }
      int rc = SQLITE_OK;
      constexpr size_t kPiece = 1 << 20;
      for (size_t off = 0; off < f.data.size() && rc == SQLITE_OK; off += kPiece)
        rc = sqlite3_blob_write(blob, f.data.data() + off, static_cast<int>(std::min(kPiece, f.data.size() - off)),
                                static_cast<int>(off));
      std::string msg = rc == SQLITE_OK ? "" : sqlite3_errmsg(_writer->Raw());
      sqlite3_blob_close(blob);
      if (rc != SQLITE_OK) throw std::runtime_error("sqlite blob write: " + msg);
    }
    tx.Commit();
  }

  std::optional<std::string> Meta(const std::string& key) override {
    auto c = Lease();
    auto s = c->Prepare("SELECT value FROM meta WHERE key = ?");
    s.Bind(1, key);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  void PutMeta(const std::string& key, const std::string& value) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("INSERT INTO meta(key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .Bind(1, key)
        .Bind(2, value)
        .Run();
  }

  void InsertMeta(const std::string& key, const std::string& value) override {
    std::lock_guard w(_writeMutex);
    _writer->Prepare("INSERT INTO meta(key, value) VALUES (?, ?) ON CONFLICT(key) DO NOTHING")
        .Bind(1, key)
        .Bind(2, value)
        .Run();
  }

  void Backup(const std::string& path) override {
    // The online backup API copies page by page; readers and (between steps) writers go on.
    sqlite3* dest = nullptr;
    if (sqlite3_open(path.c_str(), &dest) != SQLITE_OK) {
      sqlite3_close(dest);
      throw std::runtime_error("cannot open backup target " + path);
    }
    auto c = Lease();
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", c->Raw(), "main");
    if (!b) {
      std::string msg = sqlite3_errmsg(dest);
      sqlite3_close(dest);
      throw std::runtime_error("backup init: " + msg);
    }
    int rc;
    do {
      rc = sqlite3_backup_step(b, 256);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    std::string msg = sqlite3_errmsg(dest);
    sqlite3_close(dest);
    if (rc != SQLITE_DONE) throw std::runtime_error("backup failed: " + msg);
  }

 private:
  static constexpr const char* kPlayerSelect =
      "SELECT id, public_id, display_name, avatar_url, country_code, created_at, last_login_at FROM players WHERE ";

  // A pooled read connection.
  ConnectionPool<Conn>::Lease Lease() { return _readers.Acquire(); }

  static PlayerRow ReadPlayer(Stmt& s) {
    return PlayerRow{s.Int(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Int(5), s.Int(6)};
  }
  std::optional<PlayerRow> PlayerWhere(const char* where, const std::string& arg) {
    auto c = Lease();
    auto s = c->Prepare(kPlayerSelect + std::string(where));
    s.Bind(1, arg);
    if (!s.Step()) return std::nullopt;
    return ReadPlayer(s);
  }
  static int CurrentVersion(Conn& c) {
    auto s = c.Prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    s.Step();
    return static_cast<int>(s.Int(0));
  }

  // One post waiting for its batch. Shared with the writer, which may still be waking it when
  // the poster has already returned.
  struct Pending {
    Pending(const std::vector<StatisticValue>* v, int64_t n) : values(v), now(n) {}
    const std::vector<StatisticValue>* values;
    int64_t now;
    std::exception_ptr error;
    std::atomic<bool> done{false};
  };
  using Group = std::vector<std::shared_ptr<Pending>>;

  void WriterLoop() {
    Group group;
    while (true) {
      {
        std::unique_lock l(_batchMutex);
        _batchCv.wait(l, [this] { return _stopping || !_batch.empty(); });
        if (_batch.empty()) return;  // stopping, and every post queued before is answered
        group.swap(_batch);
      }
      // A failed batch is written again post by post: one bad post fails alone, and a post is
      // answered as stored only when a transaction holding it committed.
      if (auto error = WriteGroup(group.begin(), group.end()); error && group.size() > 1) {
        for (auto it = group.begin(); it != group.end(); ++it) (*it)->error = WriteGroup(it, it + 1);
      } else {
        for (auto& p : group) p->error = error;
      }
      for (auto& p : group) {
        p->done.store(true, std::memory_order_release);
        p->done.notify_one();
      }
      group.clear();
    }
  }

  std::exception_ptr WriteGroup(Group::iterator from, Group::iterator to) {
    try {
      std::lock_guard w(_writeMutex);
      Transaction tx(*_writer);
      for (auto it = from; it != to; ++it)
        for (const auto& v : *(*it)->values)
          _writer
              ->Prepare(
                  "INSERT INTO statistic_values(statistic, player_id, value, reached_at, updated_at) VALUES (?, ?, ?, "
                  "?, ?) "
                  "ON CONFLICT(statistic, player_id) DO UPDATE SET value = excluded.value, "
                  "reached_at = excluded.reached_at, updated_at = excluded.updated_at")
              .Bind(1, v.statistic)
              .Bind(2, v.playerId)
              .Bind(3, v.value)
              .Bind(4, v.reachedAt)
              .Bind(5, (*it)->now)
              .Run();
      tx.Commit();
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  }

  std::mutex _batchMutex;
  std::condition_variable _batchCv;
  Group _batch;
  bool _stopping = false;

  // The log length SQLite's own automatic checkpoint uses.
  static constexpr int kCheckpointFrames = 1000;
  // After every commit on the writer, with the log's length in frames.
  static int OnWalCommit(void* self, sqlite3* db, const char*, int frames) {
    // A checkpointer that falls far behind (or fails) must not let the log grow without end:
    // then the writer checkpoints itself, as SQLite would.
    if (frames >= 20 * kCheckpointFrames)
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    else if (frames >= kCheckpointFrames) {
      auto* me = static_cast<SqliteStorage*>(self);
      {
        std::lock_guard l(me->_checkpointMutex);
        me->_checkpointWanted = true;
      }
      me->_checkpointCv.notify_one();
    }
    return SQLITE_OK;
  }
  void CheckpointLoop() {
    std::unique_lock l(_checkpointMutex);
    while (true) {
      _checkpointCv.wait(l, [this] { return _checkpointStop || _checkpointWanted; });
      if (_checkpointStop) return;
      _checkpointWanted = false;
      l.unlock();
      // Passive: copies what no reader still needs and never holds up the writer or readers.
      int rc = sqlite3_wal_checkpoint_v2(_checkpointer->Raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        log::Warn("sqlite checkpoint failed", {{"error", sqlite3_errmsg(_checkpointer->Raw())}});
      l.lock();
    }
  }
  std::mutex _checkpointMutex;
  std::condition_variable _checkpointCv;
  bool _checkpointWanted = false, _checkpointStop = false;
  std::unique_ptr<Conn> _checkpointer;
  std::thread _checkpointThread;

  std::string _path;
  std::mutex _writeMutex;
  std::unique_ptr<Conn> _writer;
  ConnectionPool<Conn> _readers;
  std::thread _writerThread;  // last: starts once everything it uses exists
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, int connections) {
  return std::make_unique<SqliteStorage>(path, connections);
}

}  // namespace playerd
