/*
 * Checks how look and move input turn into the player's pose, first on the bare rules and then on
 * a full player in the arena. MoveTest adds a scripted stick as an input source; a test sets its
 * axes, runs frames and reads the controller state or the transform. Axis values last until they
 * are changed, so a test must zero them to stop. A replay test hashes a long run to catch any
 * change in movement, and the last test feeds controller events through the desktop input.
 */
#include <cmath>
#include <cstring>

#include "FpsFixture.h"
#include "tests/common/StateHash.h"
#include "engine/input/Input.h"
#include "platform/fps/FpsInput.h"

using namespace fpstest;

namespace {

struct Stick : InputSource {
  glm::vec2 move{0.0f}, look{0.0f};
  float GetAxis(std::string_view n) const override {
    if (n == "Horizontal") return move.x;
    if (n == "Vertical") return move.y;
    if (n == "Mouse X") return look.x;
    if (n == "Mouse Y") return look.y;
    return 0.0f;
  }
  bool GetButton(std::string_view) const override { return false; }
};

class MoveTest : public FpsTest {
 protected:
  void SetUp() override {
    FpsTest::SetUp();
    // Must follow the base SetUp, whose FpsInput::Reset would otherwise come after the stick was
    // added.
    FpsInput::AddSource(&stick);
  }
  Stick stick;
};

}  // namespace

TEST(PlayerMoveRules, LookScalesBySensitivityClampsPitchAndWrapsYaw) {
  struct Case {
    glm::vec2 sensitivity, look;
    float startYaw, yaw, pitch;
  } cases[] = {
      {{2, 2}, {5, 10}, 0, 10, 20},   {{3, 0.5f}, {10, 10}, 0, 30, 5},
      {{2, 2}, {-5, 0}, 5, 355, 0},    // turning left past 0 wraps
      {{1, 1}, {0, 500}, 0, 0, 85},    // the view stops at the top
      {{1, 1}, {0, -500}, 0, 0, -85},  // and at the bottom
  };
  // Each axis is multiplied by its own sensitivity. In the third case -5 * 2 = -10 is added to a
  // yaw of 5, and the resulting -5 wraps to 355. Pitch does not wrap but stops at 85 either way.
  for (const Case& c : cases) {
    PlayerSettings s;
    s.lookSensitivity = c.sensitivity;
    PlayerState st;
    st.yaw = c.startYaw;
    PlayerLook(s, st, c.look);
    EXPECT_NEAR(st.yaw, c.yaw, 1e-4) << c.look.x << "," << c.look.y;
    EXPECT_NEAR(st.pitch, c.pitch, 1e-4) << c.look.x << "," << c.look.y;
  }
}

TEST(PlayerMoveRules, ViewRotationLooksWhereYawAndPitchSay) {
  PlayerState st;
  st.yaw = 90;
  st.pitch = 30;
  // With yaw 90 and pitch 30, forward has cos 30 along X and sin 30 = 0.5 upwards.
  glm::vec3 f = ViewRotation(st) * glm::vec3{0, 0, 1};
  EXPECT_NEAR(f.x, std::cos(glm::radians(30.0f)), 1e-4);  // +yaw turns right (+X)
  EXPECT_NEAR(f.y, 0.5f, 1e-4);                           // +pitch looks up
  // The reverse calculation must return the same angles, and the factor of 10 must not matter
  // because only the direction counts.
  glm::vec2 yp = YawPitchToward({0, 0, 0}, f * 10.0f);
  EXPECT_NEAR(yp.x, 90, 1e-3);
  EXPECT_NEAR(yp.y, 30, 1e-3);
}

