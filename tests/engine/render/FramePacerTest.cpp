/*
 * Checks the deadline arithmetic of FramePacer against fixed time points, and that a negative cap
 * is stored as 0.
 */
#include <gtest/gtest.h>

#include "engine/render/FramePacer.h"

using engine::render::FramePacer;

namespace {
using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacerTest, DeadlinesKeepCadenceAndForgiveHitches) {
  const Clock::time_point t0{};
  const Clock::duration period = 16ms;
  struct Case {
    const char* what;
    Clock::duration now, expected;  // relative to t0; the previous deadline is t0
  };
  // At 20 ms the frame is 4 ms past the 16 ms deadline, less than one period, so the deadline
  // stands. At 40 ms it is 24 ms past, so the deadline becomes now.
  const Case cases[] = {
      {"early: wait one period", 3ms, 16ms},
      {"late but within a frame: keep the cadence", 20ms, 16ms},
      {"more than a frame behind: restart from now", 40ms, 40ms},
  };
  for (const Case& c : cases) EXPECT_EQ(FramePacer::NextDeadline(t0, t0 + c.now, period) - t0, c.expected) << c.what;
  EXPECT_EQ(FramePacer::NextDeadline(t0, t0 + 5ms, Clock::duration::zero()) - t0, 5ms) << "uncapped";
}

TEST(FramePacerTest, CapOfZeroOrLessIsUncapped) {
  FramePacer p(144);
  EXPECT_EQ(p.Cap(), 144);
  p.SetCap(-5);
  EXPECT_EQ(p.Cap(), 0);
}
}  // namespace
