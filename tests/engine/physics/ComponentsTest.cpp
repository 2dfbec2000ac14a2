/*
 * Runs the physics components inside the engine's frame loop, checking that bodies, transforms,
 * trigger callbacks and ray queries agree. The fixture resets the shared World and installs its
 * own PhysicsWorld, and each frame advances both by 0.02 s. Objects with several components are
 * built inactive and then activated, so that they wake with their settings complete.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsComponents.h"

using namespace engine;

namespace {
// Writes callbacks down in the order they arrive, with the other side's name, so a repeated or
// missing event shows in the list.
class Recorder : public Component {
 public:
  std::vector<std::string> seen;
  void OnTriggerEnter(Component& other) override { seen.push_back("enter " + other.name()); }
  void OnTriggerExit(Component& other) override { seen.push_back("exit " + other.name()); }
};

class PhysicsComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    PhysicsSystem::Install(&world);
  }
  // Objects go first, while the physics world is still installed; then the pointer is cleared,
  // because the world is a member that dies with the fixture.
  void TearDown() override {
    World::Get().Reset();
    PhysicsSystem::Install(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) World::Get().RunFrame(0.02f);
  }
  GameObject* Ground() {
    GameObject* g = GameObject::Create("Ground");
    g->SetStatic(true);
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {40, 1, 40};
    // The object is active, so the collider woke with its default size when it was added; Refresh
    // makes it take the new one. The top lies at y = 0.
    g->GetComponent<BoxCollider>()->Refresh();
    return g;
  }
  physics::PhysicsWorld world;
};
}  // namespace

TEST_F(PhysicsComponentsTest, BodyFallsOntoGroundAndItsTransformFollows) {
  Ground();
  GameObject* crate = GameObject::Create("Crate");
  crate->transform()->SetPosition({0, 3, 0});
  crate->SetActive(false);
  crate->AddComponent<Rigidbody>()->mass = 5;
  GameObject* lid = GameObject::Create("Lid", crate->transform());
  lid->transform()->SetLocalPosition({0, 0.6f, 0});
  lid->AddComponent<BoxCollider>()->size = {1, 0.2f, 1};
  crate->AddComponent<BoxCollider>();
  // Waking comes last, when the mass, the lid below and both colliders are already in place.
  crate->SetActive(true);
  EXPECT_EQ(lid->GetComponent<BoxCollider>()->attachedRigidbody(), crate->GetComponent<Rigidbody>())
      << "a collider below a body joins it";
  // Three seconds, ample for a drop from y = 3 and for settling. The lid keeps its 0.6 m offset,
  // so it ends at 0.5 + 0.6 = 1.1.
  Frames(150);
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.05f);
  EXPECT_NEAR(lid->transform()->position().y, 1.1f, 0.06f);
}

TEST_F(PhysicsComponentsTest, TriggersTellBothSidesAndRaysFindMovingHitBoxes) {
  Ground();
  GameObject* zone = GameObject::Create("BombZone");
  zone->transform()->SetPosition({5, 1.2f, 0});  // clear of the ground: touching counts as overlap
  zone->SetActive(false);
  auto* box = zone->AddComponent<BoxCollider>();
  box->size = {2, 2, 2};
  box->isTrigger = true;
  auto* zoneSeen = zone->AddComponent<Recorder>();
  zone->SetActive(true);

  GameObject* player = GameObject::Create("Player");
  player->SetActive(false);
  player->AddComponent<CharacterController>();
  auto* playerSeen = player->AddComponent<Recorder>();
  player->SetActive(true);
  auto* cc = player->GetComponent<CharacterController>();
  // Sixty moves of 0.1 m end near x = 6, at the zone's far face, and the downward part keeps the
  // player on the ground. The frame after each move gives the trigger events their chance to
  // arrive.
  for (int i = 0; i < 60; ++i) {
    cc->Move({0.1f, -0.2f, 0});
    Frames(1);
  }
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_EQ(zoneSeen->seen, (std::vector<std::string>{"enter Player"}));
  EXPECT_EQ(playerSeen->seen, (std::vector<std::string>{"enter BombZone"}));
  // Four more metres take the player clear of the zone.
  for (int i = 0; i < 40; ++i) {
    cc->Move({0.1f, -0.2f, 0});
    Frames(1);
  }
  EXPECT_EQ(zoneSeen->seen.back(), "exit Player");

  // A hit box on a moving limb is found where the limb is now, on its own layer.
  GameObject* head = GameObject::Create("Head");
  head->SetLayer(physics::layers::kHitBox);
  head->transform()->SetPosition({0, 1.7f, 10});
  head->AddComponent<SphereCollider>()->radius = 0.15f;
  Frames(1);
  head->transform()->SetPosition({2, 1.7f, 10});
  // The collider takes up the transform's new place during a frame. Its old place at x = 0 is far
  // outside the 0.15 m radius around the ray at x = 2.
  Frames(1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({2, 1.7f, 0}, {0, 0, 1}, hit, 50, physics::layers::kPlayerShotMask));
  EXPECT_EQ(hit.gameObject, head);
  EXPECT_FALSE(Physics::Raycast({2, 1.7f, 0}, {0, 0, 1}, hit, 50, ~physics::LayerBit(physics::layers::kHitBox)))
      << "a mask without the hit-box layer passes through";
}
