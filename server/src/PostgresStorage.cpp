// PostgreSQL back end through libpq: a pool of connections, every statement sent with
// PQexecParams (parameters travel apart from the SQL text), migrations under an advisory lock so
// two servers starting together cannot both apply a step.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "ConnectionPool.h"
#include "Schema.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {
namespace {

using Param = std::optional<std::string>;

// Owns one PGresult and clears it once. A move leaves null behind, which the destructor skips, so
// results can be returned by value and reassigned.
class Result {
 public:
  explicit Result(PGresult* r) : _r(r) {}
  ~Result() {
    if (_r) PQclear(_r);
  }
  Result(Result&& o) noexcept : _r(o._r) { o._r = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(Result&& o) noexcept {
    if (this != &o) {
      if (_r) PQclear(_r);
      _r = o._r;
      o._r = nullptr;
    }
    return *this;
  }
  int Rows() const { return PQntuples(_r); }
  bool IsNull(int row, int col) const { return PQgetisnull(_r, row, col); }
  // The length comes from libpq, not from a terminating zero, so bytea read in binary format keeps
  // its zero bytes. SQL NULL reads as an empty string; IsNull tells the two apart.
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(_r, row, col), static_cast<size_t>(PQgetlength(_r, row, col)));
  }
  // Works on text-format results only; Content decodes its binary integer itself. A NULL arrives
  // as empty text and makes stoll throw, which is why the MAX(version) queries use COALESCE.
  int64_t Int(int row, int col) const { return std::stoll(PQgetvalue(_r, row, col)); }
  PGresult* Raw() const { return _r; }

 private:
  PGresult* _r;
};

// One libpq connection whose statements throw std::runtime_error on failure. libpq allows one
// thread at a time on a connection, so it has to be used under a lease from the pool.
class PgConn {
 public:
  explicit PgConn(const std::string& dsn) {
    _c = PQconnectdb(dsn.c_str());
    if (PQstatus(_c) != CONNECTION_OK) {
      // The message belongs to the connection, so it is copied before PQfinish frees it. The
      // destructor does not run when a constructor throws, hence the explicit PQfinish.
      std::string msg = PQerrorMessage(_c);
      PQfinish(_c);
      throw std::runtime_error("cannot connect to postgres: " + msg);
    }
    // Silences notices such as the one CREATE TABLE IF NOT EXISTS raises for a table that is
    // already there.
    Exec("SET client_min_messages TO warning", {});
  }
  ~PgConn() { PQfinish(_c); }
  bool Ok() const { return PQstatus(_c) == CONNECTION_OK; }
  void Reset() { PQreset(_c); }

