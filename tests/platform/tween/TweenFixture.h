#pragma once
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "platform/tween/Tweens.h"

// A quarter-second frame adds up exactly in floats, so frame counts in the tests are exact.
class TweenTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.25f;
  void SetUp() override {
    platform::tween::TweenManager::KillAll();
    engine::World::Get().Reset();
    engine::Time::Reset();
  }
  void TearDown() override { platform::tween::TweenManager::KillAll(); }
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) engine::World::Get().RunFrame(kDt);
  }
};
