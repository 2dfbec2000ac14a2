/*
 * Runs tweens through the world's frame loop and checks their values, callbacks and lifetimes. A
 * factory such as DOMove or To returns a TweenHandle, whose chained setters shape the tween before
 * a frame advances it; the handle can later pause, complete, restart or kill it. Tweens are held
 * by the shared TweenManager and are dropped on completion unless SetAutoKill(false) keeps them.
 * Most tests animate a local variable through a getter and a setter, so no scene object is needed.
 */
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "TweenFixture.h"

using namespace engine;
using namespace platform::tween;

TEST_F(TweenTest, LinearMoveStepsEachFrameAndLandsExactly) {
  GameObject* g = GameObject::Create("Crate");
  int completed = 0;
  TweenHandle h = DOMove(g->transform(), {4, 0, 0}, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
  std::vector<float> xs;
  // The crate covers 1 unit per frame and arrives on the fourth. The fifth frame shows that it
  // neither overshoots nor completes a second time.
  for (int i = 0; i < 5; ++i) {
    Frames();
    xs.push_back(g->transform()->position().x);
  }
  EXPECT_EQ(xs, (std::vector<float>{1, 2, 3, 4, 4}));
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(h.IsActive()) << "auto-killed once complete";
}

TEST_F(TweenTest, TransformTweensLandOnTheirValues) {
  GameObject* parent = GameObject::Create("Parent");
  // Moved off the origin so that world and local targets differ: a local x of 1 is a world x of
  // 11.
  parent->transform()->SetPosition({10, 0, 0});
  struct Case {
    const char* what;
    std::function<TweenHandle(Transform*)> start;
    std::function<bool(Transform*)> landed;
  } cases[] = {
      {"move",
       [](Transform* t) {
         return DOMove(t, {1, 2, 3}, 0.5f);
       },
       [](Transform* t) { return t->position() == glm::vec3(1, 2, 3); }},
      {"local move",
       [](Transform* t) {
         return DOLocalMove(t, {1, 2, 3}, 0.5f);
       },
       [](Transform* t) { return t->localPosition() == glm::vec3(1, 2, 3) && t->position().x == 11.0f; }},
      {"scale", [](Transform* t) { return DOScale(t, 2.0f, 0.5f); },
       [](Transform* t) { return t->localScale() == glm::vec3(2); }},
      {"rotate",
       [](Transform* t) {
         // A quarter turn about y takes forward from +z to +x.
         return DORotate(t, {0, 90, 0}, 0.5f);
       },
       [](Transform* t) { return glm::length(t->forward() - glm::vec3(1, 0, 0)) < 1e-4f; }},
      {"local rotate past a full turn",
       [](Transform* t) {
         // 450 degrees ends in the same pose as 90, where up has turned from +y to -x.
         return DOLocalRotate(t, {0, 0, 450}, 0.5f, RotateMode::FastBeyond360);
       },
       [](Transform* t) { return glm::length(t->up() - glm::vec3(-1, 0, 0)) < 1e-4f; }},
  };
  for (auto& c : cases) {
    GameObject* g = GameObject::Create(c.what, parent->transform());
    c.start(g->transform()).SetEase(Ease::InOutCubic);
    // Two frames cover the whole 0.5 seconds, so the ease chosen above has no effect on where the
    // tween lands.
    Frames(2);
    EXPECT_TRUE(c.landed(g->transform())) << c.what;
  }
}

TEST_F(TweenTest, FastRotationTakesTheShortArc) {
  GameObject* g = GameObject::Create("Turret");
  g->transform()->SetEulerAngles({0, 350, 0});
  // Half way along the long arc the turret would stand at 180 degrees and face -z, so the sign of
  // forward tells the two arcs apart.
  DORotate(g->transform(), {0, 10, 0}, 1.0f).SetEase(Ease::Linear);
  Frames(2);
  // Half way along 20 degrees through north, not 340 degrees the long way.
  EXPECT_LT(glm::length(g->transform()->forward() - glm::vec3(0, 0, 1)), 1e-4f);
}

TEST_F(TweenTest, LoopTypes) {
  // The last value in each row is sampled after the tween has ended and repeats the one before it.
  // Incremental starts its second pass where the first stopped, so two passes of 1 end at 2.
  struct Case {
    LoopType type;
    int loops;
    std::vector<float> values;  // after each half-second
  } cases[] = {
      {LoopType::Restart, 2, {0.5f, 0.0f, 0.5f, 1.0f, 1.0f}},
      {LoopType::Yoyo, 2, {0.5f, 1.0f, 0.5f, 0.0f, 0.0f}},
      {LoopType::Yoyo, 3, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f}},
      {LoopType::Incremental, 2, {0.5f, 1.0f, 1.5f, 2.0f, 2.0f}},
  };
  for (auto& c : cases) {
    float v = 0.0f;
    int steps = 0, completes = 0;
    // These lambdas refer to locals of this pass of the loop, so each row has to sample past the
    // tween's end before the locals go away.
    To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetLoops(c.loops, c.type)
        .OnStepComplete([&] { ++steps; })
        .OnComplete([&] { ++completes; });
    std::vector<float> got;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      Frames(2);
      got.push_back(v);
    }
    // A restart loop jumps back to the start at the loop's end, so sample it just after.
    EXPECT_EQ(got, c.values) << "loop type " << int(c.type) << " x" << c.loops;
    // The last loop counts as a step as well, so there are as many steps as loops, while
    // completion comes once.
    EXPECT_EQ(steps, c.loops);
    EXPECT_EQ(completes, 1);
  }
}

