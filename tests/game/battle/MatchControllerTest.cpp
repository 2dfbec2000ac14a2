/*
 * Plays short missions against the match controller and checks the level table, the waves, the
 * kill counts and how a mission is won or lost. A test chooses its mission first if it needs one,
 * then lays the ground and the spawn points, and reads GameManager::Instance after the rig is up.
 * Kills are reported straight to the enemies, without bullets. Counts and replacements change
 * within that call, while a win or a loss shows after the next frame, so the number of frames
 * between steps matters.
 */
#include "BattleFixture.h"

#include "game/core/EventStringEnum.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/PlayerEventHub.h"

using namespace engine;

namespace {
// The listener is a plain function and carries no state of its own, so the count lives at file
// level and the test sets it to zero before listening.
int g_gameEnds = 0;
void CountGameEnd() { ++g_gameEnds; }
}  // namespace

TEST(LevelRules, FollowTheLevelTable) {
  struct Row {
    int level, enemies, health, alive, defuseClock, bombs;
  };
  // The rows sit around the places where the rules jump: from level 9 to 10 health falls from 22
  // to 12 while the number alive rises from 3 to 5, and from 39 to 40 health falls from 46 to 36.
  // The defuse clock is 60 s plus 10 s per level up to 180 s: level 10 gives 160, level 12 and
  // above stay at 180.
  const Row rows[] = {{1, 2, 6, 3, 70, 1},     {2, 4, 8, 3, 80, 1},     {3, 5, 10, 3, 90, 2},
                      {4, 6, 12, 3, 100, 3},   {5, 7, 14, 3, 110, 1},   {8, 10, 20, 3, 140, 3},
                      {9, 11, 22, 3, 150, 2},  {10, 12, 12, 5, 160, 1}, {12, 12, 16, 5, 180, 2},
                      {20, 12, 20, 5, 180, 3}, {39, 12, 46, 5, 180, 2}, {40, 12, 36, 5, 180, 3}};
  for (const Row& r : rows) {
    LevelRules rules = LevelRules::ForLevel(r.level, 12);
    EXPECT_EQ(rules.enemies, r.enemies) << "level " << r.level;
    EXPECT_FLOAT_EQ(rules.enemyHealth, static_cast<float>(r.health)) << "level " << r.level;
    EXPECT_EQ(rules.eachPerEnemy, r.alive) << "level " << r.level;
    EXPECT_EQ(GameManager::GetDefuseModeGameTime(r.level), r.defuseClock) << "level " << r.level;
    EXPECT_EQ(GameManager::GetC4BombNum(r.level), r.bombs) << "level " << r.level;
  }
}

