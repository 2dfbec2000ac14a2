/*
 * Tests a typed key-value store backed by an SQLite file, from plain reads and writes up to
 * crashes and damaged files. Most tests open a store inside a temporary folder, change it, close
 * it by ending its lifetime, and reopen the same path to see what really reached the disk. The
 * open report tells whether the store is persistent and whether a bad file had to be replaced. The
 * kill test also checks the file through its own SQLite connection, so the store is not the only
 * judge of its own data.
 */
#include "engine/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace fs = std::filesystem;
using engine::KeyValueStore;
using engine::KeyValueStoreOpenReport;

namespace {

// Owns a unique folder for one test. Declare it before any store opened inside it: locals are
// destroyed in reverse order, so the store closes before the folder is deleted.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kvstore-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and it returns a pointer
    // into that buffer, which the path copies.
    _path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(_path, ec);
  }
  const fs::path& Path() const { return _path; }

 private:
  fs::path _path;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Overwrites bytes from the given offset and leaves the rest of an existing file alone. Opening
// for both reading and writing does not truncate but fails on a missing file, hence the second
// open, which creates it.
void WriteAll(const fs::path& p, const std::string& bytes, std::streamoff at = 0) {
  std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) out.open(p, std::ios::binary | std::ios::out);
  out.seekp(at);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns "ok" for an intact database, SQLite's first complaint otherwise, or "cannot run" if the
// check gave no row. The text is copied before the statement is finalized, because the column
// pointer dies with it.
std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string result = "cannot run";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

// Collects error messages while it lives. The list is static because the sink captures nothing, so
// the constructor has to clear what an earlier instance left behind.
struct LogCapture {
  static inline std::vector<std::string> errors;
  LogCapture() {
    errors.clear();
    engine::Log::SetSink([](engine::LogLevel level, std::string_view m) {
      if (level == engine::LogLevel::Error) errors.emplace_back(m);
    });
  }
  ~LogCapture() { engine::Log::SetSink(nullptr); }
};

}  // namespace

TEST(KeyValueStore, ValuesKeepTheirTypeAndMismatchedReadsGiveTheDefault) {
  auto store = KeyValueStore::OpenInMemory();
  EXPECT_EQ(store->GetInt("missing", 7), 7);
  EXPECT_FLOAT_EQ(store->GetFloat("missing", 0.2f), 0.2f);
  EXPECT_EQ(store->GetString("missing", "null"), "null");
  EXPECT_FALSE(store->HasKey("missing"));

  store->SetInt("i", -42);
  store->SetFloat("f", 0.3f);
  store->SetString("s", "Zhōngwén 中文 ");
  store->SetString("empty", "");

  EXPECT_EQ(store->GetInt("i"), -42);
  EXPECT_EQ(store->GetFloat("f"), 0.3f);  // exact: a float survives the round trip through double
  EXPECT_EQ(store->GetString("s"), "Zhōngwén 中文 ");
  EXPECT_TRUE(store->HasKey("empty"));
  EXPECT_EQ(store->GetString("empty", "default"), "");

  // A key read as a type it was not set with.
  EXPECT_EQ(store->GetString("i", "d"), "d");
  // Numbers are not converted either: the stored -42 read as a float gives the caller's default,
  // not -42.0.
  EXPECT_EQ(store->GetFloat("i", 1.5f), 1.5f);
  EXPECT_EQ(store->GetInt("f", 9), 9);
  EXPECT_EQ(store->GetInt("s", 9), 9);

  // Setting another type replaces the key's type.
  store->SetString("i", "now text");
  EXPECT_EQ(store->GetInt("i", 5), 5);
  EXPECT_EQ(store->GetString("i"), "now text");
}

TEST(KeyValueStore, DeleteKeyAndDeleteAll) {
  auto store = KeyValueStore::OpenInMemory();
  store->SetInt("a", 1);
  store->SetInt("b", 2);
  EXPECT_TRUE(store->DeleteKey("a"));
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_EQ(store->GetInt("a", -1), -1);
  // Deleting a key that does not exist counts as success.
  EXPECT_TRUE(store->DeleteKey("never-set"));
  EXPECT_TRUE(store->DeleteAll());
  EXPECT_FALSE(store->HasKey("b"));
}

TEST(KeyValueStore, ReopenKeepsValuesAndCreatesTheFolder) {
  TempFolder tmp;
  fs::path file = tmp.Path() / "nested" / "deeper" / "prefs.db";
  {
    KeyValueStoreOpenReport report;
    auto store = KeyValueStore::Open(file, &report);
    EXPECT_TRUE(report.persistent);
    EXPECT_FALSE(report.recovered);
    EXPECT_TRUE(store->IsPersistent());
    store->SetInt("PlayerMoney", 1500);
    store->SetFloat("Sensivity", 0.35f);
    store->SetString("SelfName", "Rook");
    store->SetInt("gone", 1);
    store->DeleteKey("gone");
  }
  // The first store was destroyed at the end of the block above, so these values can only come
  // from the file.
  auto store = KeyValueStore::Open(file);
  EXPECT_EQ(store->GetInt("PlayerMoney"), 1500);
  EXPECT_EQ(store->GetFloat("Sensivity"), 0.35f);
  EXPECT_EQ(store->GetString("SelfName"), "Rook");
  EXPECT_FALSE(store->HasKey("gone"));
}

