/*
 * Drives coroutines and timed invokes through the real World in fixed frames of 0.1 s, checking
 * after each batch of frames what has run. The routines belong to one component, which records
 * their progress in a log and a tick counter that the tests read back. World and Time are shared
 * by the whole process, so both are reset before the component is made, and the world is cleared
 * again after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;

namespace {
class Host : public Component {
 public:
  std::vector<std::string> log;
  int ticks = 0;
  Routine Timed() {
    log.push_back("begin");
    co_await Wait(1.0);
    log.push_back("after 1s");
    co_await NextFrame();
    log.push_back("next frame");
    co_await EndOfFrame();
    log.push_back("end of frame");
  }
  // Has no end of its own, so it runs until something stops it. The first tick comes as soon as it
  // is started, before any frame.
  Routine Forever() {
    while (true) {
      ++ticks;
      co_await NextFrame();
    }
  }
  Routine Child() {
    co_await Wait(0.5);
    log.push_back("child done");
  }
  Routine Parent() {
    co_await Child();
    log.push_back("parent resumed");
  }
  Routine Realtime() {
    co_await WaitRealtime(0.5);
    log.push_back("real");
  }
};

class Routines : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    host = GameObject::Create("Host")->AddComponent<Host>();
  }
  void TearDown() override { World::Get().Reset(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) World::Get().RunFrame(0.1f);
  }
  Host* host = nullptr;
};
}  // namespace

TEST_F(Routines, WaitsResumeInTheirSlots) {
  host->StartCoroutine(host->Timed());
  EXPECT_EQ(host->log, (std::vector<std::string>{"begin"})) << "runs to its first wait at once";
  // Nine frames add up to about 0.9 s, short of the 1 s wait; the tenth completes it.
  Frames(9);
  EXPECT_EQ(host->log.size(), 1u);
  Frames(1);
  EXPECT_EQ(host->log, (std::vector<std::string>{"begin", "after 1s"}));
  Frames(1);
  EXPECT_EQ(host->log, (std::vector<std::string>{"begin", "after 1s", "next frame", "end of frame"}))
      << "end of frame comes later in the same frame";
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(Routines, StopOnDeactivateAndDestroy) {
  host->StartCoroutine(host->Forever());
  Frames(3);
  int before = host->ticks;
  host->gameObject()->SetActive(false);
  Frames(3);
  EXPECT_EQ(host->ticks, before);
  host->gameObject()->SetActive(true);
  Frames(3);
  EXPECT_EQ(host->ticks, before) << "reactivation does not revive a routine";
  EXPECT_FALSE(host->StartCoroutine(Routine()));  // an empty routine starts nothing
  host->StartCoroutine(host->Forever());
  Destroy(host->gameObject());
  Frames(2);
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(Routines, AwaitingARoutineAndStoppingIt) {
  host->StartCoroutine(host->Parent());
  // The child's 0.5 s wait needs about five frames of 0.1 s; the sixth leaves room for rounding.
  Frames(6);
  EXPECT_EQ(host->log, (std::vector<std::string>{"child done", "parent resumed"}));
  RoutineHandle h = host->StartCoroutine(host->Forever());
  host->StopCoroutine(h);
  int t = host->ticks;
  Frames(2);
  EXPECT_EQ(host->ticks, t);
}

TEST_F(Routines, TimeScaleStopsScaledWaitsButNotRealtime) {
  Time::timeScale = 0.0f;
  host->StartCoroutine(host->Child());
  host->StartCoroutine(host->Realtime());
  // Ten frames are 1 s unscaled, twice what the realtime wait needs, while scaled time has not
  // moved at all.
  Frames(10);
  EXPECT_EQ(host->log, (std::vector<std::string>{"real"}));
  Time::timeScale = 1.0f;
  Frames(6);
  EXPECT_EQ(host->log, (std::vector<std::string>{"real", "child done"}));
}

TEST_F(Routines, InvokesSurviveDeactivationAndEndWithTheObject) {
  int once = 0, repeats = 0;
  host->Invoke("once", 0.35, [&] { ++once; });
  host->InvokeRepeating("rep", 0.0, 0.2, [&] { ++repeats; });
  host->gameObject()->SetActive(false);
  Frames(10);  // 1 s
  EXPECT_EQ(once, 1);
  // Calls fall due at 0, 0.2, 0.4, 0.6 and 0.8 s. One at 1.0 s may or may not fit in, so only a
  // lower bound is checked.
  EXPECT_GE(repeats, 5);
  EXPECT_TRUE(host->IsInvoking("rep"));
  host->CancelInvoke("rep");
  EXPECT_FALSE(host->IsInvoking("rep"));
  int r = repeats;
  Frames(5);
  EXPECT_EQ(repeats, r);
  host->InvokeRepeating("rep", 0.0, 0.1, [&] { ++repeats; });
  Destroy(host->gameObject());
  // The baseline is taken one frame after Destroy, so a call made during that frame does not count
  // against the test.
  Frames(1);
  r = repeats;
  Frames(5);
  EXPECT_EQ(repeats, r);
}
