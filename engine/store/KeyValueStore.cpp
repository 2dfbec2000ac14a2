/*
 * Opens an SQLite file and keeps typed values in one table, with each row holding a key, a type
 * number and the value. Open runs TryOpen and then picks one of three ends: the file itself, a
 * fresh file after the damaged one is renamed, or a store in memory. The constructor takes over
 * the connection and prepares the statements that the getters and setters share for the life of
 * the store. Every use follows the same cycle of bind, step, read and reset, and a statement must
 * be reset before it is bound again. The destructor finalizes the statements before it closes the
 * connection.
 */
#include "engine/store/KeyValueStore.h"

#include <sqlite3.h>

#include <ctime>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"

namespace engine {
namespace {

// No CHECK on type: with one, SQLite builds a temporary b-tree for every upsert, which costs a
// heap round trip per set. The readers treat an unknown type as a missing key anyway.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"
    " value) WITHOUT ROWID";

// Busy waits only happen when another process holds the file (a tool inspecting it); never
// during normal play, so a generous wait costs nothing.
constexpr int kBusyTimeoutMs = 2000;

// The result of one TryOpen. On success db is an open connection that the receiver must take over;
// after Fail it is null and code and problem say why.
struct Attempt {
  sqlite3* db = nullptr;
  int code = SQLITE_OK;
  std::string problem;

