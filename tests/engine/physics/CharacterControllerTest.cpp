/*
 * Walks a CharacterController through small scenes built afresh in each test, checking where it
 * ends up and what it reports. The tests set the controller down by its feet with At and mostly
 * drive it through Walker, which turns a velocity and its own gravity into one Move per frame.
 * Vertical speed and collision flags live in the Walker, so successive Run calls continue the same
 * fall. Move needs no world step to take effect; the trigger test steps the world as well, since
 * it reads its events from there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/CharacterController.h"
#include "engine/physics/Layers.h"
#include "TestScene.h"

namespace engine::physics {
namespace {

using test::AddBox;
using test::AddGround;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 9.81f;

// What a first-person controller does each frame: walk at a velocity, fall under its own gravity.
struct Walker {
  // A reference, so the controller must outlive the Walker that drives it.
  CharacterController& cc;
  float verticalSpeed = 0.0f;
  // Gathers the flags of every Move, because a contact in the middle of a run may be gone by its
  // last frame.
  std::uint8_t seenFlags = 0;

  // Takes whole frames, rounded: 0.1 s is 6 frames, where truncating a quotient of 5.9999 would
  // give 5. The y of velocity is ignored, as height belongs to verticalSpeed.
  void Run(glm::vec3 velocity, float seconds) {
    for (int i = 0, n = int(std::lround(seconds / kDt)); i < n; ++i) {
      // Speed changes before the move uses it, so a fall runs slightly ahead of the exact one: 30
      // frames drop 9.81 / 3600 * 465 = 1.267 m against 1.226 m, inside the 0.05 m the free-fall
      // check allows.
      verticalSpeed -= kGravity * kDt;
      seenFlags |= cc.Move(glm::vec3(velocity.x, 0, velocity.z) * kDt + glm::vec3(0, verticalSpeed * kDt, 0));
      // Without this the speed would keep growing while standing, and the next ledge would be left
      // at full falling speed. An upward speed is kept.
      if (cc.IsGrounded() && verticalSpeed < 0) verticalSpeed = 0;
    }
  }
};

// The definition wants the capsule's centre, so half the height is added to the feet. The handle
// 77 is what the trigger test looks for in its events.
CharacterControllerDef At(glm::vec3 feet, int layer = 0) {
  CharacterControllerDef def;
  def.position = feet + glm::vec3(0, def.shape.height * 0.5f, 0);
  def.layer = layer;
  def.userHandle = 77;
  return def;
}

// A static mesh ramp rising along +X from x = 1 at `degrees`, to `rise` metres, then flat.
void AddRamp(PhysicsWorld& world, float degrees, float rise) {
  // At 30 degrees and 2 m of rise the run is 2 / 0.577 = 3.46 m, which puts the top edge at x =
  // 4.46.
  const float run = rise / std::tan(glm::radians(degrees));
  ColliderDef mesh;
  mesh.shape = ShapeType::Mesh;
  mesh.vertices = {{1, 0, -3},          {1, 0, 3},          {1 + run, rise, 3},
                   {1 + run, rise, -3}, {9 + run, rise, 3}, {9 + run, rise, -3}};
  // Two triangles for the slope, then two for the flat top, sharing the edge of vertices 2 and 3.
  // Their winding makes every normal point upward.
  mesh.indices = {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5};
  mesh.tag = "Ramp";
  const BodyId body = world.CreateBody(BodyDef{});
  // A fatal assertion leaves this helper but not the test that called it, which would go on
  // without a ramp.
  ASSERT_TRUE(world.IsValid(world.AddCollider(body, mesh)));
}

TEST(CharacterControllerTest, StandsOnGroundAndFallsUnderTheCallersGravity) {
  PhysicsWorld world;
  AddGround(world);
  CharacterController cc(world, At({0, 5, 0}));
  Walker w{cc};
  w.Run({0, 0, 0}, 0.5f);
  EXPECT_FALSE(cc.IsGrounded());
  // Free fall, as the caller's gravity asks: 0.5 g t² within a frame of integration error.
  EXPECT_NEAR(5.0f - cc.FeetPosition().y, 0.5f * kGravity * 0.25f, 0.05f);
  // A 5 m fall takes about a second, so two seconds in total leave time to land and settle.
  w.Run({0, 0, 0}, 1.5f);
  EXPECT_TRUE(cc.IsGrounded());
  EXPECT_TRUE(cc.Flags() & CollisionFlags::Below);
  EXPECT_NEAR(cc.FeetPosition().y, 0.0f, cc.Shape().skinWidth + 0.01f);
  EXPECT_NEAR(cc.State().groundNormal.y, 1.0f, 1e-3f);
  // A move without any downward part still knows it stands.
  cc.Move({0, 0, 0});
  EXPECT_TRUE(cc.IsGrounded());
  // The world was not stepped here, so the body's pose has to come from the controller's own
  // moves.
  EXPECT_EQ(world.GetPose(cc.Body()).position, cc.Position());
}

TEST(CharacterControllerTest, SlidesAlongAWall) {
  PhysicsWorld world;
  AddGround(world);
  const auto wall = AddBox(world, {2.5f, 1.5f, 0}, {0.5f, 1.5f, 20});  // face at x = 2
  CharacterController cc(world, At({0, 0, 0}));
  Walker w{cc};
  w.Run({0, 0, 0}, 0.1f);
  // Unhindered this would cover 4.5 m on both axes; the wall face at x = 2 stops the x part early
  // and leaves z to the slide.
  w.Run({3, 0, 3}, 1.5f);  // 45° into the wall
  EXPECT_TRUE(w.seenFlags & CollisionFlags::Sides);
  EXPECT_NEAR(cc.Position().x, 2.0f - cc.Shape().radius, 0.03f);
  EXPECT_GT(cc.Position().z, 3.5f);  // most of the 4.5 m along the wall survives the slide
  EXPECT_NEAR(cc.FeetPosition().y, 0.0f, 0.03f);
  EXPECT_TRUE(cc.IsGrounded());
  bool touchedWall = false;
  // Walks straight at the wall so that the hits read afterwards come from a run that ended against
  // it.
  w.Run({3, 0, 0}, 0.1f);
  for (const RayHit& h : cc.Hits()) touchedWall |= h.collider == wall.collider;
  EXPECT_TRUE(touchedWall);
}

TEST(CharacterControllerTest, ClimbsLowStepsOnly) {
  struct Case {
    float stepHeight;
    float speed;  // m/s; fast walkers meet an edge lower on their rounded bottom
    bool climbs;
  };
  // The heights lie on both sides of the climbing limit: 0.3 m must succeed and 0.45 m must fail,
  // at either speed.
  const Case cases[] = {{0.15f, 2.5f, true},  {0.3f, 2.5f, true}, {0.3f, 12, true},
                        {0.45f, 2.5f, false}, {0.45f, 12, false}, {1.0f, 2.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stepHeight << " m at " << c.speed << " m/s");
    PhysicsWorld world;
    AddGround(world);
    AddBox(world, {3, c.stepHeight * 0.5f, 0}, {1.5f, c.stepHeight * 0.5f, 3});  // from x = 1.5 to 4.5
    CharacterController cc(world, At({0, 0, 0}));
    Walker w{cc};
    w.Run({0, 0, 0}, 0.1f);
    // Every case walks the same distance: 48 frames at 2.5 m/s or 10 frames of 0.2 m at 12 m/s.
    // Two metres end beyond the edge at 1.5 but well before the far side at 4.5.
    w.Run({c.speed, 0, 0}, 2.0f / c.speed);  // 2 m of walking
    if (c.climbs) {
      EXPECT_GT(cc.Position().x, 1.8f);
      EXPECT_NEAR(cc.FeetPosition().y, c.stepHeight, 0.03f);
      EXPECT_TRUE(cc.IsGrounded());
    } else {
      EXPECT_NEAR(cc.Position().x, 1.5f - cc.Shape().radius, 0.03f);
      EXPECT_NEAR(cc.FeetPosition().y, 0.0f, 0.03f);
    }
  }
}

TEST(CharacterControllerTest, StaysOnTheGroundGoingDownSlopesAndStairs) {
  for (bool stairs : {false, true}) {
    SCOPED_TRACE(stairs ? "stairs" : "slope");
    PhysicsWorld world;
    AddGround(world);
    glm::vec3 start;
    if (stairs) {
      AddBox(world, {4, 0.5f, 0}, {2, 0.5f, 3});  // a landing 1 m up, then steps of 0.25 m down along -X
      for (int i = 1; i <= 3; ++i) {
        const float top = 1.0f - 0.25f * float(i);
        // Treads of 0.4 m at heights 0.75, 0.5 and 0.25; the first spans x = 1.6 to 2.0, directly
        // against the landing.
        AddBox(world, {2.0f - 0.4f * float(i) + 0.2f, top * 0.5f, 0}, {0.2f, top * 0.5f, 3});
      }
      start = {5, 1, 0};
    } else {
      AddRamp(world, 30, 2.0f);  // its top begins at x = 4.46
      start = {6, 2, 0};
    }
    CharacterController cc(world, At(start));
    Walker w{cc};
    w.Run({0, 0, 0}, 0.1f);
    ASSERT_TRUE(cc.IsGrounded());
    int airborne = 0;
    for (int i = 0; i < 150; ++i) {
      // One frame per Run, so that grounding is looked at after every single move.
      w.Run({-3, 0, 0}, kDt);
      airborne += !cc.IsGrounded();
    }
    EXPECT_LT(cc.Position().x, 0.0f);
    EXPECT_NEAR(cc.FeetPosition().y, 0.0f, 0.03f);
    // Gravity alone cannot give this. From rest it adds 2.7 mm in a frame, while a 30 degree slope
    // drops 29 mm over the 5 cm walked, so the controller has to follow the ground down itself.
    EXPECT_EQ(airborne, 0);
  }
}

TEST(CharacterControllerTest, WalksUpGentleSlopesAndStopsAtSteepOnes) {
  struct Case {
    float degrees;
    bool climbs;
  };
  for (const Case c : {Case{20, true}, Case{40, true}, Case{55, false}, Case{70, false}}) {
    SCOPED_TRACE(c.degrees);
    PhysicsWorld world;
    AddGround(world);
    AddRamp(world, c.degrees, 2.0f);
    CharacterController cc(world, At({0, 0, 0}));
    Walker w{cc};
    w.Run({0, 0, 0}, 0.1f);
    // Nine metres at most, enough to reach the top of the 20 degree ramp at x = 6.49 and still
    // short of the flat part's end.
    w.Run({3, 0, 0}, 3.0f);
    if (c.climbs) {
      EXPECT_NEAR(cc.FeetPosition().y, 2.0f, 0.05f);
      EXPECT_TRUE(cc.IsGrounded());
    } else {
      // At most the lip a step can take, never up the slope.
      EXPECT_LT(cc.FeetPosition().y, cc.Shape().stepOffset);
      EXPECT_LT(cc.Position().x, 1.0f + cc.Shape().stepOffset);
    }
  }
}

TEST(CharacterControllerTest, NeverPassesThroughThinWalls) {
  PhysicsWorld world;
  AddGround(world);
  AddBox(world, {3, 1.5f, 0}, {0.01f, 1.5f, 5});  // 2 cm thick
  CharacterController cc(world, At({0, 0, 0}));
  Walker w{cc};
  w.Run({0, 0, 0}, 0.1f);
  // A check of the end position alone would find free space far behind the wall; the whole path
  // has to be swept.
  cc.Move({50, 0, 0});  // one huge frame
  EXPECT_LT(cc.Position().x, 3.0f - cc.Shape().radius + 0.001f);
  // Each frame asks for 0.67 m, far more than the wall's thickness, with a little z so that it
  // also slides while pressed.
  w.Run({40, 0, 0.5f}, 1.0f);  // and many fast ones pressing on it
  EXPECT_LT(cc.Position().x, 3.0f - cc.Shape().radius + 0.001f);
}

TEST(CharacterControllerTest, RespectsTheLayerMatrix) {
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored);
    PhysicsWorld world;
    AddGround(world);
    AddBox(world, {2.5f, 1.5f, 0}, {0.5f, 1.5f, 5}, 9);
    if (ignored) world.IgnoreLayerCollision(layers::kLocalPlayer, 9);
    CharacterController cc(world, At({0, 0, 0}, layers::kLocalPlayer));
    Walker w{cc};
    w.Run({0, 0, 0}, 0.1f);
    // Six metres of walking, so an ignored box spanning x = 2 to 3 is left well behind.
    w.Run({3, 0, 0}, 2.0f);
    if (ignored)
      EXPECT_GT(cc.Position().x, 4.0f);
    else
      EXPECT_LT(cc.Position().x, 2.0f);
  }
}

TEST(CharacterControllerTest, TriggersSeeItAndItIgnoresThem) {
  PhysicsWorld world;
  AddGround(world);
  const auto pickup = AddBox(world, {2, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 0, "", true, BodyType::Static, 5);
  CharacterController cc(world, At({0, 0, 0}));
  Walker w{cc};
  int enters = 0;
  for (int i = 0; i < 90; ++i) {
    w.Run({2, 0, 0}, kDt);
    // Trigger events come out of the step, so it must follow the move and precede the reading of
    // Events.
    world.Step(kDt);
    for (const PhysicsEvent& e : world.Events()) {
      if (e.type != PhysicsEventType::TriggerEnter) continue;
      ++enters;
      EXPECT_EQ(e.a, pickup.collider);
      EXPECT_EQ(e.userB, 77u);
    }
  }
  // The walk spends many frames inside the zone, yet entering is reported once.
  EXPECT_EQ(enters, 1);
  EXPECT_GT(cc.Position().x, 2.5f);  // walked straight through it
}

TEST(CharacterControllerTest, IsPushedOutOfWhatItSpawnsIn) {
  PhysicsWorld world;
  AddGround(world);
  AddBox(world, {0.6f, 1, 0}, {0.5f, 1, 1});  // face at x = 0.1, inside the capsule
  CharacterController cc(world, At({0, 0, 0}));
  // A tiny move is enough: the overlap has to be resolved by Move itself, without the caller
  // asking for any sideways motion.
  cc.Move({0, -0.01f, 0});
  std::vector<Penetration> inside;
  // Asks the world afresh with the controller's own filter, rather than relying on what the
  // controller reports about itself.
  world.CapsulePenetrations(cc.Position(), cc.Shape().radius, cc.Shape().height, inside, cc.MoveFilter());
  EXPECT_TRUE(inside.empty());
  EXPECT_LT(cc.Position().x, 0.1f - cc.Shape().radius + 0.02f);
}

}  // namespace
}  // namespace engine::physics