TEST_F(MoveTest, WalksOnTheGroundAlongTheBodysHeading) {
  Floor();
  GameObject* p = Player({0, 0.05f, 0});
  // The player starts 0.05 above the floor; these frames let it settle before walking is measured.
  Frames(10);
  EXPECT_TRUE(controller->state().grounded);
  stick.move = {0, 1};
  Seconds(1.0);
  glm::vec3 a = p->transform()->position();
  EXPECT_NEAR(a.z, 5.0f, 0.45f) << "about walkSpeed metres in a second";
  EXPECT_NEAR(a.x, 0.0f, 0.01f);
  EXPECT_NEAR(a.y, 0.0f, 0.05f) << "feet stay on the floor";
  EXPECT_TRUE(controller->state().grounded);

  // The stick still points forward, so only the new heading can change the direction of travel.
  controller->Look(90, 0);
  Seconds(1.0);
  glm::vec3 b = p->transform()->position();
  EXPECT_GT(b.x - a.x, 4.0f) << "after turning right, forward is +X";
  EXPECT_NEAR(b.z, a.z, 0.7f);

  stick.move = {0, 0};
  Seconds(0.5);
  glm::vec3 c = p->transform()->position();
  // The first half second is for coming to rest; movement is measured only over this second one.
  Seconds(0.5);
  EXPECT_NEAR(glm::distance(c, p->transform()->position()), 0.0f, 0.01f) << "letting go stops the player";
}

TEST_F(MoveTest, JumpRisesToItsHeightAndLands) {
  Floor();
  GameObject* p = Player({0, 0.05f, 0});
  Frames(10);
  float peak = 0;
  FpsInput::Scripted().Hold("Jump", 0);
  for (int i = 0; i < 90; ++i) {
    Frames(1);
    // The highest point lies somewhere within the jump, so the height is sampled after each frame.
    peak = std::max(peak, p->transform()->position().y);
  }
  // Speed v against gravity g rises v * v / (2 * g). The tolerance is there because the simulation
  // moves in steps of 1/60 s.
  float expected = controller->jumpSpeed * controller->jumpSpeed / (2 * controller->gravity);
  EXPECT_NEAR(peak, expected, 0.08f);
  EXPECT_TRUE(controller->state().grounded);
  EXPECT_NEAR(p->transform()->position().y, 0.0f, 0.05f);

  // Holding the button does not hop again: a jump is a press.
  FpsInput::Scripted().Press("Jump");
  // These frames cover the one hop that the press causes. The peak is measured afresh after
  // landing, so any rise seen then would be a second jump.
  Frames(90);
  peak = 0;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    peak = std::max(peak, p->transform()->position().y);
  }
  EXPECT_LT(peak, 0.05f);
}

TEST_F(MoveTest, LookAxesTurnBodyAndCameraBySensitivity) {
  Floor();
  GameObject* p = Player({0, 0.05f, 0});
  controller->SetLookSensitivity(glm::vec2{3.0f, 1.5f});
  Frames(1);
  stick.look = {10, 20};
  Frames(1);
  // The axes must go back to zero after one frame, or the next would turn the player again.
  stick.look = {0, 0};
  Frames(1);
  // Yaw is 10 * 3 = 30 and pitch is 20 * 1.5 = 30; the unequal sensitivities would show up swapped
  // axes.
  EXPECT_NEAR(controller->state().yaw, 30, 1e-3);
  EXPECT_NEAR(controller->state().pitch, 30, 1e-3);
  EXPECT_NEAR(p->transform()->forward().y, 0.0f, 1e-4) << "the body only turns about Y";
  glm::vec3 f = MainCameraForward();
  EXPECT_NEAR(f.y, 0.5f, 1e-3) << "the child camera carries the pitch";
  EXPECT_NEAR(glm::dot(f, controller->ViewForward()), 1.0f, 1e-4);
  EXPECT_EQ(controller->camera(), Camera::main());

  hub->StopGameplayInput();
  stick.look = {10, 10};
  stick.move = {0, 1};
  glm::vec3 before = p->transform()->position();
  Frames(30);
  // With input running, the first of these frames alone would have added 30 degrees.
  EXPECT_NEAR(controller->state().yaw, 30, 1e-3) << "stopped input ignores the axes";
  EXPECT_NEAR(glm::distance(before, p->transform()->position()), 0.0f, 0.01f);
}