  // `binary` lists parameter indices sent as raw bytes (bytea).
  Result Exec(const std::string& sql, const std::vector<Param>& params, const std::vector<int>& binary = {}) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < params.size(); ++i) {
      // These pointers refer into params, which outlives the call. An empty optional becomes a
      // null pointer, which libpq sends as SQL NULL. Text parameters are read up to their
      // terminating zero; the lengths count only for binary ones.
      values.push_back(params[i] ? params[i]->data() : nullptr);
      lengths.push_back(params[i] ? static_cast<int>(params[i]->size()) : 0);
      formats.push_back(0);
    }
    // Indices count from 0, so 0 means $1, and each must be below params.size().
    for (int b : binary) formats[static_cast<size_t>(b)] = 1;
    return Exec(sql, static_cast<int>(params.size()), values.data(), lengths.data(), formats.data());
  }
  // Parameters as the caller holds them, not copied (a content upload is megabytes).
  Result Exec(const std::string& sql, int n, const char* const* values, const int* lengths, const int* formats) {
    // No parameter types are given, so the server infers them from the statement. The final 0 asks
    // for text results, which Result::Int depends on.
    Result r(PQexecParams(_c, sql.c_str(), n, nullptr, values, lengths, formats, 0));
    auto st = PQresultStatus(r.Raw());
    // Statements without rows end in COMMAND_OK, those returning rows in TUPLES_OK, even when no
    // row matched. The exception copies the message before r is cleared.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
      throw std::runtime_error("postgres: " + std::string(PQresultErrorMessage(r.Raw())));
    return r;
  }
  // Binary result (for bytea columns).
  Result ExecBinary(const std::string& sql, const std::vector<Param>& params) {
    std::vector<const char*> values;
    for (auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    // The final 1 makes every result column binary, integers included, so Result::Int cannot read
    // them. The parameters still travel as text, since lengths and formats are null.
    Result r(
        PQexecParams(_c, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr, nullptr, 1));
    if (PQresultStatus(r.Raw()) != PGRES_TUPLES_OK)
      throw std::runtime_error("postgres: " + std::string(PQresultErrorMessage(r.Raw())));
    return r;
  }
  PGconn* Raw() { return _c; }

  // PostgreSQL's transaction words, for Transaction<PgConn>. A failed ROLLBACK needs no report:
  // the server rolls back on its own when the transaction or the connection ends.
  void Begin() { Exec("BEGIN", {}); }
  void Commit() { Exec("COMMIT", {}); }
  // Bypasses Exec because that throws on an error status, and an exception leaving a noexcept
  // function ends the process.
  void Rollback() noexcept { PQclear(PQexec(_c, "ROLLBACK")); }

 private:
  PGconn* _c;
};

std::string S(int64_t v) { return std::to_string(v); }

// Each operation leases a connection for as long as it runs. Methods that send several statements
// keep the lease in a local variable, so a transaction and its locks stay on one connection.
class PostgresStorage final : public Storage {
 public:
  PostgresStorage(const std::string& dsn, int connections)
      : _dsn(dsn), _pool([](PgConn& c) {
          // PQstatus reports what libpq last noticed and does not ask the server, so a connection
          // cut while idle may still look good here and fail on its next statement.
          if (!c.Ok()) c.Reset();  // a dropped connection comes back on next use
        }) {
    // Zero or a negative count still opens one connection. Each PgConn connects in its
    // constructor, so an unreachable server makes this constructor throw.
    for (int i = 0; i < std::max(1, connections); ++i) _pool.Add(std::make_unique<PgConn>(dsn));
  }

  std::string Kind() const override { return "postgres"; }