TEST_F(BattleTest, LevelOneIsWonTheFrameAfterTheLastKillAndEndsTwoSecondsLater) {
  Ground();
  SpawnPoints({{10, 0, 10}, {-10, 0, 10}, {0, 0, 20}});
  Rig({0, 0, -20});
  GameManager* gm = GameManager::Instance;
  ASSERT_TRUE(gm);
  auto& bus = EventDispatcher::GetInstance().GetEventManagerInstance();
  g_gameEnds = 0;
  bus.AddEventListener(EventStringEnum::OnGameEnd, &CountGameEnd);

  Seconds(1.9);
  EXPECT_EQ(gm->EnemyLiveCount(), 0) << "the first wave waits 2 s";
  Seconds(0.2);
  ASSERT_EQ(Enemies().size(), 2u);
  EXPECT_FLOAT_EQ(Enemies()[0]->_enemyHealth, 6.0f);
  EXPECT_EQ(gm->LivePeopleCount(), 2);

  for (AIPlayer* e : Enemies()) {
    e->ApplyDamage(100.0f);
    e->SetIsAIDead(true);
  }
  EXPECT_EQ(gm->KillEnemyNum(), 2);
  // The last kill does not end the mission by itself; the controller finds the win in its next
  // frame.
  EXPECT_EQ(gm->GetCurrentGameState(), GameState::Gaming);
  Frames(1);
  EXPECT_EQ(gm->GetCurrentGameState(), GameState::GameEnd);
  EXPECT_EQ(gm->GetGameResult(), GameResult::Win);
  EXPECT_EQ(gm->LivePeopleCount(), 0);
  gm->CreatePickUpWeaponItem({0, 0, 0}, "Ravelin");  // after a win nothing drops (and nothing crashes)
  // The state is already GameEnd, but the event and the stop of the controls follow 2 s later. The
  // checks at 1.9 s and 2.1 s close in on that moment.
  Seconds(1.9);
  EXPECT_EQ(g_gameEnds, 0);
  EXPECT_TRUE(gm->PlayerEvents()->inputEnabled);
  Seconds(0.2);
  EXPECT_EQ(g_gameEnds, 1);
  EXPECT_FALSE(gm->PlayerEvents()->inputEnabled) << "the controls stop with the end";
  EXPECT_TRUE(Enemies().empty()) << "enemies are hidden at the end";
  // The dispatcher is shared, so the listener is taken off again and cannot count the ends of
  // later tests.
  bus.RemoveEventListener(EventStringEnum::OnGameEnd, &CountGameEnd);
}

TEST_F(BattleTest, WavesRefillOneForOneAndSpawnPointsCycle) {
  // Level 10 has 12 enemies with at most 5 alive at once, the figures the counts below rest on.
  Begin(GameType::Normal, 10);
  Ground();
  SpawnPoints({{10, 0, 10}, {-10, 0, 10}, {0, 0, 20}});
  Rig({0, 0, -30});
  GameManager* gm = GameManager::Instance;
  // Three points: the first cycle uses each once before any is used again.
  Seconds(2.1);
  EXPECT_EQ(gm->EnemyLiveCount(), 5);
  std::vector<glm::vec3> firstThree;
  // The scene's root order stands for the order of placing. The list takes all five enemies, but
  // just the first three are compared, since five on three points must share.
  for (auto& r : World::Get().activeScene().roots())
    if (r->GetComponent<AIPlayer>()) firstThree.push_back(r->transform()->position());
  ASSERT_EQ(firstThree.size(), 5u);
  // The points lie at least 14 apart, so a gap of more than 1 tells different points from a shared
  // one and leaves room for small shifts.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) EXPECT_GT(glm::length(firstThree[a] - firstThree[b]), 1.0f) << a << " and " << b;

  // Five from the first wave and seven replacements make 12. No frame runs inside the loop, so
  // each replacement has to arrive within the kill itself.
  for (int kill = 0; kill < 7; ++kill) {
    auto alive = Enemies();
    ASSERT_FALSE(alive.empty());
    alive[0]->SetIsAIDead(true);
    EXPECT_EQ(gm->EnemyLiveCount(), 5) << "a replacement for kill " << kill;
  }
  EXPECT_EQ(gm->AlreadySpawnEnemyCount(), 12);
  // The eighth kill finds nobody left to place: 12 placed less 8 dead leaves 4.
  Enemies()[0]->SetIsAIDead(true);
  EXPECT_EQ(gm->EnemyLiveCount(), 4) << "no more than the mission's total is placed";
  EXPECT_EQ(gm->LivePeopleCount(), 4);
}

TEST_F(BattleTest, AWaveWithoutEnemyTemplatesCountsNobody) {
  Ground();
  SpawnPoints({{10, 0, 10}});
  Rig({0, 0, -30});
  GameManager* gm = GameManager::Instance;
  Frames(1);
  gm->enemiesObjects.clear();  // as when Game/Enemy/ holds nothing that loads
  Seconds(2.1);
  EXPECT_EQ(gm->EnemyLiveCount(), 0);
  EXPECT_EQ(gm->AlreadySpawnEnemyCount(), 0) << "nobody was placed, so nobody is owed a kill";
}

