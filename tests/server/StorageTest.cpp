// Storage-level guarantees the API cannot provoke on demand.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "playerd/Storage.h"

namespace {

// Posts share commits on SQLite. A value the database refuses (a trigger standing in for a broken
// write) must fail its own post only: every post answered as stored is stored, none that failed is.
TEST(SqliteStorageTest, AGroupCommitAcknowledgesExactlyWhatItStored) {
  // The process id in the folder name keeps runs in parallel apart, and the folder is emptied
  // first because a process id can come round again.
  auto dir = std::filesystem::temp_directory_path() / ("playerd_storage_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path = (dir / "db.sqlite3").string();
  {
    auto storage = playerd::OpenSqliteStorage(path, 2);
    storage->Migrate();
    storage->PutStatistic({"Board", "last"}, 0);
    // A second, plain connection installs the triggers behind the storage's back, after Migrate
    // has created the table they hang on. RAISE(ABORT) undoes only the statement that fired it and
    // leaves the surrounding transaction open, so other posts in the same commit can still go
    // through.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Both INSERT and UPDATE are covered, so a value ending in 3 is refused whether it would be a
    // player's first or replace an earlier one.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse_i BEFORE INSERT ON statistic_values WHEN NEW.value % 10 = 3 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER refuse_u BEFORE UPDATE ON statistic_values WHEN NEW.value % 10 = 3 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const int kThreads = 24, kPosts = 60;
    // Each thread writes only the elements at its own index, so these vectors need no lock; they
    // are read after the joins.
    std::vector<int64_t> players(kThreads), lastStored(kThreads, -1);
    std::vector<int> failed(kThreads, 0), wrongOutcome(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
      bool created = false;
      players[t] = storage->FindOrCreatePlayer("p" + std::to_string(t), true, "P" + std::to_string(t), 0, created)->id;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPosts; ++i) {
          // Adding t * 1000 leaves the last digit to i: thread 2 at i = 13 posts 2013, which is
          // refused. Each player thus has six refusals, at i = 3, 13, 23, 33, 43 and 53.
          int64_t value = t * 1000 + i;
          bool refused = value % 10 == 3;
          try {
            storage->WriteStatisticValues({{"Board", players[t], value, value + 1}}, 0);
            if (refused) ++wrongOutcome[t];
            lastStored[t] = value;
          } catch (const std::exception&) {
            ++failed[t];
            if (!refused) ++wrongOutcome[t];
          }
        }
      });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(wrongOutcome[t], 0) << "player " << t;
      EXPECT_EQ(failed[t], kPosts / 10) << "player " << t;
      auto held = storage->PlayerStatistics(players[t], {"Board"});
      ASSERT_EQ(held.size(), 1u);
      // One player's posts run one after another, so the held value must be the last acknowledged
      // one, t * 1000 + 59 when the outcomes are right.
      EXPECT_EQ(held[0].value, lastStored[t]) << "player " << t;
    }
  }
  // The storage was destroyed at the end of the inner block, before its files are deleted here.
  std::filesystem::remove_all(dir);
}

}  // namespace
