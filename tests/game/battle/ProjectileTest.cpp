/*
 * Fires real bullets and blasts in a small scene and checks what they do to soldiers, the player,
 * walls and barrels. A shot takes a bullet from the match's pool and its hit is resolved within
 * one frame, after which the tests read health, kill counts and the number of pooled objects in
 * use. Soldiers stand still and face the shooter, so the height of a shot alone picks the body
 * part: 1.66 meets the head, 1.32 the chest. Bullets and effects go back to the pool by time, so
 * the checks on them depend on how long the scene has run.
 */
#include "BattleFixture.h"

#include "game/battle/BombHealth.h"
#include "game/battle/PlayerBulletScript.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/ragdoll/Ragdoll.h"

using namespace engine;

namespace {
class ProjectileTest : public BattleTest {
 protected:
  // The fixture's own set-up comes first, then the scene. The player stands at z -10, and most
  // shots start in front of it at z -2, toward +Z.
  void SetUp() override {
    BattleTest::SetUp();
    Ground();
    SpawnPoints({{0, 0, 60}});  // the mission's own enemy far away
    rig = Rig({0, 0, -10});
    gm = GameManager::Instance;
    Frames(1);
  }
  // Health and the disabled agent are set before activation, so the soldier starts with them. Two
  // frames then pass, so a shot meets a body that is already running.
  AIPlayer* Soldier(glm::vec3 at, float hp) {
    auto t = Resources::Load<Template>("Game/Enemy/Soldier");
    GameObject* s = Templates::CloneInactive(*t->root, nullptr);
    s->transform()->SetPosition(at);
    s->transform()->SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));  // facing the shooter
    auto* ai = s->GetComponent<AIPlayer>();
    ai->SetAIPlayerHp(hp);
    s->GetComponent<platform::ai::AIAgent>()->SetEnabled(false);  // a still target
    Templates::Activate(s);
    Frames(2);
    return ai;
  }
  // Fires one bullet from `from` toward `to`; the hit resolves at the end of this frame.
  GameObject* Shoot(const char* bullet, glm::vec3 from, glm::vec3 to) {
    auto t = Resources::Load<Template>(std::string("Game/Bullet/") + bullet);
    // The two points must differ, as a zero vector cannot be normalized, and the shot must not run
    // straight up or down, along the up vector.
    GameObject* b = gm->CreateShootBullet(*t, from, glm::quatLookAtLH(glm::normalize(to - from), glm::vec3(0, 1, 0)));
    Frames(1);
    return b;
  }
  int Spawned(const char* pool) { return gm->Pool()->CountSpawned(pool); }
  GameObject* rig = nullptr;
  GameManager* gm = nullptr;
};
}  // namespace

TEST_F(ProjectileTest, HeadShotDealsAHundredAndCountsOnlyWhenItKills) {
  // The first head hit takes 150 to 50, which counts nothing. The second takes the remaining 50
  // and brings both the kill and the head shot.
  AIPlayer* tough = Soldier({0, 0, 5}, 150.0f);
  Shoot("PlayerBullet", {0, 1.66f, -2}, {0, 1.66f, 5});
  EXPECT_FLOAT_EQ(tough->_enemyHealth, 50.0f) << "a head hit is 100 whatever the bullet";
  EXPECT_FALSE(tough->IsAIDead());
  EXPECT_EQ(gm->HeadShotEnemyNum(), 0);
  Shoot("PlayerBullet", {0, 1.66f, -2}, {0, 1.66f, 5});
  EXPECT_TRUE(tough->IsAIDead());
  EXPECT_TRUE(tough->isHeadShot);
  EXPECT_EQ(gm->HeadShotEnemyNum(), 1);
  EXPECT_EQ(gm->KillEnemyNum(), 1);
  // A bullet reaching the body now neither damages it nor counts again.
  float left = tough->_enemyHealth;
  Shoot("PlayerBullet", {0, 1.0f, -2}, {0, 1.0f, 5});
  EXPECT_FLOAT_EQ(tough->_enemyHealth, left);
  EXPECT_EQ(gm->KillEnemyNum(), 1);
}

