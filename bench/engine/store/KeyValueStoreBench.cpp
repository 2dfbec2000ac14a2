// The player record's store against bare SQLite on the same kind of file: a write-through set
// against the same upsert, and a read against the same point query, so each pair of figures
// shows what the store's own layer costs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 64;  // the player record is a few dozen keys written over and over

std::array<std::string, kKeys> MakeKeys() {
  std::array<std::string, kKeys> keys;
  for (int i = 0; i < kKeys; ++i) keys[i] = "PlayerRecordKey" + std::to_string(i);
  return keys;
}

fs::path TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kvbench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

void BM_KeyValueStoreSetInt(benchmark::State& state) {
  fs::path dir = TempDir();
  auto keys = MakeKeys();
  {
    auto store = engine::KeyValueStore::Open(dir / "prefs.db");
    int i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(store->SetInt(keys[i % kKeys], i));
      ++i;
    }
    state.SetItemsProcessed(state.iterations());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_KeyValueStoreSetInt)->UseRealTime();  // the cost is in the kernel's write path

void BM_RawSqliteUpsert(benchmark::State& state) {
  fs::path dir = TempDir();
  auto keys = MakeKeys();
  sqlite3* db = nullptr;
  sqlite3_open_v2((dir / "raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db, "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value", -1, &st,
      nullptr);
  int i = 0;
  for (auto _ : state) {
    const std::string& k = keys[i % kKeys];
    sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, 2, i);
    benchmark::DoNotOptimize(sqlite3_step(st));
    sqlite3_reset(st);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_finalize(st);
  sqlite3_close(db);
  fs::remove_all(dir);
}
BENCHMARK(BM_RawSqliteUpsert)->UseRealTime();

// Reads as the game makes them: the file-backed WAL store of the player record, opened with
// Open like the game's, against the same point read on a bare SQLite connection to a file of the
// same schema and settings, so the ratio of the two rates is what the store's layer costs.
void BM_KeyValueStoreGetInt(benchmark::State& state) {
  fs::path dir = TempDir();
  auto keys = MakeKeys();
  {
    auto store = engine::KeyValueStore::Open(dir / "prefs.db");
    for (int i = 0; i < kKeys; ++i) store->SetInt(keys[i], i);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(store->GetInt(keys[i++ % kKeys]));
    state.SetItemsProcessed(state.iterations());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_KeyValueStoreGetInt);

void BM_RawSqlitePointRead(benchmark::State& state) {
  fs::path dir = TempDir();
  auto keys = MakeKeys();
  sqlite3* db = nullptr;
  sqlite3_open_v2((dir / "raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO kv (key, type, value) VALUES (?1, 0, ?2)", -1, &put, nullptr);
  for (int i = 0; i < kKeys; ++i) {
    sqlite3_bind_text(put, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
    sqlite3_bind_int(put, 2, i);
    sqlite3_step(put);
    sqlite3_reset(put);
  }
  sqlite3_finalize(put);
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(db, "SELECT type, value FROM kv WHERE key = ?1", -1, &get, nullptr);
  int i = 0;
  for (auto _ : state) {
    const std::string& k = keys[i++ % kKeys];
    sqlite3_bind_text(get, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    int v = sqlite3_step(get) == SQLITE_ROW && sqlite3_column_int(get, 0) == 0 ? sqlite3_column_int(get, 1) : 0;
    benchmark::DoNotOptimize(v);
    sqlite3_reset(get);
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_finalize(get);
  sqlite3_close(db);
  fs::remove_all(dir);
}
BENCHMARK(BM_RawSqlitePointRead);

}  // namespace

BENCHMARK_MAIN();
