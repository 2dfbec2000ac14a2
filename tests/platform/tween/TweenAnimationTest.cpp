/*
 * Tests TweenAnimation, a component that turns its fields into a tween on its own object or on a
 * separate target. The fields come from template JSON or are set in code; after that,
 * quarter-second frames from the TweenTest fixture move time on. The tests follow the tween
 * through start, pause, restart, hiding, copying and the loss of its object or target. Fade goes
 * through a builder held in static state, so the test that installs one also removes it.
 */
#include <limits>
#include <nlohmann/json.hpp>

#include "TweenFixture.h"
#include "engine/core/AssetError.h"
#include "engine/core/Templates.h"
#include "platform/tween/TweenAnimation.h"

using namespace engine;
using namespace platform::tween;

namespace {
class TweenAnimationTest : public TweenTest {
 protected:
  void SetUp() override {
    TweenTest::SetUp();
    // Lets templates name TweenAnimation by its type; FromTemplate depends on it.
    RegisterTweenComponents();
  }
  // Built from template JSON, as screens get theirs.
  GameObject* FromTemplate(const nlohmann::json& component) {
    // json::array makes a list of one for certain, as compilers differ on how they read braces
    // around a single json value.
    nlohmann::json obj = {{"name", "Badge"}, {"components", nlohmann::json::array({component})}};
    GameObject* proto = Templates::BuildPrototype(obj, "Badge.template.json");
    return Instantiate(*proto);
  }
};
}  // namespace

TEST_F(TweenAnimationTest, TemplateSettingsPlayOnStart) {
  GameObject* g = FromTemplate({{"type", "TweenAnimation"},
                                {"animationType", "LocalMove"},
                                {"endValue", {0, 2, 0}},
                                {"duration", 0.5},
                                {"delay", 0.25},
                                {"ease", "Linear"},
                                {"loops", 2},
                                {"loopType", "Yoyo"}});
  auto* a = g->GetComponent<TweenAnimation>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ease, Ease::Linear);
  EXPECT_EQ(a->loopType, LoopType::Yoyo);
  // The delay plus both passes: 0.25 + 2 * 0.5 = 1.25.
  EXPECT_FLOAT_EQ(a->Duration(), 1.25f);
  Frames();  // the delay
  EXPECT_EQ(g->transform()->localPosition().y, 0.0f);
  Frames(2);
  EXPECT_EQ(g->transform()->localPosition().y, 2.0f);
  Frames(2);
  EXPECT_EQ(g->transform()->localPosition().y, 0.0f) << "back again after the yoyo";
  EXPECT_FALSE(a->IsPlaying());

  // Set after the tween has run, so Duration has to read the current field. A negative count means
  // no end.
  a->loops = -1;
  EXPECT_EQ(a->Duration(), std::numeric_limits<float>::infinity());
}

TEST_F(TweenAnimationTest, BadNamesInTemplatesAreReported) {
  for (auto [field, value] : {std::pair{"ease", "Bouncy"}, {"animationType", "Wobble"}, {"loopType", "PingPong"}}) {
    try {
      FromTemplate({{"type", "TweenAnimation"}, {field, value}});
      // Records the failure without leaving the loop, so the remaining fields are still tried.
      ADD_FAILURE() << field << " accepted " << value;
    } catch (const AssetError& e) {
      // The message must quote the bad value, so that whoever wrote the template can find it.
      EXPECT_NE(std::string(e.what()).find(value), std::string::npos) << e.what();
    }
  }
}