TEST(KeyValueStore, DefaultCanBePointedAtATestFolder) {
  TempFolder tmp;
  KeyValueStore::SetDefault(KeyValueStore::Open(tmp.Path() / "default.db"));
  KeyValueStore::Default().SetInt("x", 3);
  EXPECT_EQ(KeyValueStore::Default().FilePath(), tmp.Path() / "default.db");
  KeyValueStore::SetDefault(nullptr);
  EXPECT_FALSE(KeyValueStore::Default().IsPersistent());  // falls back to memory, play goes on
  // The fallback is a different store, so the 3 written to the file is not seen here.
  EXPECT_EQ(KeyValueStore::Default().GetInt("x", -1), -1);
  KeyValueStore::SetDefault(nullptr);
}

// A child process writes a stream of sets and reports each one that returned; the parent kills
// it without warning at an arbitrary point. Every reported set must be in the reopened file, and
// the file must be intact. Several rounds on one file so kills also land after checkpoints.
TEST(KeyValueStore, SurvivesKillNineInTheMiddleOfWrites) {
  TempFolder tmp;
  fs::path file = tmp.Path() / "prefs.db";
  // A fixed seed repeats the same kill thresholds on each run; the exact instruction the child
  // dies on still varies.
  std::minstd_rand rng(20240917);
  std::uint32_t next = 0;  // first index of this round

  for (int round = 0; round < 5; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      auto store = KeyValueStore::Open(file);
      for (std::uint32_t i = next;; ++i) {
        std::string key = "seq" + std::to_string(i);
        bool ok = (i % 3 == 0) ? store->SetString(key, "v" + std::to_string(i))
                               : store->SetInt(key, static_cast<int>(i));
        // "last" is written after the key itself, so a stored "last" of i implies that key i was
        // set before it.
        ok = ok && store->SetInt("last", static_cast<int>(i));
        // An index is reported only once both sets have returned. _exit leaves without running the
        // test framework's cleanup in the forked copy, and the parent then sees a normal exit
        // instead of a kill.
        if (!ok || write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
      }
    }
    // The parent must drop its copy of the write end, or the draining loop below would never see
    // end of file once the child is dead.
    close(fds[1]);
    // Between 200 and 2699 reports are read before the kill.
    const std::uint32_t killAfter = 200 + rng() % 2500;
    std::uint32_t reported = 0, last = 0;
    bool any = false;
    while (reported < killAfter) {
      std::uint32_t i;
      if (read(fds[0], &i, sizeof i) != sizeof i) break;
      last = i;
      any = true;
      ++reported;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    // Sets the child finished just before the kill are still in the pipe.
    std::uint32_t i;
    while (read(fds[0], &i, sizeof i) == sizeof i) {
      last = i;
      any = true;
    }
    close(fds[0]);
    ASSERT_TRUE(any);

    ASSERT_EQ(IntegrityCheck(file), "ok") << "round " << round;
    KeyValueStoreOpenReport report;
    // This store closes at the end of the round, before the next fork; an SQLite connection must
    // not be carried into a child process.
    auto store = KeyValueStore::Open(file, &report);
    ASSERT_FALSE(report.recovered) << report.problem;
    // The file may be ahead of the reports: the child can die after a set is stored but before its
    // index is written to the pipe.
    EXPECT_GE(store->GetInt("last", -1), static_cast<int>(last));
    // Starting at 0 rechecks the keys of all earlier rounds as well.
    for (std::uint32_t k = 0; k <= last; ++k) {
      std::string key = "seq" + std::to_string(k);
      if (k % 3 == 0)
        ASSERT_EQ(store->GetString(key), "v" + std::to_string(k)) << "round " << round;
      else
        ASSERT_EQ(store->GetInt(key, -1), static_cast<int>(k)) << "round " << round;
    }
    // A key stored but never reported is simply written again with the same value.
    next = last + 1;
  }
}

// Each way a file can be unusable: the store must keep the bad file, say so, and work fresh.
TEST(KeyValueStore, UnusableFileIsMovedAsideAndAFreshStoreStarts) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& file);
    bool keepsBytes;  // the moved file is byte-identical to what was there
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path& f) { WriteAll(f, std::string(8192, 'x').replace(0, 16, "player save v1\n")); }, true},
      {"damaged table pages",
       [](const fs::path& f) {
         {
           auto s = KeyValueStore::Open(f);
           for (int i = 0; i < 400; ++i) s->SetString("key" + std::to_string(i), std::string(40, 'a'));
         }  // closing checkpoints everything into the main file
         // Only the second 4096 bytes are overwritten, so the SQLite header at the start of the
         // file stays valid and the damage lies further in.
         WriteAll(f, std::string(4096, '\xA5'), 4096);
       },
       true},
      {"a folder where the file should be", [](const fs::path& f) { fs::create_directories(f / "inside"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    fs::path file = tmp.Path() / "prefs.db";
    c.spoil(file);
    std::string before = fs::is_regular_file(file) ? ReadAll(file) : std::string();

    LogCapture log;
    KeyValueStoreOpenReport report;
    auto store = KeyValueStore::Open(file, &report);
    EXPECT_TRUE(report.recovered);
    // Recovery still ends with a store on disk, not the in-memory fallback; the last check of the
    // loop proves it by reopening the path.
    EXPECT_TRUE(report.persistent);
    EXPECT_FALSE(report.problem.empty());
    ASSERT_TRUE(fs::exists(report.movedAsideTo));
    if (c.keepsBytes) {
      EXPECT_EQ(ReadAll(report.movedAsideTo), before);
    }
    ASSERT_FALSE(log.errors.empty());
    EXPECT_NE(log.errors.back().find(report.movedAsideTo.string()), std::string::npos) << log.errors.back();

    EXPECT_FALSE(store->HasKey("key1"));
    EXPECT_TRUE(store->SetInt("PlayerMoney", 10));
    // Closes the store so that the reopened one reads from the file.
    store.reset();
    EXPECT_EQ(KeyValueStore::Open(file)->GetInt("PlayerMoney"), 10);
  }
}
