/*
 * Takes a SpawnPool through its full cycle: instances are made ahead, handed out by Spawn, put to
 * sleep by Despawn and handed out again. The fixture rebuilds the world, the component registry
 * and a "Bullet" prototype before each test, so counts start from nothing. The tests compare
 * pointers, the number of live objects and a wake-up counter to tell a reused instance from a new
 * one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "platform/pool/SpawnPool.h"

using namespace engine;
using namespace platform::pool;

namespace {

// Counts wake-ups, so a test can see a spawned instance come alive like a new one.
class Waker : public Component {
  VELMAR_COMPONENT(Waker)
 public:
  int enables = 0, disables = 0;
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};

class SpawnPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    // Registered before the prototype is built, because the JSON below names this component only
    // by its type string.
    ComponentRegistry::Get().Register<Waker>();
    RegisterComponents();
    bullet = std::make_shared<Template>();
    bullet->name = "Bullet";
    // The extra braces matter: they make "components" and "children" arrays holding one object.
    // With one pair fewer, nlohmann would read a plain object.
    bullet->root = Templates::BuildPrototype(
        {{"name", "Bullet"}, {"components", {{{"type", "Waker"}}}}, {"children", {{{"name", "Trail"}}}}}, "test");
    GameObject* holder = GameObject::Create("Spawn Pool");
    pool = holder->AddComponent<SpawnPool>();
  }
  void TearDown() override { World::Get().Reset(); }
  std::shared_ptr<Template> bullet;
  SpawnPool* pool = nullptr;
};

}  // namespace

TEST_F(SpawnPoolTest, WarmPoolReusesItsInstancesWithoutMakingObjects) {
  ASSERT_EQ(pool->CreatePool(bullet, 3), 0);
  EXPECT_EQ(pool->CountAvailable("Bullet"), 3);
  EXPECT_EQ(SpawnPool::Main(), pool);
  // Taken once the pool is warm, so the three instances and their children are already part of the
  // baseline.
  std::size_t live = Object::LiveCount();
  // Fifty rounds hand out 150 shots from three instances. Even one object leaked per round would
  // raise the live count by 50.
  for (int round = 0; round < 50; ++round) {
    GameObject* shot[3];
    for (int i = 0; i < 3; ++i) {
      shot[i] = pool->Spawn("Bullet", {float(i), 1, 2}, glm::quat(1, 0, 0, 0));
      ASSERT_NE(shot[i], nullptr);
      EXPECT_TRUE(shot[i]->activeInHierarchy());
      EXPECT_EQ(shot[i]->parent(), nullptr) << "spawned at the scene root";
      EXPECT_NEAR(shot[i]->transform()->position().x, float(i), 1e-5);
    }
    EXPECT_EQ(pool->CountSpawned("Bullet"), 3);
    for (GameObject* g : shot) EXPECT_TRUE(pool->Despawn(g));
    World::Get().RunFrame(0.02f);
  }
  EXPECT_EQ(Object::LiveCount(), live) << "no object made or destroyed once warm";
  EXPECT_EQ(pool->CountTotal("Bullet"), 3);
}

TEST_F(SpawnPoolTest, DespawnPutsToSleepUnderThePoolAndRefusesStrangers) {
  pool->CreatePool(bullet, 1);
  GameObject* g = pool->Spawn("Bullet", {0, 0, 0}, glm::quat(1, 0, 0, 0));
  auto* waker = g->GetComponent<Waker>();
  // Exactly 1: making this instance ahead of time in CreatePool must not have woken it.
  EXPECT_EQ(waker->enables, 1);
  EXPECT_TRUE(pool->Despawn(g));
  EXPECT_FALSE(g->activeSelf());
  EXPECT_EQ(g->parent(), pool->gameObject());
  EXPECT_EQ(waker->disables, 1);
  EXPECT_FALSE(pool->Despawn(g)) << "returned twice would hand one instance out twice";
  // Still 1, so the refused second return left no duplicate entry behind.
  EXPECT_EQ(pool->CountAvailable("Bullet"), 1);

  GameObject* stranger = GameObject::Create("Stranger");
  EXPECT_FALSE(pool->Despawn(stranger));
  EXPECT_TRUE(stranger->activeSelf());
  EXPECT_FALSE(pool->Despawn(nullptr));

  GameObject* again = pool->Spawn("Bullet", {1, 0, 0}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(again, g) << "the same instance comes back";
  EXPECT_EQ(waker->enables, 2) << "and wakes as if new";
  EXPECT_EQ(pool->Spawn("Nothing", {0, 0, 0}, glm::quat(1, 0, 0, 0)), nullptr);
}

TEST_F(SpawnPoolTest, EmptyPoolGrowsAndDestroyedInstancesAreForgotten) {
  pool->CreatePool(bullet, 1);
  GameObject* a = pool->Spawn("Bullet");
  GameObject* b = pool->Spawn("Bullet");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool->CountTotal("Bullet"), 2);
  pool->Despawn(a);
  Destroy(a);  // someone destroyed a sleeping instance
  World::Get().RunFrame(0.02f);
  GameObject* c = pool->Spawn("Bullet");
  ASSERT_NE(c, nullptr);
  // Only b is compared, since the pointer to a may dangle by now and a new object could get the
  // same address.
  EXPECT_NE(c, b);
  EXPECT_TRUE(c->activeInHierarchy());
  pool->DespawnAll();
  EXPECT_EQ(pool->CountSpawned("Bullet"), 0);
  // The two are b and c; the destroyed a no longer counts.
  EXPECT_EQ(pool->CountAvailable("Bullet"), 2);

  // By template: its pool is made on first use.
  auto other = std::make_shared<Template>();
  other->name = "Shell";
  other->root = Templates::BuildPrototype({{"name", "Shell"}}, "test");
  GameObject* s = pool->Spawn(other, {0, 2, 0}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(pool->HasPool("Shell"));
  EXPECT_TRUE(pool->IsSpawned(s));
}

TEST_F(SpawnPoolTest, TemplateFieldsPrewarmAtWake) {
  GameObject* holder = GameObject::Create("Other Pool");
  // Kept inactive while the fields are filled, because a pool added to an active holder would wake
  // before it had its templates and counts.
  holder->SetActive(false);
  auto* p = holder->AddComponent<SpawnPool>();
  p->templates = {bullet};
  p->preloadCounts = {4};
  holder->SetActive(true);
  EXPECT_EQ(p->CountAvailable("Bullet"), 4);
  EXPECT_EQ(p->CountSpawned("Bullet"), 0);
}