TEST_F(TweenTest, InfiniteYoyoKeepsGoingUntilKilled) {
  float v = 0.0f;
  TweenHandle h =
      To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.5f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
  EXPECT_EQ(h.Duration(), std::numeric_limits<float>::infinity());
  Frames(41);  // 10.25 s: 20 full passes, then a quarter into the next forward one
  EXPECT_FLOAT_EQ(v, 0.5f);
  // Passes count from 0 and the even ones run forward, so after 20 full passes the value is rising
  // again.
  EXPECT_EQ(h.CompletedLoops(), 20);
  h.Complete();
  EXPECT_EQ(v, 1.0f) << "completing a loop without end lands at the end of a forward pass";
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, TimeScaleAndUnscaledTweens) {
  float scaled = 0, unscaled = 0;
  To([&] { return scaled; }, [&](float x) { scaled = x; }, 1.0f, 1.0f).SetEase(Ease::Linear);
  To([&] { return unscaled; }, [&](float x) { unscaled = x; }, 1.0f, 1.0f).SetEase(Ease::Linear).SetUpdate(true);
  Time::timeScale = 0.5f;
  Frames(2);
  // Each frame is worth 0.125 seconds to the scaled tween and the full 0.25 to the unscaled one.
  EXPECT_FLOAT_EQ(scaled, 0.25f);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
  Time::timeScale = 0.0f;  // the pause screen
  Frames(2);
  EXPECT_FLOAT_EQ(scaled, 0.25f);
  EXPECT_FLOAT_EQ(unscaled, 1.0f);
  // timeScale is static, so it is put back rather than left at zero.
  Time::timeScale = 1.0f;
}

TEST_F(TweenTest, DelayFromAndRelative) {
  GameObject* g = GameObject::Create("Sign");
  g->transform()->SetLocalPosition({1, 0, 0});
  int starts = 0;
  DOLocalMove(g->transform(), {2, 0, 0}, 0.5f).SetEase(Ease::Linear).SetRelative().SetDelay(0.5f).OnStart([&] {
    ++starts;
  });
  Frames(2);
  EXPECT_EQ(g->transform()->localPosition().x, 1.0f) << "still waiting out the delay";
  // OnStart fires when the delay has been used up, here at exactly 0.5 seconds, before the value
  // has moved.
  EXPECT_EQ(starts, 1);
  Frames(2);
  // With SetRelative the end value is an offset: 1 + 2 = 3.
  EXPECT_EQ(g->transform()->localPosition().x, 3.0f);

  GameObject* pop = GameObject::Create("Popup");
  // From swaps the ends: the given 0 becomes the start, and the scale the object had, 1, becomes
  // the goal.
  DOScale(pop->transform(), 0.0f, 0.5f).From().SetEase(Ease::Linear);
  EXPECT_EQ(pop->transform()->localScale(), glm::vec3(0)) << "From jumps at once";
  Frames();
  EXPECT_EQ(pop->transform()->localScale(), glm::vec3(0.5f));
  Frames();
  EXPECT_EQ(pop->transform()->localScale(), glm::vec3(1));
}

TEST_F(TweenTest, CallbacksRunInOrder) {
  std::vector<std::string> log;
  float v = 0;
  auto track = [&](TweenHandle h) {
    return h.OnStart([&] { log.push_back("start"); })
        .OnStepComplete([&] { log.push_back("step"); })
        .OnComplete([&] { log.push_back("complete"); })
        .OnKill([&] { log.push_back("kill"); });
  };
  track(To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.25f).SetLoops(2));
  // Each loop lasts one frame, so the tween is over after two. The third frame shows that no
  // callback comes late.
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "step", "step", "complete", "kill"}));

  struct Case {
    const char* what;
    std::function<void(TweenHandle&)> end;
    float value;
    std::vector<std::string> log;
  } cases[] = {
      {"kill", [](TweenHandle& h) { h.Kill(); }, 0.0f, {"kill"}},
      {"kill completing", [](TweenHandle& h) { h.Kill(true); }, 1.0f, {"start", "step", "complete", "kill"}},
      {"complete", [](TweenHandle& h) { h.Complete(); }, 1.0f, {"start", "step", "complete", "kill"}},
      {"complete, kept", [](TweenHandle& h) { h.SetAutoKill(false).Complete(); }, 1.0f, {"start", "step", "complete"}},
  };
  for (auto& c : cases) {
    log.clear();
    v = 0;
    // No frame runs between this and the call below, so every log entry comes from that call, not
    // from time passing.
    TweenHandle h = track(To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 10.0f).SetDelay(1.0f));
    c.end(h);
    EXPECT_EQ(v, c.value) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
    c.end(h);  // a second call changes nothing
    EXPECT_EQ(log, c.log) << c.what << " twice";
  }
  // The kept tween's callbacks point at this test's locals: end it while they still exist.
  TweenManager::KillAll(false);
}