TEST_F(BattleTest, PlayerDeathLosesAndTheDefuseClockRunsOut) {
  Ground();
  SpawnPoints({{10, 0, 40}});
  Rig({0, 0, -30});
  GameManager* gm = GameManager::Instance;
  Seconds(2.1);
  // More than the player's 100 health, so one call is enough to lose.
  gm->DamagePlayerHealth(150.0f);
  Frames(1);
  EXPECT_EQ(gm->GetCurrentGameState(), GameState::GameEnd);
  EXPECT_EQ(gm->GetGameResult(), GameResult::Fail);
}

TEST_F(BattleTest, DefuseMissionWithoutBombPlacesEndsByTheClock) {
  Begin(GameType::Defuse, 1);
  Ground();
  SpawnPoints({{10, 0, 40}});
  Rig({0, 0, -30});
  GameManager* gm = GameManager::Instance;
  EXPECT_EQ(gm->GameTimeLeft(), 70);
  // The bomb is counted although there is no place to put it. It can never be defused, which
  // leaves the clock as the way this mission ends.
  EXPECT_EQ(gm->C4BombNum(), 1);
  Seconds(2.1);
  for (AIPlayer* e : Enemies()) e->SetIsAIDead(true);
  Seconds(2.0);
  EXPECT_EQ(gm->GetCurrentGameState(), GameState::Gaming) << "a bomb is left to defuse";
  // With the 4.1 s already played this makes 71.1 s, just past the 70 s of level 1.
  Seconds(67.0, 0.1f);
  EXPECT_EQ(gm->GetCurrentGameState(), GameState::GameEnd);
  EXPECT_EQ(gm->GetGameResult(), GameResult::Fail);
}

TEST_F(BattleTest, DefusingTheLastBombWins) {
  Begin(GameType::Defuse, 4);
  Ground();
  // The places must stand before the rig starts the match, because the bombs are laid on them
  // then. Level 4 asks for three.
  for (int i = 0; i < 3; ++i) {
    GameObject* p = GameObject::Create("C4DefusePoint " + std::to_string(i));
    p->SetTag("C4DefusePoint");
    p->transform()->SetPosition({i * 20.0f - 20.0f, 0, 30});
  }
  SpawnPoints({{10, 0, 40}});
  Rig({0, 0, -30});
  GameManager* gm = GameManager::Instance;
  EXPECT_EQ(gm->GameTimeLeft(), 100);
  ASSERT_EQ(gm->C4BombNum(), 3);
  std::vector<C4Explosion_Competitive*> bombs;
  // Each place yields at most one bomb here, so finding three means no place was left empty.
  for (int i = 0; i < 3; ++i)
    if (auto* b =
            GameObject::Find("C4DefusePoint " + std::to_string(i))->GetComponentInChildren<C4Explosion_Competitive>())
      bombs.push_back(b);
  ASSERT_EQ(bombs.size(), 3u) << "one bomb per place";
  Seconds(2.1);
  while (!Enemies().empty()) Enemies()[0]->SetIsAIDead(true);  // replacements come in at once
  Frames(2);
  EXPECT_EQ(gm->GetCurrentGameState(), GameState::Gaming);
  gm->C4ExplosionDoDestroy();  // nothing remembered: nothing happens
  EXPECT_EQ(gm->C4BombNum(), 3);
  for (auto* b : bombs) {
    // Entering the area makes the controller remember this bomb. The defusing call takes no
    // argument and acts on the remembered one, so the two go in pairs.
    gm->OnPlayerEnterC4Area(true, b);
    gm->C4ExplosionDoDestroy();
  }
  EXPECT_EQ(gm->DefuseBombNum(), 3);
  Frames(1);
  EXPECT_EQ(gm->GetCurrentGameState(), GameState::GameEnd);
  EXPECT_EQ(gm->GetGameResult(), GameResult::Win);
}