TEST_F(TweenAnimationTest, RestartPauseAndPlayAgainAfterCompletion) {
  GameObject* g = GameObject::Create("Arrow");
  // Kept inactive while it is set up, so autoPlay is already off when the component first wakes.
  g->SetActive(false);
  auto* a = g->AddComponent<TweenAnimation>();
  a->animationType = AnimationType::Scale;
  a->endValue = {2, 2, 2};
  a->duration = 1.0f;
  a->ease = Ease::Linear;
  a->autoPlay = false;
  int completes = 0;
  a->onComplete = [&] { ++completes; };
  g->SetActive(true);
  Frames();
  EXPECT_EQ(g->transform()->localScale().x, 1.0f) << "autoPlay off waits for Play";

  a->DOPlay();
  Frames(2);
  // The scale goes from 1 to 2 in one second, so two quarter-second frames reach 1.5. The paused
  // frames that follow must add nothing.
  EXPECT_EQ(g->transform()->localScale().x, 1.5f);
  a->DOPause();
  Frames(2);
  EXPECT_EQ(g->transform()->localScale().x, 1.5f);
  a->DORestart();
  EXPECT_EQ(g->transform()->localScale().x, 1.0f) << "restart goes back to the start value at once";
  EXPECT_TRUE(a->IsPlaying());
  Frames(4);
  EXPECT_EQ(g->transform()->localScale().x, 2.0f);
  EXPECT_EQ(completes, 1);

  // Finished but kept, so it can run again from the beginning.
  a->Restart();
  Frames(2);
  EXPECT_EQ(g->transform()->localScale().x, 1.5f);

  // Hidden, it holds still; shown, it carries on.
  g->SetActive(false);
  Frames(2);
  EXPECT_EQ(g->transform()->localScale().x, 1.5f);
  g->SetActive(true);
  Frames(2);
  // Half a second was played before hiding and half after it; the hidden half second does not
  // count.
  EXPECT_EQ(g->transform()->localScale().x, 2.0f);
  EXPECT_EQ(completes, 2);
}

TEST_F(TweenAnimationTest, DestroyingTheComponentKillsItsTween) {
  GameObject* g = GameObject::Create("Spinner");
  auto* a = g->AddComponent<TweenAnimation>();
  a->animationType = AnimationType::LocalRotate;
  a->endValue = {0, 360, 0};
  a->loops = -1;
  Frames();
  // Taken before the object is destroyed, because a handle can still be asked about its tween
  // after the component is gone.
  TweenHandle h = a->tween();
  EXPECT_TRUE(h.IsPlaying());
  Destroy(g);
  Frames();
  EXPECT_FALSE(h.IsActive());

  // Its target gone, a restart animates nothing rather than the object it sits on.
  GameObject* driver = GameObject::Create("Driver");
  GameObject* door = GameObject::Create("Door");
  driver->SetActive(false);
  auto* slide = driver->AddComponent<TweenAnimation>();
  slide->animationType = AnimationType::LocalMove;
  slide->endValue = {0, 3, 0};
  slide->target = door;
  driver->SetActive(true);
  Frames();
  EXPECT_TRUE(slide->tween().IsActive());
  // With no target set, the component animates its own object. A target that was set and then
  // destroyed must not be mistaken for that case.
  Destroy(door);
  Frames(2);
  slide->Restart();
  Frames(4);
  EXPECT_EQ(driver->transform()->localPosition(), glm::vec3(0));

  GameObject* copySource = GameObject::Create("Source");
  auto* src = copySource->AddComponent<TweenAnimation>();
  src->endValue = {3, 3, 3};
  Frames();
  // The source is already playing when it is copied, so the copy must not end up sharing its
  // handle.
  GameObject* copy = Instantiate(*copySource);
  Frames();
  auto* dup = copy->GetComponent<TweenAnimation>();
  EXPECT_TRUE(dup->tween().IsActive());
  EXPECT_NE(dup->tween().id(), src->tween().id()) << "a copy plays its own tween";
}

TEST_F(TweenAnimationTest, InterfaceKindsWithoutTheToolkitDoNothing) {
  GameObject* g = GameObject::Create("Label");
  g->SetActive(false);
  auto* a = g->AddComponent<TweenAnimation>();
  a->animationType = AnimationType::Fade;
  TweenAnimation::SetBuilder(AnimationType::Fade, nullptr);
  g->SetActive(true);
  Frames();
  EXPECT_FALSE(a->tween().IsActive());

  float alpha = 1.0f;
  // The builder runs again on Restart and reads endAlpha and duration at that moment, which is why
  // setting them just before the restart is enough.
  TweenAnimation::SetBuilder(AnimationType::Fade, [&](GameObject& target, const TweenAnimation& s) {
    return DOFade(&target, FloatAccess{[&] { return alpha; }, [&](float x) { alpha = x; }}, s.endAlpha, s.duration);
  });
  a->endAlpha = 0.25f;
  a->duration = 0.25f;
  a->Restart();
  Frames();
  EXPECT_EQ(alpha, 0.25f);
  // The builder is static and captures the local alpha by reference, so it must be removed before
  // the test returns.
  TweenAnimation::SetBuilder(AnimationType::Fade, nullptr);
}