  int Migrate() override {
    auto c = Lease();
    c->Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)",
            {});
    const auto& steps = schema::PostgresMigrations();
    Tx tx(*c);
    // Must come before the version is read: a second server waits here, then sees the version the
    // first one committed and skips those steps. The lock ends with the transaction, so there is
    // no unlock call.
    c->Exec("SELECT pg_advisory_xact_lock(7418001)", {});
    int current = static_cast<int>(c->Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}).Int(0, 0));
    // Version v is steps[v - 1]: with 2 applied and 4 known, steps[2] and steps[3] run as versions
    // 3 and 4. Steps may therefore only be appended, never reordered.
    for (int v = current + 1; v <= static_cast<int>(steps.size()); ++v) {
      // PQexec, unlike PQexecParams, accepts several statements in one string and returns the
      // result of the last one run. A step must end in a statement that returns no rows, because
      // TUPLES_OK counts as failure here.
      Result r(PQexec(c->Raw(), steps[static_cast<size_t>(v - 1)].c_str()));
      if (PQresultStatus(r.Raw()) != PGRES_COMMAND_OK)
        throw std::runtime_error("migration " + S(v) + ": " + PQresultErrorMessage(r.Raw()));
      c->Exec("INSERT INTO schema_migrations(version, applied_at) VALUES ($1, extract(epoch from now())::bigint)",
              {S(v)});
      log::Info("schema migrated", {{"storage", "postgres"}, {"version", v}});
    }
    // One commit covers all the steps and their version rows, so the recorded version moves
    // together with the schema.
    tx.Commit();
    return static_cast<int>(steps.size());
  }

  int SchemaVersion() override {
    auto c = Lease();
    return static_cast<int>(c->Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}).Int(0, 0));
  }

  bool Ping() override {
    try {
      auto c = Lease();
      c->Exec("SELECT 1", {});
      return true;
    } catch (...) {
      return false;
    }
  }

  std::optional<PlayerRow> FindOrCreatePlayer(const std::string& customIdHash, bool create,
                                              const std::string& newPublicId, int64_t now, bool& created) override {
    created = false;
    auto c = Lease();
    auto r = c->Exec(kPlayerSelect + std::string("custom_id_hash = $1"), {customIdHash});
    if (r.Rows() > 0) return ReadPlayer(r, 0);
    if (!create) return std::nullopt;
    // Two servers may both miss the player above. The unique hash lets one insert win; the other
    // gets no RETURNING row, leaves created false, and the second select finds the winner's row,
    // whose public id is not this caller's newPublicId.
    auto ins = c->Exec(
        "INSERT INTO players(public_id, custom_id_hash, created_at, last_login_at) VALUES ($1, $2, $3, $3) "
        "ON CONFLICT (custom_id_hash) DO NOTHING RETURNING id",
        {newPublicId, customIdHash, S(now)});
    created = ins.Rows() > 0;
    r = c->Exec(kPlayerSelect + std::string("custom_id_hash = $1"), {customIdHash});
    if (r.Rows() == 0) return std::nullopt;
    return ReadPlayer(r, 0);
  }

  void RecordLogin(int64_t playerId, const std::string& countryCode, int64_t now) override {
    // The unnamed lease lives until the end of the full expression, so it covers the whole
    // statement.
    Lease()->Exec("UPDATE players SET country_code = $1, last_login_at = $2 WHERE id = $3",
                  {countryCode, S(now), S(playerId)});
  }

  std::optional<PlayerRow> PlayerByPublicId(const std::string& publicId) override {
    auto c = Lease();
    auto r = c->Exec(kPlayerSelect + std::string("public_id = $1"), {publicId});
    if (r.Rows() == 0) return std::nullopt;
    return ReadPlayer(r, 0);
  }

  std::vector<PlayerRow> PlayersByIds(const std::vector<int64_t>& ids) override {
    std::vector<PlayerRow> out;
    if (ids.empty()) return out;
    // One round trip: the ids travel as one array parameter.
    std::string arr = "{";
    for (size_t i = 0; i < ids.size(); ++i) arr += (i ? "," : "") + S(ids[i]);
    arr += "}";
    auto c = Lease();
    // Rows come back in no promised order, unknown ids are missing and a repeated id yields one
    // row, so callers must match on the id, not on the position.
    auto r = c->Exec(kPlayerSelect + std::string("id = ANY($1::bigint[])"), {arr});
    for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadPlayer(r, i));
    return out;
  }

  void SetDisplayName(int64_t playerId, const std::string& name) override {
    Lease()->Exec("UPDATE players SET display_name = $1 WHERE id = $2", {name, S(playerId)});
  }
  void SetAvatarUrl(int64_t playerId, const std::string& url) override {
    Lease()->Exec("UPDATE players SET avatar_url = $1 WHERE id = $2", {url, S(playerId)});
  }

  void CreateSession(const std::string& ticketHash, int64_t playerId, int64_t expiresAt) override {
    Lease()->Exec("INSERT INTO sessions(ticket_hash, player_id, expires_at) VALUES ($1, $2, $3)",
                  {ticketHash, S(playerId), S(expiresAt)});
  }

  // A session expiring exactly at now is already invalid, the same boundary DeleteExpiredSessions
  // uses. expiresAt is written only when a session is found.
  std::optional<int64_t> SessionPlayer(const std::string& ticketHash, int64_t now, int64_t& expiresAt) override {
    auto c = Lease();
    auto r = c->Exec("SELECT player_id, expires_at FROM sessions WHERE ticket_hash = $1 AND expires_at > $2",
                     {ticketHash, S(now)});
    if (r.Rows() == 0) return std::nullopt;
    expiresAt = r.Int(0, 1);
    return r.Int(0, 0);
  }

  void DeleteSession(const std::string& ticketHash) override {
    Lease()->Exec("DELETE FROM sessions WHERE ticket_hash = $1", {ticketHash});
  }

  int64_t DeleteExpiredSessions(int64_t now) override {
    auto c = Lease();
    auto r = c->Exec("DELETE FROM sessions WHERE expires_at <= $1", {S(now)});
    // A DELETE without RETURNING has no result rows; the number removed comes as text in the
    // command status.
    return std::atoll(PQcmdTuples(r.Raw()));
  }

  std::vector<DataEntry> PlayerData(int64_t playerId) override {
    auto c = Lease();
    auto r = c->Exec(
        "SELECT key, value, permission, version, updated_at FROM player_data WHERE player_id = $1 ORDER BY key",
        {S(playerId)});
    std::vector<DataEntry> out;
    for (int i = 0; i < r.Rows(); ++i)
      out.push_back(
          DataEntry{r.Text(i, 0), r.Text(i, 1), static_cast<Permission>(r.Int(i, 2)), r.Int(i, 3), r.Int(i, 4)});
    return out;
  }

  DataWriteResult WritePlayerData(int64_t playerId, const DataEntry& e, const WriteCondition& cond,
                                  int maxEntries) override {
    auto c = Lease();
    Tx tx(*c);
    // Locking the player's row serialises this player's writes, so check-then-write is exact.
    c->Exec("SELECT 1 FROM players WHERE id = $1 FOR UPDATE", {S(playerId)});
    // Zero stands for "no such entry", since the first write stores version 1. With 3 stored,
    // expecting 2 gives Conflict and reports 3, while expecting 3 writes version 4. Expecting 0
    // matches only an absent key.
    int64_t stored = 0;
    auto r = c->Exec("SELECT version FROM player_data WHERE player_id = $1 AND key = $2", {S(playerId), e.key});
    if (r.Rows() > 0) stored = r.Int(0, 0);
    if ((cond.kind == WriteCondition::Kind::OnlyIfAbsent && stored != 0) ||
        (cond.kind == WriteCondition::Kind::ExpectVersion && stored != cond.expectedVersion))
      return {DataWriteResult::Status::Conflict, stored};
    // The limit applies to new keys only: with maxEntries 10 and 10 entries stored, overwriting
    // one succeeds and an eleventh key is refused.
    if (stored == 0) {
      auto n = c->Exec("SELECT COUNT(*) FROM player_data WHERE player_id = $1", {S(playerId)});
      if (n.Int(0, 0) >= maxEntries) return {DataWriteResult::Status::TooManyEntries, 0};
    }
    c->Exec(
        "INSERT INTO player_data(player_id, key, value, permission, version, updated_at) VALUES ($1, $2, $3, $4, $5, "
        "$6) "
        "ON CONFLICT (player_id, key) DO UPDATE SET value = excluded.value, permission = excluded.permission, "
        "version = excluded.version, updated_at = excluded.updated_at",
        {S(playerId), e.key, e.value, S(static_cast<int64_t>(e.permission)), S(stored + 1), S(e.updatedAt)});
    tx.Commit();
    return {DataWriteResult::Status::Ok, stored + 1};
  }

  std::vector<std::pair<std::string, std::string>> TitleData(const std::vector<std::string>& keys) override {
    auto c = Lease();
    std::vector<std::pair<std::string, std::string>> out;
    // The output follows the order of keys, and a key without a row is left out, so it may be
    // shorter than the request.
    for (const auto& k : keys) {
      auto r = c->Exec("SELECT value FROM title_data WHERE key = $1", {k});
      if (r.Rows() > 0) out.emplace_back(k, r.Text(0, 0));
    }
    return out;
  }

  void PutTitleData(const std::string& key, const std::string& value, int64_t now) override {
    Lease()->Exec(
        "INSERT INTO title_data(key, value, updated_at) VALUES ($1, $2, $3) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
        {key, value, S(now)});
  }

  std::vector<StatisticDefinition> Statistics() override {
    auto c = Lease();
    auto r = c->Exec("SELECT name, aggregation FROM statistics ORDER BY name", {});
    std::vector<StatisticDefinition> out;
    for (int i = 0; i < r.Rows(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1)});
    return out;
  }

  void PutStatistic(const StatisticDefinition& def, int64_t now) override {
    Lease()->Exec(
        "INSERT INTO statistics(name, aggregation, updated_at) VALUES ($1, $2, $3) "
        "ON CONFLICT (name) DO UPDATE SET aggregation = excluded.aggregation, updated_at = excluded.updated_at",
        {def.name, def.aggregation, S(now)});
  }

  void WriteStatisticValues(const std::vector<StatisticValue>& values, int64_t now) override {
    auto c = Lease();
    // One statement is atomic by itself: spare the two round trips of BEGIN and COMMIT.
    std::optional<Tx> tx;
    // Several values are stored all or none. tx is declared after c and so destroyed first, while
    // the connection is still leased.
    if (values.size() > 1) tx.emplace(*c);
    // The stored value is replaced without comparing or adding, so callers must pass the result of
    // the aggregation, not the raw post.
    for (const auto& v : values)
      c->Exec(
          "INSERT INTO statistic_values(statistic, player_id, value, reached_at, updated_at) VALUES ($1, $2, $3, $4, "
          "$5) "
          "ON CONFLICT (statistic, player_id) DO UPDATE SET value = excluded.value, reached_at = excluded.reached_at, "
          "updated_at = excluded.updated_at",
          {v.statistic, S(v.playerId), S(v.value), S(v.reachedAt), S(now)});
    if (tx) tx->Commit();
  }

  void LoadStatisticValues(const std::string& statistic,
                           const std::function<void(const StatisticValue&)>& fn) override {
    auto c = Lease();
    // Row-at-a-time mode: a million-row board never sits in client memory as one result.
    const char* values[1] = {statistic.c_str()};
    if (!PQsendQueryParams(c->Raw(), "SELECT player_id, value, reached_at FROM statistic_values WHERE statistic = $1",
                           1, nullptr, values, nullptr, nullptr, 0))
      throw std::runtime_error(std::string("postgres: ") + PQerrorMessage(c->Raw()));
    // Has to come straight after the send and before the first PQgetResult; otherwise libpq
    // collects the whole result in memory.
    PQsetSingleRowMode(c->Raw());
    std::string error;
    // libpq accepts no new command on this connection until PQgetResult has returned null. A
    // server error is therefore kept and thrown after the loop, not inside it.
    while (PGresult* raw = PQgetResult(c->Raw())) {
      Result r(raw);
      auto st = PQresultStatus(raw);
      // Each row arrives as a result of its own, hence row index 0, and an empty TUPLES_OK marks
      // the normal end. An error can follow rows already handed to fn, so a throw may leave the
      // caller with part of the board.
      if (st == PGRES_SINGLE_TUPLE) {
        if (error.empty()) fn(StatisticValue{statistic, r.Int(0, 0), r.Int(0, 1), r.Int(0, 2)});
      } else if (st != PGRES_TUPLES_OK) {
        error = PQresultErrorMessage(raw);
      }
    }
    if (!error.empty()) throw std::runtime_error("postgres: " + error);
  }

  std::vector<StatisticValue> PlayerStatistics(int64_t playerId, const std::vector<std::string>& statistics) override {
    if (statistics.empty()) return {};
    // One round trip: the names travel as one text-array parameter, each quoted.
    std::string arr = "{";
    for (size_t i = 0; i < statistics.size(); ++i) {
      arr += i ? ",\"" : "\"";
      for (char ch : statistics[i]) {
        // Quotes keep commas, braces and the word NULL in a name from being read as array syntax;
        // a quote or backslash inside needs a backslash before it. The name a"b is sent as "a\"b".
        if (ch == '"' || ch == '\\') arr += '\\';
        arr += ch;
      }
      arr += '"';
    }
    arr += "}";
    auto c = Lease();
    auto r = c->Exec(
        "SELECT statistic, value, reached_at FROM statistic_values WHERE statistic = ANY($2::text[]) AND player_id = "
        "$1",
        {S(playerId), arr});
    std::vector<StatisticValue> out;
    // Statistics the player has no value for are missing, and the order is not that of the
    // request.
    for (int i = 0; i < r.Rows(); ++i) out.push_back(StatisticValue{r.Text(i, 0), playerId, r.Int(i, 1), r.Int(i, 2)});
    return out;
  }

  std::optional<ContentFile> Content(const std::string& key) override {
    auto c = Lease();
    auto r = c->ExecBinary("SELECT content_type, data, updated_at FROM content WHERE key = $1", {key});
    if (r.Rows() == 0) return std::nullopt;
    // Binary results: text columns are raw bytes, bigint is big-endian.
    int64_t updated = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r.Raw(), 0, 2));
    // Takes the most significant byte first, whatever the host's byte order: six zero bytes
    // followed by 1 and 2 give 1 * 256 + 2 = 258.
    for (int i = 0; i < 8; ++i) updated = (updated << 8) | p[i];
    return ContentFile{key, r.Text(0, 0), r.Text(0, 1), updated};
  }

  void PutContent(const ContentFile& f) override {
    // A named variable, because values[3] points into it until the statement has run.
    std::string updated = S(f.updatedAt);
    const char* values[4] = {f.key.data(), f.contentType.data(), f.data.data(), updated.data()};
    int lengths[4] = {static_cast<int>(f.key.size()), static_cast<int>(f.contentType.size()),
                      static_cast<int>(f.data.size()), static_cast<int>(updated.size())};
    int formats[4] = {0, 0, 1, 0};  // the data as raw bytes (bytea)
    Lease()->Exec(
        "INSERT INTO content(key, content_type, data, updated_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (key) DO UPDATE SET content_type = excluded.content_type, data = excluded.data, "
        "updated_at = excluded.updated_at",
        4, values, lengths, formats);
  }

  std::optional<std::string> Meta(const std::string& key) override {
    auto c = Lease();
    auto r = c->Exec("SELECT value FROM meta WHERE key = $1", {key});
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
  }

  void PutMeta(const std::string& key, const std::string& value) override {
    Lease()->Exec("INSERT INTO meta(key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                  {key, value});
  }

  // The first writer wins and a later call changes nothing, unlike PutMeta. The result does not
  // say which happened, so a caller that needs the settled value must read it with Meta.
  void InsertMeta(const std::string& key, const std::string& value) override {
    Lease()->Exec("INSERT INTO meta(key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING", {key, value});
  }

  void Backup(const std::string&) override {
    throw std::runtime_error("online backup is for sqlite storage; back PostgreSQL up with pg_dump");
  }

 private:
  // Ends in WHERE, so each user appends a condition. The column order is a contract with
  // ReadPlayer, which reads by position; change both together.
  static constexpr const char* kPlayerSelect =
      "SELECT id, public_id, display_name, avatar_url, country_code, created_at, last_login_at FROM players WHERE ";

  static PlayerRow ReadPlayer(const Result& r, int i) {
    return PlayerRow{r.Int(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3), r.Text(i, 4), r.Int(i, 5), r.Int(i, 6)};
  }

  using Tx = Transaction<PgConn>;
  ConnectionPool<PgConn>::Lease Lease() { return _pool.Acquire(); }

  std::string _dsn;
  ConnectionPool<PgConn> _pool;
};

}  // namespace

// The connections are opened before this returns, so a bad dsn or an unreachable server throws
// here and not at the first query.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& dsn, int connections) {
  return std::make_unique<PostgresStorage>(dsn, connections);
}

}  // namespace playerd