  bool Failed() const { return code != SQLITE_OK; }
  bool InUseElsewhere() const {
    // Extended result codes keep the primary code in their low byte, so the mask catches all
    // variants of busy. For example 261 (busy during WAL recovery) & 0xff gives 5, which is
    // SQLITE_BUSY.
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
  }
};

// Closes the connection as well, since SQLite can hand out a handle even when opening fails.
// Callers build the problem text from a.db in the argument list, so it is complete before the
// handle goes away.
void Fail(Attempt& a, int code, std::string problem) {
  a.code = code;
  a.problem = std::move(problem);
  sqlite3_close(a.db);
  a.db = nullptr;
}

// Runs a statement and returns its first column of the first row ("" when no row).
int QueryText(sqlite3* db, const char* sql, std::string& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st);
  // Cleared after the step, so a statement without a row leaves "" and not the text of an earlier
  // query.
  out.clear();
  if (rc == SQLITE_ROW) {
    // The text belongs to the statement and dies with sqlite3_finalize, hence the copy here.
    if (auto* t = sqlite3_column_text(st, 0)) out.assign(reinterpret_cast<const char*>(t));
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return rc;
}

// Joins the general text for rc with the connection's own message when that adds something. The
// message describes the latest call on the connection, so ask for it before making another one.
std::string Describe(sqlite3* db, int rc) {
  std::string text = sqlite3_errstr(rc);
  if (db != nullptr) {
    std::string_view msg = sqlite3_errmsg(db);
    if (!msg.empty() && msg != text) text += fmt::format(" ({})", msg);
  }
  return text;
}

// Opens the file and proves it usable, one step after the other; the first failure closes the
// connection and ends the attempt. The code it leaves matters to Open: busy or locked keeps the
// file in place, anything else gets it moved aside.
Attempt TryOpen(const std::string& file) {
  Attempt a;
  int rc = sqlite3_open_v2(file.c_str(), &a.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    Fail(a, rc, Describe(a.db, rc));
    return a;
  }
  sqlite3_extended_result_codes(a.db, 1);
  sqlite3_busy_timeout(a.db, kBusyTimeoutMs);

  std::string text;
  if ((rc = QueryText(a.db, "PRAGMA journal_mode=WAL", text)) != SQLITE_OK) {
    Fail(a, rc, Describe(a.db, rc));
    return a;
  }
  if (text != "wal") {
    Fail(a, SQLITE_CANTOPEN, fmt::format("cannot switch to write-ahead logging (journal mode '{}')", text));
    return a;
  }
  // Unlike WAL mode, which is stored in the file, this setting belongs to the connection and has
  // to be made on every open.
  if ((rc = sqlite3_exec(a.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK) {
    Fail(a, rc, Describe(a.db, rc));
    return a;
  }
  // The record is a few kilobytes, so checking it on every start is cheap and catches a damaged
  // file before the game writes over it.
  if ((rc = QueryText(a.db, "PRAGMA quick_check", text)) != SQLITE_OK) {
    Fail(a, rc, Describe(a.db, rc));
    return a;
  }
  // Damage is reported as result rows while the query itself succeeds, so the text must be
  // compared. The first row is enough for the message, and SQLITE_CORRUPT sends Open down the path
  // that moves the file aside.
  if (text != "ok") {
    Fail(a, SQLITE_CORRUPT, fmt::format("integrity check failed: {}", text));
    return a;
  }
  if ((rc = sqlite3_exec(a.db, kSchema, nullptr, nullptr, nullptr)) != SQLITE_OK) {
    Fail(a, rc, Describe(a.db, rc));
    return a;
  }
  // A valid database that is not ours (another table called kv) must not be written into.
  sqlite3_stmt* probe = nullptr;
  // Preparing is enough to resolve the table and its three columns, so the statement is never
  // stepped. It is needed because IF NOT EXISTS accepts an existing kv table of any shape.
  rc = sqlite3_prepare_v2(a.db, "SELECT key, type, value FROM kv LIMIT 0", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (rc != SQLITE_OK) Fail(a, rc, "not a key-value store: " + Describe(a.db, rc));
  return a;
}

// Builds a free name beside the file from the local time. If store.db.unusable-STAMP is taken, the
// next tries end in -2, -3 and so on, so an earlier rescued file is not overwritten.
std::filesystem::path AsidePath(const std::filesystem::path& file) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::filesystem::path base = file;
  base += fmt::format(".unusable-{}", stamp);
  std::filesystem::path candidate = base;
  std::error_code ec;
  // With the error_code overload a failing lookup counts as "does not exist", which ends the loop
  // and leaves any real problem to the rename.
  for (int n = 2; std::filesystem::exists(candidate, ec); ++n) {
    candidate = base;
    candidate += fmt::format("-{}", n);
  }
  return candidate;
}

// Renames the file and its WAL companions; the WAL may hold the newest values, so it travels
// with the file rather than being dropped.
bool MoveAside(const std::filesystem::path& file, const std::filesystem::path& aside, std::string& error) {
  // The rename of the main file alone decides the result; error is filled only when that fails.
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    // SQLite finds the companions by appending the suffix to the database name, so they must take
    // the new name with the same suffix.
    std::filesystem::path from = file, to = aside;
    from += suffix;
    to += suffix;
    if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
  }
  return true;
}

// A function-local static is built on first use, so the slot is ready even for a call made during
// static initialization.
std::unique_ptr<KeyValueStore>& DefaultSlot() {
  static std::unique_ptr<KeyValueStore> slot;
  return slot;
}

}  // namespace

// The prepared statements, owned by the store. A pointer stays null when preparing failed, which
// the methods check before use; finalizing null does nothing.
struct KeyValueStore::Statements {
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* has = nullptr;
  sqlite3_stmt* erase = nullptr;
  sqlite3_stmt* eraseAll = nullptr;

