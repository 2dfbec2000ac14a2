// The corner map in the battle rig: which markers it shows, and marker removal.
#include "BattleFixture.h"
#include "platform/minimap/Minimap.h"

using namespace engine;
using platform::minimap::Minimap;
using platform::minimap::MinimapMarker;

namespace {

TEST_F(BattleTest, TheMinimapShowsEnemiesInSightAndBombsAndDropsRemovedMarkers) {
  Ground();
  // The test is over 1.1 s after the rig is up, before the first wave at 2 s, so the mission's own
  // enemies do not enter the marker counts.
  SpawnPoints({{0, 0, 70}});
  GameObject* areaObj = GameObject::Create("Minimap Area");
  auto* area = areaObj->AddComponent<platform::minimap::MinimapArea>();
  area->worldMin = {-40, -40};
  area->worldMax = {40, 40};
  Wall("Wall", "Untagged", {0, 1.5f, 6}, {4, 3, 0.4f});
  GameObject* rig = Rig({0, 0, 0});
  // The object stays inactive while its collider and marker are set up, so the marker first
  // becomes active with its final kind and sight rule.
  auto marked = [](const char* name, glm::vec3 at, platform::minimap::MarkerKind kind, bool onlyInSight) {
    GameObject* g = GameObject::Create(name);
    g->SetActive(false);
    g->transform()->SetPosition(at);
    // Centred 1 above the ground and 2 high, the box reaches from the feet to y 2.
    g->AddComponent<BoxCollider>()->center = {0, 1, 0};
    g->GetComponent<BoxCollider>()->size = {0.6f, 2, 0.6f};
    auto* m = g->AddComponent<MinimapMarker>();
    m->kind = kind;
    m->onlyInSight = onlyInSight;
    g->SetActive(true);
    return g;
  };
  GameObject* seen = marked("Seen", {-8, 0, 6}, platform::minimap::MarkerKind::Enemy, true);
  marked("Hidden", {0, 0, 12}, platform::minimap::MarkerKind::Enemy, true);  // behind the wall
  // The line from the player to this bomb crosses the wall too, at about x 0.9 where the wall
  // spans -2 to 2. It is shown because its marker does not ask for sight.
  marked("Bomb", {2, 0, 14}, platform::minimap::MarkerKind::Bomb, false);
  Seconds(0.5);
  Minimap* map = rig->FindDeepChild("Minimap")->GetComponent<Minimap>();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->shownMarkers(), 2) << "the enemy in sight and the bomb, not the one behind the wall";
  EXPECT_EQ(map->MapPoint({-40, 0, -40}), glm::vec2(0, 0));
  // The area runs from -40 to 40, so a point maps to (value + 40) / 80: x 0 gives 0.5 and z 20
  // gives 60 / 80 = 0.75.
  EXPECT_EQ(map->MapPoint({0, 0, 20}), glm::vec2(0.5f, 0.75f));

  Minimap::RemoveMarker(seen);
  Seconds(0.3);
  EXPECT_EQ(map->shownMarkers(), 1);
  // Activation is the step that could put the marker back on the map, so it is repeated to show
  // that removal outlasts it.
  seen->SetActive(false);
  seen->SetActive(true);  // a removed marker stays removed
  Seconds(0.3);
  EXPECT_EQ(map->shownMarkers(), 1);
}

TEST_F(BattleTest, DefusedExplodedBombsAndDeadEnemiesLeaveTheCornerMap) {
  Ground();
  SpawnPoints({{0, 0, 70}});
  auto* area = GameObject::Create("Minimap Area")->AddComponent<platform::minimap::MinimapArea>();
  // Wide enough for the bombs at x -30 and 30 and for the player at z -40.
  area->worldMin = {-60, -60};
  area->worldMax = {60, 60};
  GameObject* rig = Rig({0, 0, -40});
  auto bomb = [](glm::vec3 at) {
    GameObject* g = Instantiate(*Resources::Load<Template>("Game/C4/C4_Defuse"));
    g->transform()->SetPosition(at);
    return g->GetComponent<C4Explosion_Competitive>();
  };
  C4Explosion_Competitive* defused = bomb({30, 0.3f, 0});
  C4Explosion_Competitive* blown = bomb({-30, 0.3f, 0});
  Seconds(0.3);
  Minimap* map = rig->FindDeepChild("Minimap")->GetComponent<Minimap>();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->shownMarkers(), 2) << "the shipped bomb carries its marker";

  // Both bombs are removed before their objects go at the end of the frame.
  defused->DestroyC4Bomb();
  EXPECT_TRUE(defused->GetComponent<MinimapMarker>()->removed());
  blown->DoC4Bomb();
  EXPECT_TRUE(blown->GetComponent<MinimapMarker>()->removed());
  Seconds(0.3);
  EXPECT_EQ(map->shownMarkers(), 0);

  auto t = Resources::Load<Template>("Game/Enemy/Soldier");
  // Added after the bombs have left the map, so a count of one can only be the soldier. It stands
  // 6 in front of the player with nothing between them.
  GameObject* s = Templates::CloneInactive(*t->root, nullptr);
  s->transform()->SetPosition({0, 0, -34});
  s->GetComponent<platform::ai::AIAgent>()->SetEnabled(false);
  Templates::Activate(s);
  Seconds(0.5);
  ASSERT_EQ(map->shownMarkers(), 1) << "the soldier in plain sight";
  auto* ai = s->GetComponent<AIPlayer>();
  ai->ApplyDamage(1000.0f);
  // Reporting the death has to remove the marker within this call; the map's own count is checked
  // later, after it has had time to refresh.
  ai->SetIsAIDead(true);
  EXPECT_TRUE(s->GetComponentInChildren<MinimapMarker>(true)->removed());
  Seconds(0.3);
  EXPECT_EQ(map->shownMarkers(), 0);
}

}  // namespace