// The same commands from the same start must give bit-identical poses: anything hidden in the
// step (wall clock, uninitialised state, order of a hash map) shows up here.
TEST_F(MoveTest, FixedStepReplayGivesIdenticalPoses) {
  // Everything the first run could leave behind is reset or rebuilt here, and `controller` is set
  // again by Player. The stick's old values do no harm, since the loop overwrites them before its
  // first frame.
  auto run = [&]() {
    World::Get().Reset();
    Time::Reset();
    Random::Seed(11);
    FpsInput::Scripted().Clear();
    Floor();
    // The wall and the low step bring collisions and changes of height into the run, so the hash
    // covers more than walking on a flat floor.
    GameObject* wall = GameObject::Create("Wall");
    wall->SetStatic(true);
    wall->transform()->SetPosition({0, 1, 6});
    wall->AddComponent<BoxCollider>()->size = {8, 2, 1};
    wall->GetComponent<BoxCollider>()->Refresh();
    GameObject* step = GameObject::Create("Step");
    step->SetStatic(true);
    step->transform()->SetPosition({3, 0.15f, 2});
    step->AddComponent<BoxCollider>()->size = {2, 0.3f, 2};
    step->GetComponent<BoxCollider>()->Refresh();
    GameObject* p = Player({0, 0.05f, 0});
    StateHash h;
    for (int i = 0; i < 600; ++i) {
      // Input is computed from the frame number, not from a clock, so both runs receive the same
      // commands. The 600 frames make ten seconds.
      float t = i * kDt;
      stick.move = {std::sin(t * 1.7f), std::cos(t * 0.9f)};
      stick.look = {std::sin(t * 2.3f) * 2.0f, std::cos(t * 1.1f)};
      if (i % 97 == 0) FpsInput::Scripted().Hold("Jump", 0);
      Frames(1);
      glm::vec3 pos = p->transform()->position();
      PlayerState s = controller->state();
      // Adding the pose each frame means a difference midway still counts, even if both runs end
      // in the same place.
      h.Add(pos).Add(s.yaw).Add(s.pitch);
    }
    return h.value();
  };
  std::uint64_t first = run();
  std::uint64_t second = run();
  // A failure here means that two runs of one build disagree, whereas a failure of the pinned
  // value alone means that movement has changed but still repeats.
  EXPECT_EQ(first, second);
  // Pinned on purpose: a change of movement, physics or compiler that moves the player shows
  // here. When the change is meant, put the new value in (and say why in the commit).
  EXPECT_EQ(first, 0x1da104c171961bbcull) << std::hex << "hash now 0x" << first;
}

TEST(DesktopInputTest, AGameControllerMovesFiresAndJumpsLikeTheKeyboard) {
  engine::Input::Reset();
  // SDL_Event is a union, so the type decides which member is filled. All events use the same
  // `which`, so they belong to one controller.
  auto feed = [](Uint32 type, int control, int value) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_CONTROLLERAXISMOTION) {
      e.caxis.which = 1;
      e.caxis.axis = static_cast<Uint8>(control);
      e.caxis.value = static_cast<Sint16>(value);
    } else if (type == SDL_CONTROLLERBUTTONDOWN) {
      e.cbutton.which = 1;
      e.cbutton.button = static_cast<Uint8>(control);
    } else {
      e.cdevice.which = 1;
    }
    engine::Input::Feed(e);
  };
  feed(SDL_CONTROLLERDEVICEADDED, 0, 0);
  // SDL reports a stick pushed up as negative, while "Vertical" is positive for forward, so the
  // sign has to flip: -32767 becomes 1.
  feed(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // stick pushed away: forward
  feed(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
  feed(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A, 0);
  platform::fps::DesktopInputSource desktop;
  EXPECT_FLOAT_EQ(desktop.GetAxis("Vertical"), 1.0f);
  EXPECT_FLOAT_EQ(desktop.GetAxis("Horizontal"), 0.0f);
  EXPECT_TRUE(desktop.GetButton("Attack"));
  EXPECT_TRUE(desktop.GetButton("Jump"));
  EXPECT_FALSE(desktop.GetButton("Reload"));
  // Neither the trigger nor the button was released. Removing the device must clear them by
  // itself, or a controller unplugged while firing would go on firing.
  feed(SDL_CONTROLLERDEVICEREMOVED, 0, 0);
  EXPECT_FALSE(desktop.GetButton("Attack"));
  // Input state is shared by the whole process, so it is cleared for the tests that follow.
  engine::Input::Reset();
}