  ~Statements() {
    for (sqlite3_stmt* s : {get, set, has, erase, eraseAll}) sqlite3_finalize(s);
  }
};

namespace {
// Leaves a cached statement ready for its next use whichever way the caller returns.
struct ResetOnExit {
  sqlite3_stmt* st;
  ~ResetOnExit() {
    // Resetting ends the read or write the statement still holds open and permits new bindings.
    // Clearing then drops the pointers to the caller's text, which may not outlive the call.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

// SQLite reads a null pointer as SQL NULL, so an empty view must still point at something.
void BindText(sqlite3_stmt* st, int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite use the caller's bytes without a copy, so they must stay alive
  // until the bindings are cleared. The length is passed along, so the view needs no terminating
  // zero.
  sqlite3_bind_text(st, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_STATIC);
}
void BindKey(sqlite3_stmt* st, std::string_view key) { BindText(st, 1, key); }
}  // namespace

// Takes ownership of db, whose kv table must already exist, as the statements are compiled against
// it.
KeyValueStore::KeyValueStore(sqlite3* db, std::filesystem::path path, bool persistent)
    : _db(db), _statements(std::make_unique<Statements>()), _path(std::move(path)), _persistent(persistent) {
  struct Sql {
    sqlite3_stmt** target;
    const char* text;
  } const sql[] = {
      {&_statements->get, "SELECT type, value FROM kv WHERE key = ?1"},
      {&_statements->set,
       "INSERT INTO kv (key, type, value) VALUES (?1, ?2, ?3) "
       "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&_statements->has, "SELECT 1 FROM kv WHERE key = ?1"},
      {&_statements->erase, "DELETE FROM kv WHERE key = ?1"},
      {&_statements->eraseAll, "DELETE FROM kv"},
  };
  for (const Sql& s : sql) {
    int rc = sqlite3_prepare_v3(_db, s.text, -1, SQLITE_PREPARE_PERSISTENT, s.target, nullptr);
    // TryOpen has proven the table, so this only fails when SQLite is out of memory.
    if (rc != SQLITE_OK) Log::Error("cannot prepare '{}': {}", s.text, Describe(_db, rc));
  }
}

KeyValueStore::~KeyValueStore() {
  // Must come first: sqlite3_close refuses with SQLITE_BUSY while statements are still
  // unfinalized, and the connection would stay open.
  _statements.reset();
  sqlite3_close(_db);
}

// Each ":memory:" connection is a separate, empty database, so the table is created every time.
// The file checks of TryOpen have no purpose here.
std::unique_ptr<KeyValueStore> KeyValueStore::OpenInMemory() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Only an allocation failure gets here; nothing sensible is left to do.
    Log::Error("cannot create an in-memory store: {}", sqlite3_errmsg(db));
  }
  return std::unique_ptr<KeyValueStore>(new KeyValueStore(db, {}, false));
}

// A lock held by another process and a damaged file are treated differently: the first leads to
// memory at once, the second to a rename and a second TryOpen. The report is filled along the way,
// or a local one when the caller passes null.
std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::filesystem::path& file, KeyValueStoreOpenReport* report) {
  KeyValueStoreOpenReport local;
  KeyValueStoreOpenReport& r = report ? *report : local;
  // Clears what an earlier call may have left in the caller's report.
  r = {};

  auto inMemory = [&](std::string problem) {
    r.persistent = false;
    r.problem = std::move(problem);
    Log::Error("the store {}: {}; player data will not be kept after this run", file.string(), r.problem);
    return OpenInMemory();
  };

  std::error_code ec;
  // A bare file name has no parent, and there is no folder to create then.
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return inMemory(fmt::format("cannot create folder {}: {}", file.parent_path().string(), ec.message()));
  }

  Attempt a = TryOpen(file.string());
  if (!a.Failed()) return std::unique_ptr<KeyValueStore>(new KeyValueStore(a.db, file, true));
  // Another process is using the file, so it may well be healthy; renaming it would pull it away
  // from that process.
  if (a.InUseElsewhere()) return inMemory("in use by another process: " + a.problem);

  // The file is damaged or unreadable: keep it for inspection and start a new record.
  r.problem = a.problem;
  std::filesystem::path aside = AsidePath(file);
  std::string moveError;
  if (!MoveAside(file, aside, moveError))
    return inMemory(fmt::format("unusable ({}) and cannot be moved aside: {}", a.problem, moveError));
  r.recovered = true;
  r.movedAsideTo = aside;
  Log::Error("the store {} is unusable ({}); moved it to {} and started a new one", file.string(), a.problem,
             aside.string());

