// Squad orders on live enemies: who flanks, who suppresses, and when a command starts and ends.
#include "BattleFixture.h"
#include "game/battle/Squad.h"
#include "platform/ai/AIDirector.h"
#include "platform/ai/Tactics.h"

using namespace engine;
using platform::ai::AIAgent;

namespace {

class SquadTest : public BattleTest {
 protected:
  // The object is switched off while it is put together, so health, agent and follower are all in
  // place, and the position set, before it goes active. The follower looks up its agent when it
  // starts, so the agent must be there by then.
  FormationFollower* Member(const char* name, glm::vec3 at) {
    GameObject* g = GameObject::Create(name);
    g->SetActive(false);
    g->transform()->SetPosition(at);
    g->AddComponent<platform::ai::AIHealth>();
    g->AddComponent<AIAgent>();
    auto* f = g->AddComponent<FormationFollower>();
    g->SetActive(true);
    return f;
  }
  GameObject* Point(const char* name, glm::vec3 at) {
    GameObject* g = GameObject::Create(name);
    g->transform()->SetPosition(at);
    return g;
  }
  // Every point becomes an object of its own and the route refers to these in the order given, so
  // a follower walks them as listed.
  FlankingRoute* Route(const char* name, std::initializer_list<glm::vec3> points) {
    auto* r = Point(name, {0, 0, 0})->AddComponent<FlankingRoute>();
    for (glm::vec3 p : points) r->route.emplace_back(Point("Waypoint", p));
    return r;
  }
};

TEST_F(SquadTest, OrdersAlternateBetweenFlankingAndSuppressingWhilePositionsLast) {
  Ground();
  FormationFollower* m[3] = {Member("A", {0, 0, 0}), Member("B", {2, 0, 0}), Member("C", {4, 0, 0})};
  auto* captain = Member("Captain", {6, 0, 0})->gameObject()->AddComponent<CaptainScript>();
  for (auto* f : m) captain->squadMembers.emplace_back(f);
  std::vector<Ref<FlankingRoute>> routes{Route("Left", {{-10, 0, 10}}), Route("Right", {{10, 0, 10}})};
  std::vector<Ref<GameObject>> positions{Point("Hill", {0, 0, 8})};
  Frames(1);  // followers look up their agents when they start
  // Three members share two routes and one position, so the split must come out as flank,
  // suppress, flank, with the only position going to B.
  ASSERT_TRUE(captain->AskForCaptain(nullptr, routes, positions));
  EXPECT_TRUE(m[0]->flankBehave && !m[0]->suppressBehave) << "the first member flanks";
  ASSERT_TRUE(m[1]->suppressBehave && !m[1]->flankBehave) << "the second suppresses";
  EXPECT_EQ(m[1]->suppressBehave->position, glm::vec3(0, 0, 8));
  EXPECT_TRUE(m[2]->flankBehave && !m[2]->suppressBehave) << "no position left: the third flanks";
  EXPECT_EQ(m[0]->baseScript->tacticalBehaviour(), m[0]->flankBehave.Get());
  EXPECT_FALSE(m[0]->baseScript->IsFreeForCommand()) << "under orders, not free for another";

  captain->EndOrders();
  for (auto* f : m) {
    EXPECT_EQ(f->baseScript->tacticalBehaviour(), nullptr);
    EXPECT_TRUE(f->baseScript->IsFreeForCommand());
  }
  // EndOrders takes the behaviour off the agent but leaves the follower's pointer set. A filled
  // flankBehave is therefore no sign that orders are in force; ask the agent's tacticalBehaviour
  // or IsFreeForCommand instead.
  EXPECT_TRUE(m[0]->flankBehave) << "the fields keep their values";
}

TEST_F(SquadTest, ACommandRunsWhileATargetIsInTheDefendedAreaAndTheCaptainsDeathEndsIt) {
  Ground();
  FormationFollower* member = Member("Member", {30, 0, 0});
  auto* captainObj = Member("Captain", {31, 0, 0})->gameObject();
  auto* captain = captainObj->AddComponent<CaptainScript>();
  captain->squadMembers.emplace_back(member);
  // At 40 units from the defended point the target starts outside the area. The later move to (3,
  // 0, 3) puts it about 4.2 units away, which is inside.
  GameObject* player = Point("Target", {0, 0, 40});
  player->AddComponent<platform::ai::AITarget>()->team = 0;
  auto* cc = Point("Centre", {0, 0, 0})->AddComponent<CommandCenter>();
  cc->defendingStartingPos = Point("Defend", {0, 0, 0});
  cc->attackingStartingPos = Point("Attack", {30, 0, 0});
  cc->flankingRoutes.emplace_back(Route("Route", {{10, 0, 5}}));
  // This has to list the team given to the player's AITarget above, or its arrival would not
  // count.
  cc->targetTeams = {0};
  cc->commandTeams = {1};
  Seconds(1.5);
  EXPECT_FALSE(cc->currentlyCommanding) << "nobody in the defended area";
  player->transform()->SetPosition({3, 0, 3});
  // The centre is given a little over a second to notice each move of the target; the change is
  // not expected on the very next frame.
  Seconds(1.1);
  ASSERT_TRUE(cc->currentlyCommanding);
  EXPECT_EQ(cc->currentCaptain.Get(), captain);
  ASSERT_TRUE(member->flankBehave);
  EXPECT_TRUE(member->flankBehave->enabled());

  // No frame runs between the blow and the check, so the orders must end inside the Damage call
  // itself and not at the centre's next look.
  captainObj->GetComponent<platform::ai::AIHealth>()->Damage(1000.0f);
  EXPECT_FALSE(member->flankBehave->enabled()) << "orders end with the captain";
  player->transform()->SetPosition({0, 0, 40});
  Seconds(1.1);
  // By now the captain is dead and the target has left as well, so this shows the command over
  // after both, not which of the two ended it.
  EXPECT_FALSE(cc->currentlyCommanding);
}

}  // namespace
