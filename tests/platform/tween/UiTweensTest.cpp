/*
 * Checks that interface tweens end exactly on their targets, first when started by the DO
 * functions and then when a TweenAnimation component is configured by its fields. Both tests
 * depend on the registration made in SetUp and take their objects from Element, which gives them a
 * RectTransform before graphics are added. Results are compared with exact equality after Frames
 * has run.
 */
#include "TweenFixture.h"
#include "platform/tween/TweenAnimation.h"
#include "platform/tween/UiTweens.h"

using namespace engine;
using namespace platform::tween;

namespace {
class UiTweensTest : public TweenTest {
 protected:
  void SetUp() override {
    TweenTest::SetUp();
    RegisterUiTweens();
  }
  // Swapped in while nothing below an inactive holder has been enabled yet.
  GameObject* Element(const char* name) {
    GameObject* holder = GameObject::Create(std::string(name) + "Holder");
    holder->SetActive(false);
    GameObject* g = GameObject::Create(name, holder->transform());
    g->ReplaceTransform(std::make_unique<RectTransform>());
    holder->SetActive(true);
    return g;
  }
};
}  // namespace

TEST_F(UiTweensTest, ElementTweensLandOnTheirValues) {
  GameObject* g = Element("Panel");
  // The unchecked cast relies on Element having replaced the transform; on a plain transform it
  // would be undefined behaviour.
  auto* rt = static_cast<RectTransform*>(g->transform());
  auto* image = g->AddComponent<Image>();
  image->color = Color(1, 0, 0, 1);
  auto* group = g->AddComponent<CanvasGroup>();
  DOAnchorPos(rt, {120, -40}, 0.5f);
  DOSizeDelta(rt, {300, 80}, 0.5f);
  DOColor(image, Color(0, 0, 1, 1), 0.5f);
  DOFade(group, 0.0f, 0.5f);
  Frames(2);
  EXPECT_EQ(rt->anchoredPosition, glm::vec2(120, -40));
  EXPECT_EQ(rt->sizeDelta, glm::vec2(300, 80));
  EXPECT_EQ(image->color, Color(0, 0, 1, 1));
  EXPECT_EQ(group->alpha, 0.0f);

  // Alpha alone has a target, so (0, 0, 1, 1) must become (0, 0, 1, 0.5).
  DOFade(image, 0.5f, 0.5f);
  Frames(2);
  EXPECT_EQ(image->color, Color(0, 0, 1, 0.5f)) << "a graphic's fade keeps its colour";
}

TEST_F(UiTweensTest, TweenAnimationDrivesInterfaceKinds) {
  struct Case {
    AnimationType type;
    std::function<bool(GameObject*)> landed;
  } cases[] = {
      {AnimationType::AnchorPos,
       [](GameObject* g) { return static_cast<RectTransform*>(g->transform())->anchoredPosition == glm::vec2(5, 6); }},
      {AnimationType::Size,
       [](GameObject* g) { return static_cast<RectTransform*>(g->transform())->sizeDelta == glm::vec2(5, 6); }},
      {AnimationType::Color, [](GameObject* g) { return g->GetComponent<Image>()->color == Color(0, 1, 0, 1); }},
      {AnimationType::Fade, [](GameObject* g) { return g->GetComponent<Image>()->color.a == 0.25f; }},
  };
  for (auto& c : cases) {
    GameObject* g = Element("Badge");
    g->AddComponent<Image>();
    // Kept inactive until type, targets and duration are set, so activation comes after the
    // component is complete.
    g->SetActive(false);
    auto* a = g->AddComponent<TweenAnimation>();
    a->animationType = c.type;
    // The targets are the same in all cases; animationType decides which one is used.
    a->endValue = {5, 6, 0};
    a->endColor = Color(0, 1, 0, 1);
    a->endAlpha = 0.25f;
    a->duration = 0.25f;
    g->SetActive(true);
    Frames();
    EXPECT_TRUE(c.landed(g)) << int(c.type);
  }
}
