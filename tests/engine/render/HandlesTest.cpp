/*
 * Checks that a handle stops resolving once its entry is removed or the pool is cleared, even
 * after a newer entry has taken its slot.
 */
#include <gtest/gtest.h>

#include "engine/render/Handles.h"

using engine::render::HandlePool;
using engine::render::MeshHandle;

namespace {
TEST(HandlePoolTest, ReusedSlotDoesNotRevive) {
  HandlePool<int, MeshHandle> pool;
  const MeshHandle a = pool.Add(1);
  EXPECT_FALSE(a.IsNull());
  int released = 0;
  EXPECT_TRUE(pool.Remove(a, &released));
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(pool.Remove(a));
  const MeshHandle b = pool.Add(2);
  EXPECT_EQ(b.index, a.index);      // the slot is reused...
  EXPECT_EQ(pool.Get(a), nullptr);  // ...but the old handle stays dead
  ASSERT_NE(pool.Get(b), nullptr);
  EXPECT_EQ(*pool.Get(b), 2);
  EXPECT_EQ(pool.Get(MeshHandle{}), nullptr);
  // An index past the end of the pool must give null too.
  EXPECT_EQ(pool.Get(MeshHandle{99, 1}), nullptr);
}

TEST(HandlePoolTest, ClearKillsEveryHandle) {
  HandlePool<int, MeshHandle> pool;
  const MeshHandle a = pool.Add(1), b = pool.Add(2);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0u);
  // New entries go in before the old handles are checked, because a wrong match could only show
  // once the slots are filled again.
  const MeshHandle c = pool.Add(3), d = pool.Add(4);
  EXPECT_FALSE(pool.Contains(a));
  EXPECT_FALSE(pool.Contains(b));
  EXPECT_TRUE(pool.Contains(c));
  EXPECT_TRUE(pool.Contains(d));
}
}  // namespace
