/*
 * Exercises PhysicsWorld directly, without components: queries, layer rules, events, forces,
 * joints and stepping. Scenes are built with the TestScene helpers, whose results carry the body
 * and collider handles that later checks compare with. Most simulated tests call StepFixed and
 * read Events after every step, while the stepping and determinism tests go through Step and its
 * time accumulator. The last test runs a seeded pile and reduces its final poses to one hash, so
 * the order of random draws and of bodies matters there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/Random.h"
#include "tests/common/StateHash.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "TestScene.h"

namespace engine::physics {
namespace {

using test::AddBox;
using test::AddCapsule;
using test::AddGround;
using test::AddSphere;

// Adds the comparison itself, which counts 1 for a match and 0 otherwise.
int CountEvents(const std::vector<PhysicsEvent>& events, PhysicsEventType type) {
  int n = 0;
  for (const auto& e : events) n += e.type == type;
  return n;
}

// --- ray casts ------------------------------------------------------------------------------------

class RaycastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Along +X from the origin: a trigger at 2, a wooden box on layer 3 at 5, iron on layer 4 at 10.
    trigger = AddBox(world, {2, 0, 0}, {0.5f, 1, 1}, 3, "Zone", true, BodyType::Static, 7);
    wood = AddBox(world, {5, 0, 0}, {0.5f, 1, 1}, 3, "Wood", false, BodyType::Static, 42);
    iron = AddBox(world, {10, 0, 0}, {0.5f, 1, 1}, 4, "Iron", false, BodyType::Static, 43);
  }
  // The test framework makes a new fixture for each test, so a box destroyed in one is back in the
  // next.
  PhysicsWorld world;
  test::Made trigger, wood, iron;
};

TEST_F(RaycastTest, ClosestHitHonoursMaskDistanceAndTriggers) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    bool hitTriggers;
    float maxDistance;
    bool hits;
    // Distance and tag are compared when a hit is expected; a miss ends the case before they are
    // read.
    float distance;
    const char* tag;
  };
  // The near faces lie half a metre before the centres, at 1.5, 4.5 and 9.5. Lengths of 4.4 and
  // 4.6 therefore fall on either side of the wooden face.
  const Case cases[] = {
      {"nearest solid", kAllLayers, false, 100, true, 4.5f, "Wood"},
      {"trigger when asked", kAllLayers, true, 100, true, 1.5f, "Zone"},
      {"mask skips layer 3", ~LayerBit(3), false, 100, true, 9.5f, "Iron"},
      {"short ray stops before the box", kAllLayers, false, 4.4f, false, 0, ""},
      {"ray just long enough", kAllLayers, false, 4.6f, true, 4.5f, "Wood"},
      {"empty mask", 0u, true, 100, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryFilter f;
    f.layerMask = c.mask;
    f.hitTriggers = c.hitTriggers;
    RayHit hit;
    // The direction is deliberately 2 long: the distances must still come out in metres, so 4.5
    // and not 2.25.
    ASSERT_EQ(world.Raycast({0, 0, 0}, {2, 0, 0}, c.maxDistance, hit, f), c.hits);
    if (!c.hits) continue;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    // The ray starts at the origin and runs along +X, so the hit's x equals its distance.
    EXPECT_NEAR(hit.point.x, c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hit.tag, c.tag);
    // The tag is reachable in two ways, as text and through its id, and both must name the same
    // thing.
    EXPECT_EQ(world.TagName(hit.tagId), c.tag);
    EXPECT_TRUE(world.IsValid(hit.collider));
    EXPECT_EQ(hit.userHandle, world.GetColliderUserHandle(hit.collider));
    EXPECT_EQ(hit.layer, world.GetColliderLayer(hit.collider));
  }
}

TEST_F(RaycastTest, AllHitsAreSortedOncePerCollider) {
  std::vector<RayHit> hits;
  QueryFilter f;
  f.hitTriggers = true;
  world.RaycastAll({-1, 0, 0}, {1, 0, 0}, 100, hits, f);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, trigger.collider);
  EXPECT_EQ(hits[1].collider, wood.collider);
  EXPECT_EQ(hits[2].collider, iron.collider);
  EXPECT_LT(hits[0].distance, hits[1].distance);
  EXPECT_LT(hits[1].distance, hits[2].distance);

  // From x = -1 this reaches x = 7, beyond wood at 4.5 but short of iron at 9.5. The vector still
  // held three hits, so a size of one also shows that old results are replaced.
  world.RaycastAll({-1, 0, 0}, {1, 0, 0}, 8, hits);  // no triggers, stops before iron
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].userHandle, 42u);
}

TEST_F(RaycastTest, DestroyedAndDisabledCollidersAreNotHit) {
  RayHit hit;
  // Disabling keeps the collider and its handle, so the same handle can switch it on again below.
  world.SetColliderEnabled(wood.collider, false);
  ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, 100, hit));
  EXPECT_EQ(hit.tag, "Iron");
  world.SetColliderEnabled(wood.collider, true);
  ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, 100, hit));
  EXPECT_EQ(hit.tag, "Wood");

  // Destroying a body takes its colliders with it, so both handles become invalid together.
  world.DestroyBody(wood.body);
  EXPECT_FALSE(world.IsValid(wood.body));
  EXPECT_FALSE(world.IsValid(wood.collider));
  ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, 100, hit));
  EXPECT_EQ(hit.tag, "Iron");

  // The freed slot is reused under a new generation; the old handle stays absent.
  const test::Made again = AddBox(world, {5, 0, 0}, {0.5f, 1, 1});
  // The equal index is what makes the next check worth having: only the generation can tell the
  // old handle from the new one.
  EXPECT_EQ(again.body.index, wood.body.index);
  EXPECT_FALSE(world.IsValid(wood.body));
  EXPECT_FALSE(world.IsValid(BodyId{}));
}

TEST(QueryTest, CompoundBodyReportsTheChildColliderHit) {
  PhysicsWorld world;
  BodyDef def;
  // Like a character with hit boxes: one body whose parts differ in layer, tag and handle.
  def.type = BodyType::Kinematic;
  def.pose.position = {0, 0, 5};
  def.userHandle = 100;
  const BodyId body = world.CreateBody(def);
  ColliderDef head;
  head.shape = ShapeType::Sphere;
  head.radius = 0.2f;
  head.center = {0, 1.6f, 0};
  head.layer = layers::kHitBox;
  head.tag = "Head";
  head.userHandle = 1;
  ColliderDef torso;
  torso.halfExtents = {0.3f, 0.4f, 0.2f};
  torso.center = {0, 1.0f, 0};
  torso.layer = layers::kHitBoxInactive;
  torso.tag = "Torso";
  torso.userHandle = 2;
  const ColliderId headId = world.AddCollider(body, head);
  const ColliderId torsoId = world.AddCollider(body, torso);

  RayHit hit;
  ASSERT_TRUE(world.Raycast({0, 1.6f, 0}, {0, 0, 1}, 20, hit));
  EXPECT_EQ(hit.collider, headId);
  EXPECT_EQ(hit.tag, "Head");
  // The hit carries the body's handle as well as the collider's, so a caller can find both the
  // owner and the part.
  EXPECT_EQ(hit.bodyUserHandle, 100u);
  // The centre is 5 m away and the sphere's radius is 0.2. The torso's half depth is also 0.2,
  // hence the same distance below.
  EXPECT_NEAR(hit.distance, 4.8f, 1e-3f);
  ASSERT_TRUE(world.Raycast({0, 1.0f, 0}, {0, 0, 1}, 20, hit));
  EXPECT_EQ(hit.collider, torsoId);
  EXPECT_NEAR(hit.distance, 4.8f, 1e-3f);

  QueryFilter onlyHead;
  onlyHead.layerMask = LayerBit(layers::kHitBox);
  // The mask is applied to each child collider: the torso is passed over although the head of the
  // same body would be allowed.
  EXPECT_FALSE(world.Raycast({0, 1.0f, 0}, {0, 0, 1}, 20, hit, onlyHead));

  // Switching off one child leaves its sibling where it was and still hittable.
  world.SetColliderEnabled(headId, false);
  EXPECT_FALSE(world.Raycast({0, 1.6f, 0}, {0, 0, 1}, 20, hit));
  ASSERT_TRUE(world.Raycast({0, 1.0f, 0}, {0, 0, 1}, 20, hit));
  EXPECT_EQ(hit.collider, torsoId);
}

TEST(QueryTest, SphereOverlapAndCastsSeeTheRightColliders) {
  PhysicsWorld world;
  const auto near = AddBox(world, {2, 0, 0}, {0.5f, 0.5f, 0.5f}, 1);
  AddBox(world, {6, 0, 0}, {0.5f, 0.5f, 0.5f}, 1);                      // out of reach
  const auto masked = AddBox(world, {0, 0, 2}, {0.5f, 0.5f, 0.5f}, 5);  // in reach, other layer
  std::vector<OverlapHit> hits;
  QueryFilter f;
  f.layerMask = LayerBit(1);
  // The near box's closest face is 1.5 m away, so a 2 m sphere reaches it, although its centre is
  // right on the sphere's edge.
  world.OverlapSphere({0, 0, 0}, 2.0f, hits, f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, near.collider);
  // With the default filter the box on layer 5 counts too. Two hits and not three, because the
  // earlier result is cleared.
  world.OverlapSphere({0, 0, 0}, 2.0f, hits);
  EXPECT_EQ(hits.size(), 2u);
  world.OverlapSphere({0, 0, 0}, 1.4f, hits);  // 1.5 to the nearest face
  EXPECT_TRUE(hits.empty());

  RayHit hit;
  ASSERT_TRUE(world.SphereCast({0, 0, 0}, 0.5f, {1, 0, 0}, 10, hit));
  EXPECT_EQ(hit.collider, near.collider);
  // The distance is how far the sphere's centre travels: the face at 1.5 less the radius of 0.5.
  EXPECT_NEAR(hit.distance, 1.0f, 0.01f);
  EXPECT_NEAR(hit.normal.x, -1.0f, 0.01f);
  // A sphere passing beside the box misses what a fat enough one clips.
  EXPECT_FALSE(world.SphereCast({0, 0, 0.8f}, 0.2f, {1, 0, 0}, 10, hit, f));
  // The box ends at z = 0.5, which is 0.3 m from the sphere's line. A radius of 0.2 passes and 0.4
  // catches.
  EXPECT_TRUE(world.SphereCast({0, 0, 0.8f}, 0.4f, {1, 0, 0}, 10, hit, f));
  (void)masked;
}

// --- the projectile masks ---------------------------------------------------------------------

TEST(ProjectileMasks, LeaveOutExactlyTheirLayers) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    // Plain numbers rather than the layer constants, so a mask that gains or loses a layer by
    // mistake cannot agree with itself.
    std::vector<int> leftOut;
  };
  const Case cases[] = {
      {"player shots", layers::kPlayerShotMask, {2, 4, 22, 23, 25, 27, 29, 30}},
      {"npc shots", layers::kNpcShotMask, {2, 4, 10, 11, 23, 24, 25, 26, 27, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Walks through every layer and compares both ways, so a layer wrongly let in fails just as
    // one wrongly left out.
    for (int layer = 0; layer < kLayerCount; ++layer) {
      const bool out = std::find(c.leftOut.begin(), c.leftOut.end(), layer) != c.leftOut.end();
      EXPECT_EQ((c.mask & LayerBit(layer)) == 0, out) << "layer " << layer;
    }
  }
  // Ties the names to the numbers listed above. Renumbering a constant would otherwise shift the
  // masks without saying which layer moved.
  EXPECT_EQ(layers::kIgnoreRaycast, 2);
  EXPECT_EQ(layers::kWater, 4);
  EXPECT_EQ(layers::kHitBox, 10);
  EXPECT_EQ(layers::kHitBoxInactive, 11);
  EXPECT_EQ(layers::kRagdoll, 22);
  EXPECT_EQ(layers::kAimCheck, 23);
  EXPECT_EQ(layers::kCharacterBody, 25);
  EXPECT_EQ(layers::kLocalPlayer, 30);
}

// A player at the origin facing +Z and a soldier 10 m ahead: its main body capsule encloses its
// hit boxes, an aim-check volume surrounds it, and ignore-raycast and water boxes stand between.
class ShotSceneTest : public ::testing::Test {
 protected:
  // Each obstacle is placed so that a wrong mask would change the result. The body capsule's front
  // is at z = 9.4 and the aim volume's at 8.5, both nearer than the chest at 9.85, so either would
  // take the shot if its layer were let in.
  void SetUp() override {
    player = AddCapsule(world, {0, 1, 0}, 0.4f, 1.8f, layers::kLocalPlayer, BodyType::Kinematic, 1);
    AddBox(world, {0, 1, 4}, {1, 1, 0.1f}, layers::kIgnoreRaycast);
    AddBox(world, {0, 1, 6}, {1, 1, 0.1f}, layers::kWater);
    AddBox(world, {0, 1, 10}, {1.5f, 1.5f, 1.5f}, layers::kAimCheck, "", false, BodyType::Kinematic, 2);
    body = AddCapsule(world, {0, 1, 10}, 0.6f, 2.0f, layers::kCharacterBody, BodyType::Kinematic, 3);
    chest = AddBox(world, {0, 1.2f, 10}, {0.25f, 0.3f, 0.15f}, layers::kHitBox, "", false, BodyType::Kinematic, 4);
    leg = AddBox(world, {0, 0.4f, 10}, {0.1f, 0.3f, 0.1f}, layers::kHitBoxInactive, "", false, BodyType::Kinematic, 5);
    // Its front at z = 11.9 comes before the wall's at 19.8, so a ray at x = 1.2 reaches the wall
    // only if ragdolls are masked out.
    AddBox(world, {1.2f, 1, 12}, {0.3f, 0.3f, 0.1f}, layers::kRagdoll);  // beside the soldier, in the side shot's way
    AddBox(world, {0, 1, 20}, {5, 5, 0.2f}, layers::kDefault, "Wall");
  }
  PhysicsWorld world;
  test::Made player, body, chest, leg;
};

TEST_F(ShotSceneTest, PlayerShotsHitOnlyHitBoxes) {
  QueryFilter f;
  f.layerMask = layers::kPlayerShotMask;
  RayHit hit;
  ASSERT_TRUE(world.Raycast({0, 1.2f, 0}, {0, 0, 1}, 100, hit, f));  // from inside the player's own capsule
  // On the way the ray passes the player's capsule, the two boxes at 4 and 6, the aim volume and
  // the body capsule.
  EXPECT_EQ(hit.collider, chest.collider);
  EXPECT_NEAR(hit.distance, 9.85f, 1e-3f);
  ASSERT_TRUE(world.Raycast({0, 0.4f, 0}, {0, 0, 1}, 100, hit, f));
  EXPECT_EQ(hit.collider, leg.collider);
  // Past the soldier's side, nothing of it is hit: the ragdoll box and aim volume are left out.
  ASSERT_TRUE(world.Raycast({1.2f, 1, 0}, {0, 0, 1}, 100, hit, f));
  EXPECT_EQ(hit.tag, "Wall");
  // The player can never be hit by its own kind of shot.
  EXPECT_FALSE(world.Raycast({0, 1, 5}, {0, 0, -1}, 100, hit, f));
}

TEST_F(ShotSceneTest, NpcShotsPassThroughSoldiersAndHitThePlayer) {
  QueryFilter f;
  f.layerMask = layers::kNpcShotMask;
  RayHit hit;
  // Fired from inside the soldier toward the player.
  ASSERT_TRUE(world.Raycast({0, 1.2f, 10}, {0, 0, -1}, 100, hit, f));
  // The ray starts within the chest box, the body capsule and the aim volume, so none of the
  // shooter's own shapes may answer before the player does.
  EXPECT_EQ(hit.collider, player.collider);
  EXPECT_EQ(hit.userHandle, 1u);
  // Another soldier behind this one shoots through it into the wall.
  ASSERT_TRUE(world.Raycast({0, 1.2f, 15}, {0, 0, -1}, 100, hit, f));
  EXPECT_EQ(hit.collider, player.collider);
}

// --- triggers and collisions ------------------------------------------------------------------------

TEST(TriggerTest, EnterAndExitOnceAsABodyPassesThrough) {
  PhysicsWorld world;
  const auto zone = AddBox(world, {0, 5, 0}, {1, 1, 1}, 0, "", true, BodyType::Static, 10);
  const auto ball = AddSphere(world, {0, 9, 0}, 0.25f, BodyType::Dynamic, 0, 20);
  // Counted over the whole fall, so that an event repeated while the ball is inside would show.
  int enters = 0, exits = 0;
  std::uint64_t enterStep = 0, exitStep = 0;
  for (int i = 0; i < 100; ++i) {
    // One fixed step at a time, so Events holds the events of that step alone.
    world.StepFixed();
    for (const PhysicsEvent& e : world.Events()) {
      ASSERT_TRUE(e.type == PhysicsEventType::TriggerEnter || e.type == PhysicsEventType::TriggerExit);
      // In trigger events the trigger is a and the visitor is b, whichever was created first.
      EXPECT_EQ(e.a, zone.collider);
      EXPECT_EQ(e.b, ball.collider);
      EXPECT_EQ(e.userA, 10u);
      EXPECT_EQ(e.userB, 20u);
      if (e.type == PhysicsEventType::TriggerEnter)
        ++enters, enterStep = e.step;
      else
        ++exits, exitStep = e.step;
    }
  }
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
  // The zone covers y = 4 to 6 and the ball drops from 9, so it has to enter on an earlier step
  // than it leaves.
  EXPECT_LT(enterStep, exitStep);
  // A trigger never pushes: the ball fell straight through.
  EXPECT_LT(world.GetPose(ball.body).position.y, 2.0f);
}

// An overlap may end without anything moving apart. Each case starts from the same settled overlap
// in a new world, and each must produce exactly one exit, on the step after the change.
TEST(TriggerTest, DestroyingOrDisablingEitherSideReportsExit) {
  enum class End { DestroyOther, DestroyTrigger, DisableOther, DisableTrigger, DestroyOtherBody };
  for (End end :
       {End::DestroyOther, End::DestroyTrigger, End::DisableOther, End::DisableTrigger, End::DestroyOtherBody}) {
    SCOPED_TRACE(int(end));
    PhysicsWorld world;
    const auto zone = AddBox(world, {0, 0, 0}, {2, 2, 2}, 0, "", true, BodyType::Static, 1);
    const auto mover = AddBox(world, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0, "", false, BodyType::Kinematic, 2);
    world.StepFixed();
    ASSERT_EQ(CountEvents(world.Events(), PhysicsEventType::TriggerEnter), 1);
    // A second, quiet step proves that a lasting overlap is not announced again, so the exit found
    // later stands alone.
    world.StepFixed();
    ASSERT_TRUE(world.Events().empty());
    switch (end) {
      case End::DestroyOther: world.DestroyCollider(mover.collider); break;
      case End::DestroyTrigger: world.DestroyCollider(zone.collider); break;
      case End::DisableOther: world.SetColliderEnabled(mover.collider, false); break;
      case End::DisableTrigger: world.SetColliderEnabled(zone.collider, false); break;
      case End::DestroyOtherBody: world.DestroyBody(mover.body); break;
    }
    world.StepFixed();
    ASSERT_EQ(world.Events().size(), 1u);
    const PhysicsEvent& e = world.Events()[0];
    EXPECT_EQ(e.type, PhysicsEventType::TriggerExit);
    // The user handles still arrive when the collider or body behind them has been destroyed,
    // which lets a listener tell who left.
    EXPECT_EQ(e.userA, 1u);
    EXPECT_EQ(e.userB, 2u);
    // The pair is forgotten after its exit; another step must not report it again.
    world.StepFixed();
    EXPECT_TRUE(world.Events().empty());
  }
}

TEST(TriggerTest, SleepingBodyInsideStaysInside) {
  PhysicsWorld world;
  AddGround(world);
  AddBox(world, {0, 0.5f, 0}, {2, 1, 2}, 0, "", true);
  const auto box = AddBox(world, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 0, "", false, BodyType::Dynamic);
  int exits = 0;
  // Long enough for the resting box to fall asleep inside the zone.
  for (int i = 0; i < 300; ++i) {
    world.StepFixed();
    exits += CountEvents(world.Events(), PhysicsEventType::TriggerExit);
  }
  // This has to hold first: if the box were still awake, the absence of exits would say nothing
  // about sleeping.
  EXPECT_TRUE(world.IsSleeping(box.body));
  EXPECT_EQ(exits, 0);
}

TEST(TriggerTest, LayerMatrixSilencesPairs) {
  PhysicsWorld world;
  // Set as (7, 8) and read back as (8, 7): the rule applies to the pair in either order.
  world.IgnoreLayerCollision(7, 8);
  EXPECT_TRUE(world.GetIgnoreLayerCollision(8, 7));
  EXPECT_EQ(world.LayerCollisionMask(7) & LayerBit(8), 0u);
  AddBox(world, {0, 0, 0}, {2, 2, 2}, 7, "", true);
  const auto mover = AddBox(world, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 8, "", false, BodyType::Kinematic);
  world.StepFixed();
  EXPECT_TRUE(world.Events().empty());
  // Lifting the rule lets the pair in from the next step on.
  world.IgnoreLayerCollision(7, 8, false);
  world.StepFixed();
  EXPECT_EQ(CountEvents(world.Events(), PhysicsEventType::TriggerEnter), 1);
  // Both changes come before the step. The move to layer 9 alone would leave the pair allowed;
  // together with the new rule it ends an overlap although nothing has moved.
  world.SetColliderLayer(mover.collider, 9);
  world.IgnoreLayerCollision(7, 9);
  world.StepFixed();
  EXPECT_EQ(CountEvents(world.Events(), PhysicsEventType::TriggerExit), 1);
}

TEST(CollisionTest, FallingBallReportsImpactAndRests) {
  PhysicsWorld world;
  const auto ground = AddGround(world);
  // The centre is at 5.25 and the radius is 0.25, so the ball falls exactly 5 m and lands at the
  // square root of 2 * 9.81 * 5, about 9.9 m/s.
  const auto ball = AddSphere(world, {0, 5.25f, 0}, 0.25f);
  std::vector<PhysicsEvent> enters;
  for (int i = 0; i < 250; ++i) {
    world.StepFixed();
    for (const auto& e : world.Events())
      if (e.type == PhysicsEventType::CollisionEnter) enters.push_back(e);
  }
  // One enter over all the steps: resting contact does not count as a new impact.
  ASSERT_EQ(enters.size(), 1u);
  const PhysicsEvent& e = enters[0];
  // Which of the two becomes a is left open here, so the expected normal is turned to match.
  const bool ballIsA = e.a == ball.collider;
  EXPECT_EQ(ballIsA ? e.b : e.a, ground.collider);
  // The normal points toward a, the relative velocity is a's minus b's: the ball came down at ~9.9 m/s.
  EXPECT_NEAR(e.normal.y, ballIsA ? 1.0f : -1.0f, 1e-3f);
  EXPECT_NEAR(std::abs(e.relativeVelocity.y), std::sqrt(2 * 9.81f * 5), 0.6f);
  EXPECT_NEAR(e.point.y, 0.0f, 0.05f);
  // At rest the centre is one radius above the ground.
  EXPECT_NEAR(world.GetPose(ball.body).position.y, 0.25f, 0.02f);
  EXPECT_LT(glm::length(world.GetLinearVelocity(ball.body)), 0.05f);
}

TEST(CollisionTest, IgnoredLayersFallThrough) {
  PhysicsWorld world;
  AddGround(world, 0.0f, 3);
  const auto ball = AddSphere(world, {0, 1, 0}, 0.25f, BodyType::Dynamic, 6);
  // The same layers as the ground and the ball, so the pair produces neither contact nor events.
  world.IgnoreLayerCollision(3, 6);
  int events = 0;
  for (int i = 0; i < 100; ++i) {
    world.StepFixed();
    events += int(world.Events().size());
  }
  EXPECT_EQ(events, 0);
  // A ball held up by the ground would rest at 0.25, so this depth can only be reached by falling
  // through.
  EXPECT_LT(world.GetPose(ball.body).position.y, -5.0f);
}

TEST(CollisionTest, CompoundChildOnIgnoredLayerDoesNotTouch) {
  // One body, two boxes side by side on different layers; only the collider whose layer
  // collides with the ground holds the body up, so it tips toward the other.
  PhysicsWorld world;
  AddGround(world, 0.0f, 3);
  world.IgnoreLayerCollision(3, 6);
  BodyDef def;
  def.type = BodyType::Dynamic;
  def.pose.position = {0, 0.5f, 0};
  const BodyId body = world.CreateBody(def);
  ColliderDef left;
  left.halfExtents = {0.5f, 0.5f, 0.5f};
  // It spans x = -1.2 to -0.2, while equal boxes on both sides put the centre of mass at x = 0,
  // 0.2 m beyond the supported edge.
  left.center = {-0.7f, 0, 0};  // the centre of mass overhangs its edge
  left.layer = 0;
  // Copied first and then changed, so the two boxes differ in nothing but side and layer.
  ColliderDef right = left;
  right.center = {0.7f, 0, 0};
  right.layer = 6;
  world.AddCollider(body, left);
  world.AddCollider(body, right);
  for (int i = 0; i < 100; ++i) world.StepFixed();
  // The y of the turned up vector is the cosine of the tilt. Below cos(0.3) means the body leans
  // by more than 0.3 rad, about 17 degrees.
  const glm::vec3 up = world.GetPose(body).rotation * glm::vec3(0, 1, 0);
  EXPECT_LT(up.y, std::cos(0.3f));
}

// --- rigid bodies -------------------------------------------------------------------------------

TEST(RigidBodyTest, ForcesImpulsesAndExplosions) {
  PhysicsWorldDef def;
  // Without gravity, velocities come from the applied forces alone and can be checked tightly.
  def.gravity = {0, 0, 0};
  PhysicsWorld world(def);
  const auto a = AddSphere(world, {0, 0, 0}, 0.5f, BodyType::Dynamic, 0, 0, 2.0f);
  world.AddForce(a.body, {4, 0, 0}, ForceMode::Impulse);
  // An impulse is divided by the mass: 4 / 2 = 2 m/s.
  EXPECT_NEAR(world.GetLinearVelocity(a.body).x, 2.0f, 1e-4f);
  world.AddForce(a.body, {0, 1, 0}, ForceMode::VelocityChange);
  // A velocity change skips the mass, so 1 stays 1 on this 2 kg sphere.
  EXPECT_NEAR(world.GetLinearVelocity(a.body).y, 1.0f, 1e-4f);
  world.SetLinearVelocity(a.body, {0, 0, 0});
  // Takes effect during the next step, unlike the impulse above, whose velocity can be read at
  // once.
  world.AddForce(a.body, {0, 0, 100}, ForceMode::Force);  // one step of 100 N on 2 kg
  world.StepFixed();
  EXPECT_NEAR(world.GetLinearVelocity(a.body).z, 100.0f / 2.0f * world.FixedTimeStep(), 1e-3f);
  world.StepFixed();  // forces last one step
  // The same value as one step earlier: the force was not applied a second time and the speed it
  // gave remains.
  EXPECT_NEAR(world.GetLinearVelocity(a.body).z, 100.0f / 2.0f * world.FixedTimeStep(), 1e-3f);

  const auto nearBall = AddSphere(world, {3, 0, 0}, 0.5f);
  const auto farBall = AddSphere(world, {-9, 0, 0}, 0.5f);
  const auto wall = AddBox(world, {0, 3, 0}, {0.5f, 0.5f, 0.5f});
  world.SetLinearVelocity(a.body, {0, 0, 0});
  // The centre lies midway between the two spheres at x = 0 and 3, so they fly apart. The far one
  // is 10.5 m away with a radius of 5, while the static box at about 3.35 m is within reach and
  // must stay anyway.
  world.ApplyExplosion(10.0f, {1.5f, 0, 0}, 5.0f);
  EXPECT_GT(world.GetLinearVelocity(nearBall.body).x, 1.0f);          // pushed away, +X
  EXPECT_LT(world.GetLinearVelocity(a.body).x, -0.1f);                // pushed the other way, -X
  EXPECT_EQ(world.GetLinearVelocity(farBall.body), glm::vec3(0.0f));  // beyond the radius
  EXPECT_EQ(world.GetPose(wall.body).position, glm::vec3(0, 3, 0));   // static stays
}

TEST(RigidBodyTest, GravityCanBeSwitchedPerBody) {
  PhysicsWorld world;
  const auto floating = AddSphere(world, {0, 10, 0}, 0.5f);
  const auto falling = AddSphere(world, {5, 10, 0}, 0.5f);
  // Switched off for one body; its neighbour in the same world goes on falling.
  world.SetGravityEnabled(floating.body, false);
  for (int i = 0; i < 50; ++i) world.StepFixed();
  EXPECT_FLOAT_EQ(world.GetPose(floating.body).position.y, 10.0f);
  // Fifty steps make about a second, so the drop is near half of 9.81, or 4.9 m.
  EXPECT_NEAR(world.GetPose(falling.body).position.y, 10.0f - 0.5f * 9.81f, 0.2f);
}

TEST(RigidBodyTest, KinematicBodiesFollowPosesAndPush) {
  PhysicsWorld world;
  AddGround(world);
  const auto pusher = AddBox(world, {-2, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 0, "", false, BodyType::Kinematic);
  const auto crate = AddBox(world, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 0, "", false, BodyType::Dynamic);
  for (int i = 0; i < 100; ++i) {
    // A target is given before each step, and the body reaches it within that step. Small moves of
    // 0.03 m let it push the crate along instead of jumping into it.
    world.MoveKinematic(pusher.body, {{-2.0f + 0.03f * float(i), 0.5f, 0}, {1, 0, 0, 0}});
    world.StepFixed();
  }
  // The last target used i = 99, giving 0.97. Its leading face is then at 1.47, so the crate's
  // centre must be well past 1.
  EXPECT_NEAR(world.GetPose(pusher.body).position.x, -2.0f + 0.03f * 99, 1e-4f);
  EXPECT_GT(world.GetPose(crate.body).position.x, 1.0f);
  world.SetKinematic(crate.body, true);
  EXPECT_EQ(world.GetBodyType(crate.body), BodyType::Kinematic);
}

TEST(RigidBodyTest, JointsHoldAndDieWithTheirBodies) {
  PhysicsWorld world;
  // A ball hung 1 m below a point keeps its distance while it swings.
  const auto ball = AddSphere(world, {1, 5, 0}, 0.1f);
  PointJointDef hang;
  // No second body is named, so the ball hangs from a point fixed in the world. It starts level
  // with the anchor and 1 m to the side, which makes it swing.
  hang.bodyA = ball.body;
  hang.anchor = {0, 5, 0};
  const JointId rope = world.CreatePointJoint(hang);
  ASSERT_TRUE(world.IsValid(rope));
  for (int i = 0; i < 100; ++i) world.StepFixed();
  EXPECT_NEAR(glm::length(world.GetPose(ball.body).position - glm::vec3(0, 5, 0)), 1.0f, 0.05f);

  // A door on a limited hinge around Y stops at its limit.
  const auto frame = AddBox(world, {0, 1, 5}, {0.05f, 1, 0.05f});
  const auto door = AddBox(world, {0.5f, 1, 5}, {0.45f, 1, 0.05f}, 0, "", false, BodyType::Dynamic);
  HingeJointDef hinge;
  hinge.bodyA = door.body;
  hinge.bodyB = frame.body;
  hinge.anchor = {0, 1, 5};
  hinge.axis = {0, 1, 0};
  // The angles count from the pose in which the joint is made, with the door pointing along +X.
  hinge.useLimits = true;
  hinge.lowerAngle = -0.5f;
  hinge.upperAngle = 0.5f;
  const JointId doorHinge = world.CreateHingeJoint(hinge);
  ASSERT_TRUE(world.IsValid(doorHinge));
  // At 5 rad/s the door would turn far beyond 0.5 rad in fifty steps if nothing held it.
  world.SetAngularVelocity(door.body, {0, 5, 0});
  for (int i = 0; i < 50; ++i) world.StepFixed();
  const glm::vec3 arm = world.GetPose(door.body).position - glm::vec3(0, 1, 5);
  // Measured from the door's centre as seen from the hinge. The absolute value is needed because a
  // positive turn around Y swings +X toward -Z.
  const float angle = std::abs(std::atan2(arm.z, arm.x));
  EXPECT_LT(angle, 0.6f);
  // A lower bound as well, or a door that did not move at all would pass.
  EXPECT_GT(angle, 0.3f);
  // The centre keeps its half metre from the hinge, so the door has turned about the axis and not
  // been torn off it.
  EXPECT_NEAR(glm::length(arm), 0.5f, 0.05f);

  ConeTwistJointDef shoulder;
  shoulder.bodyA = ball.body;
  shoulder.bodyB = door.body;
  shoulder.anchor = {0.5f, 2, 5};
  EXPECT_TRUE(world.IsValid(world.CreateConeTwistJoint(shoulder)));

  // Removes the hinge together with the door, while the rope, which does not touch that body,
  // survives.
  world.DestroyBody(door.body);
  EXPECT_FALSE(world.IsValid(doorHinge));
  EXPECT_TRUE(world.IsValid(rope));
  hang.bodyA = door.body;  // gone
  // A stale body handle gives back an invalid joint rather than one attached to whatever took the
  // slot.
  EXPECT_FALSE(world.IsValid(world.CreatePointJoint(hang)));
}

TEST(RigidBodyTest, BadDefinitionsAreRefused) {
  PhysicsWorld world;
  BodyDef dynamic;
  dynamic.type = BodyType::Dynamic;
  const BodyId body = world.CreateBody(dynamic);
  ColliderDef bad;
  bad.shape = ShapeType::Sphere;
  bad.radius = -1;
  EXPECT_FALSE(world.IsValid(world.AddCollider(body, bad)));
  // Back to the defaults before each new fault; otherwise the previous one would still be there
  // and could explain the refusal by itself.
  bad = {};
  // One past the highest layer, as a 32-bit mask has room for 0 to 31.
  bad.layer = 32;
  EXPECT_FALSE(world.IsValid(world.AddCollider(body, bad)));
  bad = {};
  bad.shape = ShapeType::Mesh;
  bad.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  bad.indices = {0, 1, 2};
  EXPECT_FALSE(world.IsValid(world.AddCollider(body, bad)));  // meshes do not simulate
  EXPECT_FALSE(world.IsValid(world.AddCollider(BodyId{}, ColliderDef{})));

  // A default body is static, which a mesh is accepted on.
  const BodyId ground = world.CreateBody(BodyDef{});
  // Three vertices are numbered 0 to 2, so 3 points outside. The rest of the definition is valid,
  // as the accepted mesh below shows.
  bad.indices = {0, 1, 3};
  EXPECT_FALSE(world.IsValid(world.AddCollider(ground, bad)));  // index past the vertices
  bad.indices = {0, 1, 2};
  const ColliderId mesh = world.AddCollider(ground, bad);
  ASSERT_TRUE(world.IsValid(mesh));
  EXPECT_FALSE(world.IsValid(world.AddCollider(ground, ColliderDef{})));  // a mesh stays alone
  RayHit hit;
  // x + z is 0.4, so the ray meets the triangle's inside. The winding gives a normal pointing
  // down, yet the hit from above counts.
  ASSERT_TRUE(world.Raycast({0.2f, 1, 0.2f}, {0, -1, 0}, 5, hit));
  EXPECT_EQ(hit.collider, mesh);
  EXPECT_NEAR(hit.distance, 1.0f, 1e-4f);
}

// --- stepping and determinism ----------------------------------------------------------------------

TEST(SteppingTest, AccumulatesAndCapsFixedSteps) {
  PhysicsWorldDef def;
  def.fixedTimeStep = 0.02f;
  def.maxStepsPerCall = 4;
  PhysicsWorld world(def);
  // 0.05 s holds two steps of 0.02 and leaves 0.01, half a step, which is the alpha checked next.
  EXPECT_EQ(world.Step(0.05f), 2);
  EXPECT_NEAR(world.InterpolationAlpha(), 0.5f, 1e-3f);
  // The 0.01 left over and 0.011 make 0.021: one step, with 0.001 remaining. A little more than
  // 0.01 keeps rounding from deciding the count.
  EXPECT_EQ(world.Step(0.011f), 1);
  EXPECT_EQ(world.Step(0.0f), 0);
  // Ten seconds would be 500 steps, but the cap allows 4. The rest is dropped, so alpha stays
  // below 1 and later calls do not catch up.
  EXPECT_EQ(world.Step(10.0f), 4);  // a stall is not replayed
  EXPECT_LT(world.InterpolationAlpha(), 1.0f);
  // 2 + 1 + 0 + 4; calls that took no step add nothing.
  EXPECT_EQ(world.StepCount(), 7u);

  // Events of several steps in one call carry their step numbers.
  const auto zone = AddBox(world, {0, 0, 0}, {1, 1, 1}, 0, "", true);
  const auto mover = AddBox(world, {0, 0, 0}, {0.2f, 0.2f, 0.2f}, 0, "", false, BodyType::Kinematic);
  ASSERT_EQ(world.Step(0.025f), 1);
  ASSERT_EQ(world.Events().size(), 1u);
  // Seven steps came before, so the first one with the overlap is the eighth.
  EXPECT_EQ(world.Events()[0].step, 8u);
  world.DestroyCollider(zone.collider);
  EXPECT_EQ(world.Step(0.0f), 0);  // exits from destruction are delivered even without a step
  EXPECT_EQ(CountEvents(world.Events(), PhysicsEventType::TriggerExit), 1);
  (void)mover;
}

// Hashes the poses in the order of the list, without any tolerance, so the same bodies listed
// differently could give another value.
std::uint64_t HashPoses(const PhysicsWorld& world, const std::vector<BodyId>& bodies) {
  StateHash h;
  for (BodyId b : bodies) {
    const Pose p = world.GetPose(b);
    h.Add(p.position.x).Add(p.position.y).Add(p.position.z);
    h.Add(p.rotation.w).Add(p.rotation.x).Add(p.rotation.y).Add(p.rotation.z);
  }
  return h.value();
}

std::uint64_t RunPile(std::uint64_t seed, float nudge) {
  // Seeding comes first because the random source is shared: without it a second run would
  // continue the sequence and build another pile.
  Random::Seed(seed);
  PhysicsWorld world;
  AddGround(world);
  std::vector<BodyId> bodies;
  for (int i = 0; i < 30; ++i) {
    // One draw per statement: the order of draws within an argument list is the compiler's (GCC
    // took z first, clang x), and the pinned hash would then hold for one compiler only.
    const float z = Random::Range(-2.0f, 2.0f);
    // Must stay after the draw of z; swapping the two would exchange the coordinates and change
    // the pinned hash.
    const float x = Random::Range(-2.0f, 2.0f);
    // Starting heights rise by 0.6 m from 1 to 18.4, so the bodies come down one after another
    // onto the growing pile.
    const glm::vec3 at(x, 1.0f + float(i) * 0.6f, z);
    bodies.push_back(i % 2 ? AddSphere(world, at, 0.3f).body
                           : AddBox(world, at, {0.3f, 0.2f, 0.25f}, 0, "", false, BodyType::Dynamic).body);
  }
  // Applied to the first body, a box, before any step, so its effect can spread through the later
  // contacts.
  world.AddForce(bodies[0], {nudge, 0, 0}, ForceMode::Impulse);
  // A bit over three simulated seconds, fed in frames of 1/60 s so that the accumulator in Step is
  // part of what is repeated.
  for (int i = 0; i < 200; ++i) world.Step(1.0f / 60.0f);
  return HashPoses(world, bodies);
}

TEST(DeterminismTest, SameInputsGiveSamePoses) {
  const std::uint64_t first = RunPile(7, 1.0f);
  // A full second run in the same process, with its own world, which also catches state carried
  // over from the first.
  EXPECT_EQ(RunPile(7, 1.0f), first);
  // The nudge differs by a thousandth. Without this check, a hash that ignored its input would
  // pass the one above.
  EXPECT_NE(RunPile(7, 1.001f), first);  // the hash does see a small change
  // Pinned on purpose: a change of Bullet, of our stepping or of the compiler that moves a body
  // shows here. When the change is meant, put the new value in (and say why in the commit).
  EXPECT_EQ(first, 0x393c96ecabed8e39ull) << std::hex << "hash now 0x" << first;
}

}  // namespace
}  // namespace engine::physics
