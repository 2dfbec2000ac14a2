// Bomb blasts: cover, one hit per body, the end of the mission, and the timed bombs.
#include "BattleFixture.h"

#include "game/battle/BombHealth.h"
#include "game/battle/C4Manage.h"

using namespace engine;

namespace {

// Both helpers build from loaded templates, and the soldier's agent is switched off, so a test
// decides where everybody stands and a loss of health can be put down to the blast.
class ExplosivesTest : public BattleTest {
 protected:
  // The clone stays inactive until its position, its health and the disabled agent are in place,
  // so activation never meets the template's own values.
  AIPlayer* Soldier(glm::vec3 at, float hp) {
    auto t = Resources::Load<Template>("Game/Enemy/Soldier");
    GameObject* s = Templates::CloneInactive(*t->root, nullptr);
    s->transform()->SetPosition(at);
    auto* ai = s->GetComponent<AIPlayer>();
    ai->SetAIPlayerHp(hp);
    s->GetComponent<platform::ai::AIAgent>()->SetEnabled(false);
    Templates::Activate(s);
    return ai;
  }
  C4Explosion_Competitive* Bomb(glm::vec3 at, bool cover, bool multi) {
    GameObject* g = Instantiate(*Resources::Load<Template>("Game/C4/C4_Defuse"));
    g->transform()->SetPosition(at);
    auto* b = g->GetComponent<C4Explosion_Competitive>();
    b->AllowCover = cover;
    b->AllowMultiDamage = multi;
    return b;
  }
};

TEST_F(ExplosivesTest, CoverAndOneHitPerBody) {
  Ground();
  Rig({0, 0, -40});
  Frames(2);
  // Health tells how many hits landed: 50 dies from one, while 150 is left with 50 after one and
  // dies from the second.
  struct Case {
    bool wall, cover, multi;
    float health;  // the soldier's health before the blast; each hit takes 100
    bool dies;
  } cases[] = {
      {true, true, false, 50, false},    // both rays meet the wall
      {true, false, false, 50, true},    // no cover test: the wall does not help
      {false, true, false, 150, false},  // several colliders in reach, one hit
      {false, true, true, 150, true},    // every collider hits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wall " << c.wall << " cover " << c.cover << " multi " << c.multi);
    // The wall fills z 2.8 to 3.2 and y 0 to 3, between the bomb at z 0 and the soldier at z 6.
    GameObject* wall = c.wall ? Wall("Wall", "Untagged", {0, 1.5f, 3}, {6, 3, 0.4f}) : nullptr;
    Frames(1);
    AIPlayer* enemy = Soldier({0, 0, 6}, c.health);
    Frames(2);
    Bomb({0, 0.3f, 0}, c.cover, c.multi)->DoC4Bomb();
    Frames(1);
    EXPECT_EQ(enemy->IsAIDead(), c.dies);
    // Body and wall go before the next case so that neither stands in its blast.
    Destroy(enemy->gameObject());
    if (wall) Destroy(wall);
    Frames(1);
  }
}

TEST_F(ExplosivesTest, StandingBombsGoOffOnceWhenTheMissionEnds) {
  Ground();
  Rig({0, 0, -40});
  Frames(2);
  C4Explosion_Competitive* standing = Bomb({0, 0.3f, 0}, false, false);
  C4Explosion_Competitive* defused = Bomb({30, 0.3f, 0}, false, false);
  AIPlayer* near = Soldier({2, 0, 0}, 50);
  Frames(2);
  defused->DestroyC4Bomb();
  // The object is destroyed as the frame ends. A Ref then tests false, where a raw pointer would
  // dangle.
  Ref<GameObject> left = standing->gameObject();
  // No frame runs before the checks, so the blast has to happen inside this call. Both bombs'
  // objects also still exist when their flags are read.
  GameManager::Instance->SetCurrentGameState(GameState::GameEnd);
  EXPECT_TRUE(standing->m_HaveExploded);
  EXPECT_FALSE(defused->m_HaveExploded) << "a defused bomb never goes off";
  EXPECT_TRUE(near->IsAIDead());
  standing->DoC4Bomb();  // a second call changes nothing
  Frames(1);
  EXPECT_FALSE(left) << "the bomb is gone at the end of the frame";
}

TEST_F(ExplosivesTest, TimedBombsGoToThePointNearestThePlayerAndFallSilentAtTheEnd) {
  Ground();
  // The distances from the player are 40, 5 and 5. The far point is created first, so simply
  // taking the first one would fail the check below.
  for (glm::vec3 p : {glm::vec3(40, 0, 0), glm::vec3(5, 0, 0), glm::vec3(-5, 0, 0)}) {
    GameObject* g = GameObject::Create("C4Point");
    g->SetTag("C4Point");
    g->transform()->SetPosition(p);
  }
  Rig({0, 0, 0});
  Frames(2);
  GameObject* holder = GameObject::Find("C4Manage");
  ASSERT_TRUE(holder);
  C4Manage* manage = holder->GetComponent<C4Manage>();
  ASSERT_TRUE(manage);
  EXPECT_FALSE(manage->Looping()) << "level 1 is far below the timed-bomb levels";
  GameObject* nearest = manage->GetMinDistanceC4Parent();
  ASSERT_TRUE(nearest);
  EXPECT_FLOAT_EQ(nearest->transform()->position().x, 5.0f) << "of two equally near points the first wins";
  manage->minMapLevel = 0;
  // Equal bounds leave no random part in the wait, so the bomb is due after 1.0 s, within the 1.1
  // s that run below.
  manage->minWaitTime = manage->maxWaitTime = 1.0f;
  // Switching the object off and on makes the component start over, now with the lowered level
  // limit and the fixed wait.
  manage->gameObject()->SetActive(false);
  manage->gameObject()->SetActive(true);
  Seconds(1.1);
  C4Explosion* bomb = nearest->GetComponentInChildren<C4Explosion>();
  ASSERT_TRUE(bomb);
  GameManager::Instance->SetCurrentGameState(GameState::GameEnd);
  Seconds(6.0);
  EXPECT_FALSE(bomb->m_HaveExploded) << "the end of the mission stops the fuse";
  EXPECT_FALSE(manage->Looping());
}

}  // namespace
