#pragma once
// The persistent key-value store of the player record: int, float and string values, each set
// written through to an SQLite file before the call returns.
//
// Durability: the file runs in WAL mode with synchronous=NORMAL. A set returns after its commit
// frame has been written into the WAL with write(), i.e. into the kernel's page cache, which the
// kernel flushes even if the process dies right after (kill -9, crash, abort). Only a power cut
// or kernel crash can lose the last sets, and WAL never corrupts the file either way; fsync per
// set (synchronous=FULL) would cost a disk flush per coin change for no gain against crashes.
//
// Thread: main thread only. The connection is opened without SQLite's own mutex.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// What Open found; filled when the caller asks for it.
struct KeyValueStoreOpenReport {
  bool persistent = true;              // false: the file could not be used, values live in memory only
  bool recovered = false;              // the old file was unusable and has been moved aside
  std::filesystem::path movedAsideTo;  // where the unusable file now lies (kept, never deleted)
  std::string problem;                 // what was wrong, for the log and for tests
};

class KeyValueStore {
 public:
  // Creates the folder and the file when missing. An unreadable or corrupt file is moved aside
  // (with its -wal/-shm companions) and a fresh store is started; if even that fails, the store
  // lives in memory. Never returns null.
  static std::unique_ptr<KeyValueStore> Open(const std::filesystem::path& file,
                                             KeyValueStoreOpenReport* report = nullptr);
  // Nothing persists; for tests and as the fallback of Default().
  static std::unique_ptr<KeyValueStore> OpenInMemory();

  // The process-wide store the game's record uses; the app sets it at start, tests point it at
  // a temporary folder. Without one, Default() makes an in-memory store and warns once.
  static void SetDefault(std::unique_ptr<KeyValueStore> store);
  static KeyValueStore& Default();

  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // Each key has the type it was last set with; reading it as another type returns the default.
  int GetInt(std::string_view key, int defaultValue = 0);
  float GetFloat(std::string_view key, float defaultValue = 0.0f);
  std::string GetString(std::string_view key, std::string_view defaultValue = {});

  // Written through at once; false (and an error in the log) when SQLite refused the write.
  bool SetInt(std::string_view key, int value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key);
  bool DeleteKey(std::string_view key);
  bool DeleteAll();

  bool IsPersistent() const { return _persistent; }
  const std::filesystem::path& FilePath() const { return _path; }  // empty when in memory

 private:
  enum class ValueType : int { Int = 0, Float = 1, String = 2 };
  struct Statements;

  KeyValueStore(sqlite3* db, std::filesystem::path path, bool persistent);
  sqlite3_stmt* FindValue(std::string_view key, ValueType type);  // stepped to its row, or null
  bool Write(sqlite3_stmt* statement, std::string_view what, std::string_view key);

  sqlite3* _db = nullptr;
  std::unique_ptr<Statements> _statements;
  std::filesystem::path _path;
  bool _persistent = false;
};

}  // namespace engine
