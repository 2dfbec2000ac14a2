// A write-through set against the same upsert issued on a bare SQLite connection with the same
// settings, so the figure shows what the store's own layer costs.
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
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                     -1, &st, nullptr);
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

void BM_KeyValueStoreGetInt(benchmark::State& state) {
  auto keys = MakeKeys();
  auto store = engine::KeyValueStore::OpenInMemory();
  for (int i = 0; i < kKeys; ++i) store->SetInt(keys[i], i);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt(keys[i++ % kKeys]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyValueStoreGetInt);

}  // namespace

BENCHMARK_MAIN();
