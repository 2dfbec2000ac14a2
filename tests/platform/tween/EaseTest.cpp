/*
 * Checks the easing curves as plain functions of t. One test runs through the whole AllEases table
 * for end points, clamping and the name lookup in both directions; the other compares chosen
 * curves with known values and then scans all of them for overshoot.
 */
#include <gtest/gtest.h>

#include "platform/tween/Ease.h"

using namespace platform::tween;

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (auto& [name, e] : AllEases()) {
    // Compared exactly, because a tween has to land on its end value without rounding.
    EXPECT_EQ(Evaluate(e, 0.0f), 0.0f) << name;
    EXPECT_EQ(Evaluate(e, 1.0f), 1.0f) << name;
    EXPECT_EQ(Evaluate(e, -0.5f), 0.0f) << name << " clamps before the start";
    EXPECT_EQ(Evaluate(e, 1.5f), 1.0f) << name << " clamps after the end";
    EXPECT_EQ(EaseFromName(name), e) << name;
    EXPECT_EQ(EaseName(e), name);
  }
  EXPECT_EQ(AllEases().size(), 31u);
  EXPECT_FALSE(EaseFromName("outBack")) << "names are case-sensitive, as templates write them";
  EXPECT_FALSE(EaseFromName(""));
}

TEST(Ease, ShapeInBetween) {
  // An Out curve is its In curve turned round, 1 - In(1 - t): at the middle InQuad gives 0.5 * 0.5
  // = 0.25 and OutQuad 1 - 0.25 = 0.75.
  struct Case {
    Ease ease;
    float t, expected;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3f},         {Ease::InQuad, 0.5f, 0.25f},        {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},   {Ease::InOutQuad, 0.75f, 0.875f},   {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},     {Ease::InOutCubic, 0.5f, 0.5f},     {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::OutSine, 1.0f / 3.0f, 0.5f}, {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::OutBack, 0.5f, 1.0876975f},  {Ease::InBack, 0.5f, -0.0876975f},  {Ease::InOutBack, 0.5f, 0.5f},
      {Ease::OutExpo, 0.5f, 0.96875f},    {Ease::InOutQuint, 0.5f, 0.5f},
  };
  for (auto& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5) << EaseName(c.ease) << " at " << c.t;

  // Monotone curves never leave 0..1; the overshooting ones do, which is their point.
  for (auto& [name, e] : AllEases()) {
    // Told by name, so a new overshooting curve must contain one of these words or be added here.
    bool overshoots = name.find("Back") != std::string_view::npos || name.find("Elastic") != std::string_view::npos;
    float lo = 0, hi = 1;
    for (int i = 1; i < 100; ++i) {
      float v = Evaluate(e, i / 100.0f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (overshoots)
      EXPECT_TRUE(lo < 0.0f || hi > 1.0f) << name;
    else
      EXPECT_TRUE(lo >= 0.0f && hi <= 1.0f) << name;
  }
}
