// The HUD's timed states: the hurt flash, the head-shot banner, and what it shows at the end.
#include "BattleFixture.h"

#include "game/battle/GamePlane.h"
#include "engine/ui/Text.h"
#include "game/core/EventStringEnum.h"

using namespace engine;

namespace {

class GamePlaneTest : public BattleTest {
 protected:
  // Builds the scene and runs two frames before reading the instance. The other helpers go through
  // that same instance, so a test calls this first and stops if it is null.
  GamePlane* Hud() {
    Ground();
    SpawnPoints({{10, 0, 40}});
    Rig({0, 0, -30});
    Frames(2);
    return GamePlane::instance;
  }
  // Reads the object's own flag, not its parents'. The name must exist under the HUD, as the
  // search result is used unchecked.
  bool Active(const char* name) { return GamePlane::instance->gameObject()->FindDeepChild(name)->activeSelf(); }
  const std::string& TextOf(const char* name) {
    return GamePlane::instance->gameObject()->FindDeepChild(name)->GetComponent<Text>()->text;
  }
  // Counts over the whole sound history, so results add up within a test: 1 after the first
  // banner, 2 after the later one.
  int Played(const char* clip) {
    int n = 0;
    for (const SoundRecord& r : Services().audio().History()) n += r.clipName == clip;
    return n;
  }
};

TEST_F(GamePlaneTest, EachHitRestartsTheHurtFlash) {
  ASSERT_TRUE(Hud());
  GameManager::Instance->DamagePlayerHealth(5.0f);
  Frames(1);
  EXPECT_TRUE(Active("Image_Hurt"));
  Seconds(0.2);
  // The two checks bracket the flash: still on 0.26 s after this hit, off at 0.36 s. A timer left
  // running from the first hit would already have hidden it at 0.46 s.
  GameManager::Instance->DamagePlayerHealth(5.0f);
  Seconds(0.26);
  EXPECT_TRUE(Active("Image_Hurt")) << "0.46 s after the first hit, 0.26 after the second";
  Seconds(0.1);
  EXPECT_FALSE(Active("Image_Hurt"));
  EXPECT_EQ(TextOf("Text_Health"), "90");
}

TEST_F(GamePlaneTest, TheHeadShotBannerRunsOnceForHeadShotsInQuickSuccession) {
  ASSERT_TRUE(Hud());
  auto& bus = EventDispatcher::GetInstance().GetEventManagerInstance();
  bus.TriggerEvent(EventStringEnum::OnHeadshotEnemy);
  EXPECT_TRUE(Active("Image_Headshot"));
  EXPECT_EQ(Played("Sound_HeadShoot"), 1);
  Seconds(0.2);
  bus.TriggerEvent(EventStringEnum::OnHeadshotEnemy);
  // This ends 0.9 s after the first head shot, past the 0.85 s the banner runs, but only 0.7 s
  // after the second. Had the second restarted it, the banner would still be up.
  Seconds(0.7);  // the banner's 0.35 s tween + 0.5, counted from the first: the second adds nothing
  EXPECT_FALSE(Active("Image_Headshot"));
  bus.TriggerEvent(EventStringEnum::OnHeadshotEnemy);
  EXPECT_TRUE(Active("Image_Headshot")) << "a later head shot runs it again";
  EXPECT_EQ(Played("Sound_HeadShoot"), 2) << "the sound catalogue lets one clip start once per half second";
}

TEST_F(GamePlaneTest, TheEnemyLineReadsZeroWhenTheMissionEnds) {
  ASSERT_TRUE(Hud());
  Seconds(2.1);
  EXPECT_EQ(TextOf("Text_EnemyInfo"), "2 / 2");
  const std::string clock = TextOf("Text_Time");
  // Nobody has been killed here, so the drop from 2 to 0 comes from the end of the mission and not
  // from the kill count.
  GameManager::Instance->SetCurrentGameState(GameState::GameEnd);
  Frames(1);
  EXPECT_EQ(TextOf("Text_EnemyInfo"), "0 / 2");
  EXPECT_EQ(TextOf("Text_Time"), clock) << "the clock keeps its last value";
}

}  // namespace

namespace {
TEST_F(GamePlaneTest, DeathDropsTheViewAndDarkensTheScreen) {
  ASSERT_TRUE(Hud());
  auto* player = GameManager::Instance->Player();
  ASSERT_TRUE(player && player->camera());
  GameManager::Instance->DamagePlayerHealth(1000.0f);
  Seconds(1.2);
  // Compared with the player's own setting, so tuning the death height does not break the test.
  EXPECT_NEAR(player->camera()->transform()->localPosition().y, player->deathEyeHeight, 0.01f);
  EXPECT_TRUE(Active("Image_DeathFade"));
}
}  // namespace

namespace {
TEST_F(GamePlaneTest, AHitPointsTheMarkerAtTheShooter) {
  ASSERT_TRUE(Hud());
  auto* player = GameManager::Instance->Player();
  player->AimAt(player->EyePosition() + glm::vec3(0, 0, 10));  // facing +Z
  auto& bus = EventDispatcher::GetInstance().GetEventManagerInstance();
  // The vector is a direction, not a place: the rig stands at z -30, where the point (0, 0, -1)
  // would lie ahead, yet 180 degrees is expected. A shot from +X comes from the right, a clockwise
  // turn and so -90.
  struct Case {
    glm::vec3 from;
    float roll;  // degrees of the marker around the crosshair, anticlockwise
  } cases[] = {{{0, 0, 1}, 0.0f}, {{0, 0, -1}, 180.0f}, {{1, 0, 0}, -90.0f}};
  GameObject* marker = GamePlane::instance->gameObject()->FindDeepChild("Image_HurtDirection");
  for (const Case& c : cases) {
    bus.TriggerEvent(EventStringEnum::OnPlayerHitFrom, c.from);
    EXPECT_TRUE(marker->activeSelf());
    const glm::quat expected = glm::angleAxis(glm::radians(c.roll), glm::vec3(0, 0, 1));
    // A quaternion and its negative are the same rotation, hence the absolute value. A dot within
    // 0.001 of 1 allows an error of about 5 degrees.
    EXPECT_NEAR(std::abs(glm::dot(marker->transform()->localRotation(), expected)), 1.0f, 1e-3f) << c.roll;
  }
  Seconds(0.7);
  EXPECT_FALSE(marker->activeSelf());
}
}  // namespace