  Attempt fresh = TryOpen(file.string());
  if (fresh.Failed()) {
    // inMemory overwrites r.problem, so the first reason is saved and both are joined afterwards.
    // The report still tells where the old file went.
    std::string firstProblem = r.problem;
    auto store = inMemory("a new store cannot be created either: " + fresh.problem);
    r.recovered = true;
    r.movedAsideTo = aside;
    r.problem = firstProblem + "; " + r.problem;
    return store;
  }
  return std::unique_ptr<KeyValueStore>(new KeyValueStore(fresh.db, file, true));
}

// Destroys the store that was set before, so references obtained from Default() must not be kept
// across this call.
void KeyValueStore::SetDefault(std::unique_ptr<KeyValueStore> store) { DefaultSlot() = std::move(store); }

KeyValueStore& KeyValueStore::Default() {
  auto& slot = DefaultSlot();
  if (!slot) {
    Log::Warning("no store was set up; using one in memory");
    slot = OpenInMemory();
  }
  return *slot;
}

// On a match the statement is returned still on its row, with the value in column 1, and the
// caller must reset it after reading. In every other case it is reset here and null comes back.
sqlite3_stmt* KeyValueStore::FindValue(std::string_view key, ValueType type) {
  sqlite3_stmt* st = _statements->get;
  if (st == nullptr) return nullptr;
  BindKey(st, key);
  int rc = sqlite3_step(st);
  // A key written by SetFloat carries type 1; GetInt asks for 0, so the row is passed over and the
  // caller's default is returned.
  if (rc == SQLITE_ROW && sqlite3_column_int(st, 0) == static_cast<int>(type)) return st;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Log::Error("reading '{}' failed: {}", key, Describe(_db, rc));
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return nullptr;
}

int KeyValueStore::GetInt(std::string_view key, int defaultValue) {
  sqlite3_stmt* st = FindValue(key, ValueType::Int);
  if (st == nullptr) return defaultValue;
  ResetOnExit reset{st};
  return sqlite3_column_int(st, 1);
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) {
  sqlite3_stmt* st = FindValue(key, ValueType::Float);
  if (st == nullptr) return defaultValue;
  ResetOnExit reset{st};
  return static_cast<float>(sqlite3_column_double(st, 1));
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
  sqlite3_stmt* st = FindValue(key, ValueType::String);
  if (st == nullptr) return std::string(defaultValue);
  ResetOnExit reset{st};
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  // The text is fetched before its length, so the byte count refers to the UTF-8 form. Using the
  // count keeps zero bytes inside the string.
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, 1))) : std::string();
}

// Steps a statement whose parameters are already bound and resets it on success and failure alike.
// Without an open transaction SQLite commits as part of the step, so true means the change is
// committed.
bool KeyValueStore::Write(sqlite3_stmt* st, std::string_view what, std::string_view key) {
  if (st == nullptr) return false;
  ResetOnExit reset{st};
  int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return true;
  Log::Error("{} '{}' failed: {}", what, key, Describe(_db, rc));
  return false;
}

bool KeyValueStore::SetInt(std::string_view key, int value) {
  sqlite3_stmt* st = _statements->set;
  if (st == nullptr) return false;
  BindKey(st, key);
  // Type and value go into the same upsert, so a key that changes type never pairs the new type
  // with the old value.
  sqlite3_bind_int(st, 2, static_cast<int>(ValueType::Int));
  sqlite3_bind_int(st, 3, value);
  return Write(st, "setting", key);
}

bool KeyValueStore::SetFloat(std::string_view key, float value) {
  sqlite3_stmt* st = _statements->set;
  if (st == nullptr) return false;
  BindKey(st, key);
  sqlite3_bind_int(st, 2, static_cast<int>(ValueType::Float));
  // Widening to double is exact, so GetFloat gets the same finite value back when it narrows.
  sqlite3_bind_double(st, 3, static_cast<double>(value));
  return Write(st, "setting", key);
}

bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
  sqlite3_stmt* st = _statements->set;
  if (st == nullptr) return false;
  BindKey(st, key);
  sqlite3_bind_int(st, 2, static_cast<int>(ValueType::String));
  BindText(st, 3, value);
  return Write(st, "setting", key);
}

// Looks at the key alone: it can be true while a getter of another type still returns its default.
bool KeyValueStore::HasKey(std::string_view key) {
  sqlite3_stmt* st = _statements->has;
  if (st == nullptr) return false;
  ResetOnExit reset{st};
  BindKey(st, key);
  int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Log::Error("reading '{}' failed: {}", key, Describe(_db, rc));
  return rc == SQLITE_ROW;
}

bool KeyValueStore::DeleteKey(std::string_view key) {
  sqlite3_stmt* st = _statements->erase;
  if (st == nullptr) return false;
  BindKey(st, key);
  // Deleting a missing key also returns true, since a DELETE that matches no row completes
  // normally.
  return Write(st, "deleting", key);
}

bool KeyValueStore::DeleteAll() { return Write(_statements->eraseAll, "deleting", "every key"); }

}  // namespace engine