TEST_F(ProjectileTest, BodyHitsUseTheMultiplierAndAKillingBodyHitIsNoHeadShot) {
  AIPlayer* e = Soldier({0, 0, 5}, 4.0f);
  Shoot("PlayerBullet", {0, 1.32f, -2}, {0, 1.32f, 5});  // chest: 1.2 x 2
  EXPECT_NEAR(e->_enemyHealth, 1.6f, 1e-4f);
  // The second 2.4 is more than the 1.6 left, so the body hit kills.
  Shoot("PlayerBullet", {0, 1.32f, -2}, {0, 1.32f, 5});
  EXPECT_TRUE(e->IsAIDead());
  EXPECT_FALSE(e->isHeadShot);
  auto* ragdoll = e->GetComponent<platform::ragdoll::RagdollController>();
  EXPECT_TRUE(ragdoll->IsDown());
  Seconds(1.0);
  // The part stood higher before the fall; one second gives the ragdoll time to drop it below 0.9.
  EXPECT_LT(e->gameObject()->GetComponentInChildren<platform::ragdoll::HitCollider>()->transform()->position().y, 0.9f)
      << "the body has gone down";
}

TEST_F(ProjectileTest, PlayerBulletsNeverHitThePlayerAndEnemyBulletsPassThroughEnemies) {
  auto* damage = gm->PlayerDamage();
  ASSERT_TRUE(damage);
  // The player's own shot from behind the player passes through the player and hits the enemy.
  AIPlayer* e = Soldier({0, 0, 0}, 50.0f);
  // The player at z -10 stands between the muzzle at z -15 and the enemy at z 0, so the enemy can
  // lose health only if the bullet went through.
  Shoot("PlayerBullet", {0, 1.32f, -15}, {0, 1.32f, 0});
  EXPECT_FLOAT_EQ(damage->health, 100.0f);
  EXPECT_LT(e->_enemyHealth, 50.0f);
  // An enemy's shot from behind the enemy passes through it and hurts the player: damage x space.
  float before = e->_enemyHealth;
  Shoot("EnemyBullet", {0, 1.32f, 6}, {0, 1.0f, -10});
  EXPECT_FLOAT_EQ(e->_enemyHealth, before);
  // A loss of 3 from 100 shows the bullet went on to the player after crossing the enemy; had it
  // stopped there, this would still read 100.
  EXPECT_FLOAT_EQ(damage->health, 97.0f);
}

TEST_F(ProjectileTest, SurfaceHitsPlaceEffectsThatReturnToThePool) {
  // The walls are 2 wide and 6 apart, so each shot can meet just one of them.
  Wall("Crate", "Wood", {0, 1, 4}, {2, 2, 0.5f});
  Wall("Sheet", "Iron", {6, 1, 4}, {2, 2, 0.5f});
  Wall("Concrete", "Untagged", {-6, 1, 4}, {2, 2, 0.5f});
  GameObject* b = Shoot("PlayerBullet", {0, 1, -2}, {0, 1, 4});
  // The wall is centred at z 4 and 0.5 deep, which puts its near face at 3.75. The bullet can
  // still be read after its hit because it returns to the pool later.
  EXPECT_NEAR(b->transform()->position().z, 3.75f, 0.01f) << "the bullet moves to the hit point";
  Shoot("PlayerBullet", {6, 1, -2}, {6, 1, 4});
  Shoot("PlayerBullet", {-6, 1, -2}, {-6, 1, 4});
  EXPECT_EQ(Spawned("Effect_Wood"), 1);
  EXPECT_EQ(Spawned("Effect_Iron"), 1);
  // The untagged wall gets the ground effect, the choice for a surface that is neither wood nor
  // iron here.
  EXPECT_EQ(Spawned("Effect_Ground"), 1);
  EXPECT_EQ(Spawned("PlayerBullet"), 3);
  Seconds(0.6);
  EXPECT_EQ(Spawned("PlayerBullet"), 0) << "bullets go back after 0.5 s";
  // Now 1.1 s after the hits; the effects stay out longer than the bullets but must be back by
  // this time.
  Seconds(0.5);
  EXPECT_EQ(Spawned("Effect_Wood") + Spawned("Effect_Iron") + Spawned("Effect_Ground"), 0);
}

