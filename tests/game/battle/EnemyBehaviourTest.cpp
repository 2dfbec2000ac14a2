// Enemies on a small yard with a baked navigation mesh: what they do when they lose sight of the
// player, come under fire, suppress and flank, and how they fall.
#include <filesystem>
#include <fstream>

#include "BattleFixture.h"
#include "engine/nav/Navigation.h"
#include "platform/fps/DamageReceiver.h"
#include "game/battle/Squad.h"
#include "platform/ai/AIDirector.h"
#include "platform/ai/Tactics.h"
#include "platform/ragdoll/Ragdoll.h"

using namespace engine;
using platform::ai::AIAgent;

namespace {

// A yard for single enemies. The tests place walls first, then the rig, then call Bake, and only
// then create enemies: the mesh knows only what stood in the scene when it was baked, and the
// enemies need it to find their way.
class EnemyBehaviour : public BattleTest {
 protected:
  void SetUp() override {
    // The base class resets the services and begins the match, so the ground and spawn point have
    // to be added after it.
    BattleTest::SetUp();
    Ground();
    SpawnPoints({{0, 0, 70}});  // the mission's own wave, far off and out of sight
  }
  void TearDown() override {
    BattleTest::TearDown();
    // The world goes first so that the surface is gone before its file is deleted. The name is
    // empty when a test never baked.
    if (!meshFile.empty()) std::filesystem::remove(meshFile + ".navmesh");
  }
  // Bakes what the scene holds so far and puts the surface in it, as a map does at build time.
  void Bake() {
    std::vector<GameObject*> roots;
    for (auto& r : World::Get().activeScene().roots()) roots.push_back(r.get());
    nav::NavGeometry g;
    nav::CollectStaticGeometry(roots, g);
    auto bytes = nav::NavMesh::Bake(g, {});
    meshFile = (std::filesystem::temp_directory_path() / ("velmar-yard-" + std::to_string(::getpid()))).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the surface below reads it.
    std::ofstream(meshFile + ".navmesh", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    GameObject* n = GameObject::Create("Navigation");
    // Kept inactive until the path is set, so the surface does not come alive with an empty
    // navMesh.
    n->SetActive(false);
    n->AddComponent<nav::NavMeshSurface>()->navMesh = meshFile;  // absolute: replaces the resources root
    n->SetActive(true);
    ASSERT_NE(nav::NavMeshSurface::Current(), nullptr);
  }
  // The clone stays inactive until its place, heading and health are set, so it starts life with
  // them. Forward is +z, so the default yaw of 180 makes it look toward -z, where the player
  // stands in most of these tests.
  AIAgent* Enemy(glm::vec3 at, float yaw = 180.0f) {
    auto t = Resources::Load<Template>("Game/Enemy/Soldier");
    GameObject* s = Templates::CloneInactive(*t->root, nullptr);
    s->transform()->SetPosition(at);
    s->transform()->SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
    s->GetComponent<AIPlayer>()->SetAIPlayerHp(1000.0f);
    Templates::Activate(s);
    return s->GetComponent<AIAgent>();
  }
  platform::fps::FPController* Player() { return platform::fps::FPController::Local(); }
  // Keeps enemy fire from ending the match during a long run. Call it after Rig, which brings the
  // controller.
  void Immortal() { GameManager::Instance->PlayerDamage()->health = 1e9f; }
  float Flat(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }
  std::string meshFile;
};

TEST_F(EnemyBehaviour, LosingSightItGoesWhereItLastSawThePlayer) {
  // Covers z from -8 to 2 at x = 8. The line from the enemy at (0, 10) to the player's later place
  // at (12, -6) crosses x = 8 at z of about -0.7, so it is blocked, while the line to the origin
  // is open.
  Wall("Wall", "Untagged", {8, 1.5f, -3}, {0.4f, 3, 10});
  Rig({0, 0, 0});
  Bake();
  Immortal();
  AIAgent* e = Enemy({0, 0, 10});
  Seconds(1.0);
  ASSERT_TRUE(e->CanSeeTarget());
  glm::vec3 seenAt = Player()->transform()->position();
  Player()->Teleport({12, 0, -6});  // behind the wall
  Seconds(0.5);
  EXPECT_FALSE(e->CanSeeTarget());
  EXPECT_LT(Flat(e->lastSeenPosition(), seenAt), 0.5f);
  Seconds(6.0);
  EXPECT_LT(Flat(e->transform()->position(), seenAt), 2.0f) << "it walked to the spot, not stayed home";
  EXPECT_GT(Flat(e->transform()->position(), {0, 0, 10}), 6.0f);
}

TEST_F(EnemyBehaviour, UnderFireItRunsBehindLowCoverAndCrouches) {
  // Stands at x from 2.5 to 5.5, z from 7.8 to 8.2, and is 1 high. The enemy's first line of sight
  // crosses z = 8 near x = -1.5, clear of it, so the enemy sees the player before it is hit.
  Wall("Low Wall", "Untagged", {4, 0.5f, 8}, {3, 1, 0.4f});
  Rig({0, 0, 0});
  Bake();
  Immortal();
  AIAgent* e = Enemy({-2, 0, 11});
  Seconds(1.0);
  ASSERT_TRUE(e->CanSeeTarget());
  // One point out of 1000 is enough to put it under fire without killing it.
  e->GetComponent<AIPlayer>()->ApplyDamage(1.0f);
  EXPECT_EQ(e->state(), platform::ai::AIState::Combat) << "the cover search runs in its next update";
  Seconds(2.5);
  glm::vec3 p = e->transform()->position();
  EXPECT_EQ(e->state(), platform::ai::AIState::TakeCover);
  EXPECT_GT(p.z, 8.2f) << "on the far side of the wall from the player";
  EXPECT_NEAR(p.x, 4.0f, 2.0f);
  EXPECT_TRUE(e->isCrouching());
}

TEST_F(EnemyBehaviour, ASuppressorKeepsShotsLandingNearAPlayerItCannotSee) {
  Wall("Wall", "Untagged", {0, 1.5f, 5}, {8, 3, 0.4f});
  Rig({0, 0, 0});
  Bake();
  Immortal();
  AIAgent* e = Enemy({0, 0, 14});
  // The wall hides the player from the start, so without this the enemy would have no position to
  // fire at.
  e->Alert({0, 0, 0});  // a squad mate saw the player there
  auto* s = e->gameObject()->AddComponent<platform::ai::SuppressBehaviour>();
  e->SetTacticalBehaviour(s);
  s->SetPosition({0, 0, 12});
  int near = 0, shots = 0;
  // Stands in for the guns' spawner: it notes where each shot starts and points, and returns null
  // instead of creating a bullet.
  auto watch = [&](const std::shared_ptr<Template>&, const glm::vec3& from, const glm::quat& q) -> GameObject* {
    ++shots;
    glm::vec3 dir = q * glm::vec3(0, 0, 1);
    glm::vec3 to = glm::vec3(0, 1.0f, 0) - from;
    // Removes the part of the offset that lies along the shot, leaving the sideways distance. From
    // 12 away, a shot 10 degrees off passes at about 2.1 and counts as near; at 15 degrees it
    // passes at about 3.1 and does not. The wall plays no part in this measure.
    float miss = glm::length(to - dir * glm::dot(to, dir));  // closest pass by the player
    if (miss < 3.0f) ++near;
    return nullptr;
  };
  std::vector<platform::ai::AIGun*> guns;
  e->gameObject()->GetComponentsInChildren(guns, true);
  ASSERT_FALSE(guns.empty());
  for (auto* gun : guns) gun->spawner = watch;
  Seconds(6.0);
  EXPECT_FALSE(e->CanSeeTarget());
  EXPECT_GE(shots, 6) << "it fires blind at where the player was";
  EXPECT_GE(near, shots * 2 / 3) << "and the shots come close";
}

TEST_F(EnemyBehaviour, AFlankerEndsOnThePlayersSideNotInFront) {
  // Reaches from x = -6 to 6, so the route's waypoints at x = 10 pass its end with room to spare.
  Wall("Wall", "Untagged", {0, 1.5f, 8}, {12, 3, 0.4f});
  Rig({0, 0, 0});
  Bake();
  Immortal();
  // The squad waits north of the wall; the route swings round its east end.
  AIAgent* member = Enemy({-2, 0, 16});
  AIAgent* captain = Enemy({2, 0, 16});
  GameObject* c = GameObject::Create("Centre");
  // Inactive while its fields are filled in, so that the centre wakes with its route, teams and
  // starting positions in place.
  c->SetActive(false);
  auto* cc = c->AddComponent<CommandCenter>();
  GameObject* defend = GameObject::Create("Defend");
  GameObject* attack = GameObject::Create("Attack");
  attack->transform()->SetPosition({0, 0, 16});
  auto* route = GameObject::Create("Route")->AddComponent<FlankingRoute>();
  for (glm::vec3 p : {glm::vec3(10, 0, 10), glm::vec3(10, 0, 0)}) {
    GameObject* w = GameObject::Create("Waypoint");
    w->transform()->SetPosition(p);
    route->route.emplace_back(w);
  }
  cc->defendingStartingPos = defend;
  cc->attackingStartingPos = attack;
  cc->flankingRoutes.emplace_back(route);
  cc->targetTeams = {0};
  cc->commandTeams = {1};
  c->SetActive(true);
  captain->GetComponent<CaptainScript>()->squadMembers = {member->GetComponent<FormationFollower>()};
  member->Alert({0, 0, 0});
  Seconds(12.0);
  ASSERT_TRUE(cc->currentlyCommanding);
  // Whichever of the two the centre made captain, the other took the route.
  int onTheSide = 0;
  for (AIAgent* a : {member, captain}) {
    glm::vec3 p = a->transform()->position();
    if (p.x > 5.0f && p.z < 6.0f) ++onTheSide;  // out to the side, past the wall, level with the player
  }
  // Exactly one: two would mean that nobody held the squad's position, none that the route was not
  // taken.
  EXPECT_EQ(onTheSide, 1);
}

TEST_F(EnemyBehaviour, TheBodyFallsAwayFromTheKillingShotAndTheLimbsStopAnimating) {
  Rig({0, 0, -20});
  Bake();
  AIAgent* e = Enemy({0, 0, 0});
  Seconds(0.5);
  auto* ai = e->GetComponent<AIPlayer>();
  auto* rc = e->GetComponent<platform::ragdoll::RagdollController>();
  ASSERT_NE(rc->Part(0), nullptr);
  // Death is set by hand instead of through damage, so the push is known exactly: 10 along +x on
  // part 0.
  ai->SetIsAIDead(true);
  ai->ApplyRigidoll({0}, glm::vec3(1, 0, 0) * 10.0f, rc->Part(0), true, false);
  // Both positions are read before the next frame, while the body still stands, to give the fall
  // something to be measured against.
  glm::vec3 chestBefore = rc->Part(1)->transform()->position();
  glm::vec3 headBefore = rc->Part(2)->transform()->position();
  Seconds(2.0);
  ASSERT_TRUE(rc->IsJointed());
  glm::vec3 chest = rc->Part(1)->transform()->position();
  glm::vec3 head = rc->Part(2)->transform()->position();
  EXPECT_LT(head.y, 0.6f) << "down on the ground";
  EXPECT_GT(head.x - headBefore.x, 0.4f) << "fallen toward +x, the way the shot pushed";
  // A neck that came apart would let the gap grow as the body drops; 0.2 allows for some give in
  // the joint.
  EXPECT_LT(glm::distance(chest, head), glm::distance(chestBefore, headBefore) + 0.2f) << "the neck joint holds";
  EXPECT_FALSE(e->enabled()) << "the AI and its animation stop at death";
  Seconds(4.0);
  EXPECT_TRUE(rc->IsSettled()) << "the limbs freeze once it lies still";
}

}  // namespace