TEST_F(TweenTest, CallbacksMayKillAndChainTweens) {
  float a = 0, b = 0;
  TweenHandle second;
  // The callback adds a tween while the manager is going through its tweens, so the manager has to
  // cope with a list that grows during the pass.
  To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 0.25f).OnComplete([&] {
    second = To([&] { return b; }, [&](float x) { b = x; }, 1.0f, 0.25f).SetEase(Ease::Linear);
  });
  TweenHandle selfKilling;
  // The lambda refers to the handle itself, so the handle is declared first. It is filled by the
  // time OnUpdate runs, because that waits for a frame.
  selfKilling = To([&] { return b; }, [&](float) {}, 1.0f, 1.0f).OnUpdate([&] { selfKilling.Kill(); });
  Frames();
  EXPECT_EQ(a, 1.0f);
  EXPECT_TRUE(second.IsActive());
  EXPECT_EQ(b, 0.0f) << "a tween made during the pass starts next frame";
  EXPECT_FALSE(selfKilling.IsActive());
  Frames();
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(TweenManager::ActiveCount(), 0);
}

TEST_F(TweenTest, DestroyedTargetKillsItsTweens) {
  GameObject* g = GameObject::Create("Enemy");
  GameObject* other = GameObject::Create("Other");
  int kills = 0, completes = 0;
  TweenHandle h = DOMove(g->transform(), {0, 5, 0}, 1.0f).OnKill([&] { ++kills; }).OnComplete([&] { ++completes; });
  // To knows only a getter and a setter. SetTarget is what ties this tween to the life of g.
  TweenHandle bound = To([] { return 0.0f; }, [](float) {}, 1.0f, 1.0f).SetTarget(g);
  TweenHandle kept = DOScale(other->transform(), 2.0f, 1.0f);
  Frames();
  Destroy(g);
  Frames(2);
  EXPECT_FALSE(h.IsActive());
  EXPECT_FALSE(bound.IsActive());
  EXPECT_EQ(kills, 1);
  // A destroyed target ends the tween as a kill, so code waiting for completion is not told that
  // the move arrived.
  EXPECT_EQ(completes, 0);
  EXPECT_TRUE(kept.IsActive());

  // Killing by game object reaches the tweens of its transform too.
  EXPECT_EQ(DOKill(other), 1);
  EXPECT_FALSE(kept.IsActive());
}

TEST_F(TweenTest, PauseAndRestart) {
  float v = 0;
  // Auto-kill is off because the handle is restarted after completion, when the tween would
  // otherwise be gone.
  TweenHandle h = To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f).SetEase(Ease::Linear).SetAutoKill(false);
  Frames(2);
  h.Pause();
  Frames(2);
  EXPECT_EQ(v, 0.5f);
  EXPECT_FALSE(h.IsPlaying());
  h.Play();
  Frames(2);
  EXPECT_TRUE(h.IsComplete());
  h.Restart();
  // Restart writes the start value at once, with no frame needed.
  EXPECT_EQ(v, 0.0f);
  Frames();
  EXPECT_EQ(v, 0.25f);
  // Counted from the restart, so neither the first run nor the pause is included.
  EXPECT_EQ(h.Elapsed(), 0.25f);
}

TEST_F(TweenTest, InterfaceAccessorsAndFade) {
  Color c{0.2f, 0.4f, 0.6f, 1.0f};
  glm::vec2 anchored{0, 0};
  GameObject* g = GameObject::Create("Panel");
  // The fade reads and writes the whole colour through this pair, so it has to carry red, green
  // and blue over unchanged while alpha falls to 0.
  DOFade(g, ColorAccess{[&] { return c; }, [&](const Color& x) { c = x; }}, 0.0f, 0.5f);
  DOAnchorPos(g, Vec2Access{[&] { return anchored; }, [&](const glm::vec2& p) { anchored = p; }}, {100, -50}, 0.5f);
  Frames(2);
  EXPECT_EQ(c, (Color{0.2f, 0.4f, 0.6f, 0.0f})) << "fade keeps the colour";
  EXPECT_EQ(anchored, glm::vec2(100, -50));
}

TEST_F(TweenTest, DelayedCallAndAThrowingSetter) {
  int called = 0;
  DelayedCall(0.5f, [&] { ++called; });
  // Throws on the first frame, in the same pass that advances the delayed call.
  TweenHandle bad = To([] { return 0.0f; }, [](float) { throw std::runtime_error("gone"); }, 1.0f, 1.0f);
  Frames();
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(bad.IsActive()) << "a failing setter ends its own tween, not the frame";
  Frames();
  // The 0.5 seconds are up on the second frame, so the earlier throw did not stop other tweens
  // from being advanced.
  EXPECT_EQ(called, 1);
}