TEST_F(ProjectileTest, BarrelsTakeTruncatedDamageAndArePushed) {
  GameObject* barrel = GameObject::Create("Barrel");
  barrel->SetTag("Barrel");
  // Inactive until the body, the collider and the health are in place, so the barrel starts with
  // 10 and not with the default.
  barrel->SetActive(false);
  barrel->transform()->SetPosition({0, 0.6f, 4});
  barrel->AddComponent<Rigidbody>()->mass = 2.0f;
  barrel->AddComponent<BoxCollider>()->size = {0.8f, 1.2f, 0.8f};
  auto* health = barrel->AddComponent<BombHealth>();
  health->maxHealth = 10;
  barrel->SetActive(true);
  // Lets the barrel come to rest, so the speed measured later comes from the shot.
  Frames(20);
  auto t = Resources::Load<Template>("Game/Bullet/PlayerBullet");
  // Made directly instead of through Shoot, which would run the frame that resolves the hit before
  // the damage could be changed. The identity rotation points along +Z.
  GameObject* b = gm->CreateShootBullet(*t, {0, 0.6f, -2}, glm::quat(1, 0, 0, 0));
  b->GetComponent<PlayerBulletScript>()->damage = 2.5f;
  Frames(1);
  // Health is a whole number: 2.5 becomes 2 and 10 - 2 = 8, where rounding up would have left 7.
  EXPECT_EQ(health->maxHealth, 8) << "2.5 x 1 is truncated to 2";
  EXPECT_GT(barrel->GetComponent<Rigidbody>()->velocity().z, 0.5f) << "pushed along the shot";
}

TEST_F(ProjectileTest, AnEnemyGunFiresTheMatchsPooledBullets) {
  AIPlayer* enemy = Soldier({0, 0, 5}, 100.0f);
  auto* gun = enemy->gameObject()->GetComponentInChildren<platform::ai::AIGun>(true);
  ASSERT_TRUE(gun);
  // Taken as a starting count, so the check measures what this one shot adds.
  int before = Spawned("EnemyBullet");
  glm::vec3 from = gun->MuzzlePosition();
  ASSERT_TRUE(gun->TryFire(glm::quatLookAtLH(glm::normalize(glm::vec3(0, 1.3f, -10) - from), glm::vec3(0, 1, 0))));
  // A gun set to fewer than one pellet still fires one bullet.
  EXPECT_EQ(Spawned("EnemyBullet"), before + std::max(1, gun->pelletsPerShot)) << "each pellet is a pooled bullet";
}

TEST_F(ProjectileTest, AHowitzerBlastSetsOffEveryBarrelInReachHoweverTheyAreGrouped) {
  // Three barrels under one group, as the maps keep them; the blast is one of the group too.
  GameObject* group = GameObject::Create("Barrels");
  std::vector<BombHealth*> barrels;
  for (float x : {-2.0f, 0.0f, 2.0f}) {
    GameObject* b = GameObject::Create("Barrel", group->transform());
    b->SetTag("Barrel");
    b->SetActive(false);
    b->transform()->SetPosition({x, 0.6f, 6});
    b->AddComponent<Rigidbody>()->mass = 2.0f;
    b->AddComponent<BoxCollider>()->size = {0.8f, 1.2f, 0.8f};
    barrels.push_back(b->AddComponent<BombHealth>());
    b->SetActive(true);
  }
  GameObject* shell = GameObject::Create("Shell", group->transform());
  shell->transform()->SetPosition({0, 0.6f, 4.5f});
  auto* blast = shell->AddComponent<BombExplosion>();
  blast->isHowitzerBomb = true;
  // The middle barrel is 1.5 from the shell and the outer two are 2.5, so all three lie well
  // inside the radius.
  blast->Radius = 6.0f;
  Frames(2);
  blast->DoBoom();
  // Checked before another frame runs: the push clears the flag at once, while the barrels' own
  // explosions wait for their delay.
  for (BombHealth* b : barrels) EXPECT_FALSE(b->isAddForce) << "each barrel was pushed by the blast";
  Seconds(1.1);
  for (BombHealth* b : barrels) EXPECT_LE(b->maxHealth, 0) << "and set off a second later";
}
