/*
 * Checks the order, the windows and the speed of a board directly, without a server or database.
 * Each test fills its own board through Apply with player, value and stamp, then reads it back
 * through Top and Around. Under Aggregation::Last a new value replaces the old one, even a lower
 * one.
 */
#include "Leaderboard.h"

#include <gtest/gtest.h>

#include <chrono>

namespace playerd {
namespace {

TEST(Leaderboard, OrdersByValueThenFirstReached) {
  Leaderboard b(Aggregation::Last);
  b.Apply(1, 10, 100);
  b.Apply(2, 30, 101);
  // Ties with player 1 at 10, but the earlier stamp, 99 against 100, puts it ahead although it is
  // applied later.
  b.Apply(3, 10, 99);
  b.Apply(4, 20, 102);
  auto top = b.Top(0, 10);
  ASSERT_EQ(top.size(), 4u);
  int64_t want[] = {2, 4, 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(top[i].playerId, want[i]);
    EXPECT_EQ(top[i].position, i);
  }
  b.Apply(2, 5, 103);  // moves to the bottom
  EXPECT_EQ(b.Around(2, 1)[0].position, 3);
  EXPECT_EQ(b.Size(), 4u);
}

TEST(Leaderboard, AroundIsCentredAndClamped) {
  Leaderboard b(Aggregation::Last);
  for (int i = 0; i < 10; ++i) b.Apply(i, 100 - i, i);  // player i at position i
  struct Case {
    // At the end the window shifts instead of shrinking: player 9 with count 3 gets positions 7 to
    // 9.
    int64_t player, count, firstPos, rows;
  } cases[] = {{5, 1, 5, 1}, {5, 3, 4, 3}, {0, 3, 0, 3}, {9, 3, 7, 3}, {9, 20, 0, 10}, {42, 3, 0, 0}};
  for (auto& c : cases) {
    auto rows = b.Around(c.player, c.count);
    ASSERT_EQ(static_cast<int64_t>(rows.size()), c.rows) << c.player << "/" << c.count;
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].position, c.firstPos) << c.player << "/" << c.count;
    }
  }
  EXPECT_TRUE(b.Top(10, 5).empty());
  EXPECT_EQ(b.Top(8, 5).size(), 2u);
}

TEST(Leaderboard, RankOfAMillionStaysLogarithmic) {
  Leaderboard b(Aggregation::Last);
  for (int64_t i = 0; i < 1000000; ++i) b.Apply(i, (i * 7919) % 1000003, i);
  auto start = std::chrono::steady_clock::now();
  int64_t sum = 0;
  for (int64_t i = 0; i < 10000; ++i) sum += b.Around(i * 97, 1)[0].position;
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 10000;
  EXPECT_GT(sum, 0);
  EXPECT_LT(us, 100.0) << "around-player took " << us << " us";
}

}  // namespace
}  // namespace playerd
