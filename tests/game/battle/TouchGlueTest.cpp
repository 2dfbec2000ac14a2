// The stick and the look pad steer the player only while the glue between them and the
// first-person input is active; the keyboard steers him either way.
#include "BattleFixture.h"

#include <SDL.h>

#include "engine/core/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRegistration.h"
#include "game/battle/InputController.h"
#include "game/battle/LookController.h"
#include "platform/fps/FpsInput.h"
#include "platform/touch/TouchControl.h"

using namespace engine;
using platform::fps::FPController;
using platform::touch::TouchControls;

namespace {

class TouchGlueTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Device::SetScreenSize(1334, 750);
    Ground();
    GameObject* p = GameObject::Create("Player");
    p->SetLayer(physics::layers::kLocalPlayer);
    p->transform()->SetPosition({0, 0.05f, 0});
    p->AddComponent<CharacterController>();
    player = p->AddComponent<FPController>();

    GameObject* canvas = CreateUiObject("TouchCanvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    auto layout = Resources::Load<Template>("UIInterface/Common/TouchControls");
    ASSERT_TRUE(layout);
    Instantiate(*layout, canvas->transform());
    // Apart from the controls, so switching it off leaves the stick and the pad working.
    glue = GameObject::Create("TouchGlue");
    glue->AddComponent<InputController>();
    glue->AddComponent<LookController>();
    Frames(10);  // settles on the ground
  }
  void TearDown() override {
    EventSystem::current().CancelAll();
    Input::Reset();
    BattleTest::TearDown();
  }

  // Where a finger lands on the middle of a control (pointer coordinates: top left, y down).
  static glm::vec2 Middle(const char* control) {
    glm::vec2 c = static_cast<RectTransform*>(TouchControls::Get(control)->transform())->ScreenRect().center();
    return {c.x, float(Device::screenHeight()) - c.y};
  }
  // One thumb holds the stick pushed fully forward, the other drags right across the pad.
  void GrabStickAndPad() {
    stick = Middle("WalkController");
    events.PointerDown(1, stick);
    events.PointerMove(1, stick + glm::vec2(0, -150));
    pad = Middle("LookPad");
    events.PointerDown(2, pad);
  }
  // Frames with the pad dragged 10 pixels right in each; what the player walked and turned.
  struct Moved {
    float metres, degrees;
  };
  Moved Steer(int frames) {
    const glm::vec3 from = player->state().position;
    const float yaw = player->state().yaw;
    for (int i = 0; i < frames; ++i) {
      pad.x += 10;
      events.PointerMove(2, pad);
      Frames(1);
    }
    const glm::vec3 to = player->state().position;
    return {glm::length(glm::vec2(to.x - from.x, to.z - from.z)), player->state().yaw - yaw};
  }
  static void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    Input::Feed(e);
  }

  EventSystem& events = EventSystem::current();
  FPController* player = nullptr;
  GameObject* glue = nullptr;
  glm::vec2 stick{0.0f}, pad{0.0f};
};

TEST_F(TouchGlueTest, TheStickWalksAndThePadTurnsOnlyWhileTheGlueIsActive) {
  GrabStickAndPad();
  Moved active = Steer(30);
  EXPECT_GT(active.metres, 1.0f) << "half a second with the stick fully forward";
  EXPECT_GT(active.degrees, 5.0f) << "a drag to the right turns the view right";

  glue->SetActive(false);
  Steer(30);  // coasts to a stop
  Moved off = Steer(30);
  EXPECT_NEAR(TouchControls::GetAxis("Vertical"), 1.0f, 1e-4f) << "the stick is still held";
  EXPECT_NEAR(off.metres, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(off.degrees, 0.0f);

  // The keyboard needs no glue.
  Key(SDL_SCANCODE_W, true);
  EXPECT_GT(Steer(30).metres, 1.0f);
  Key(SDL_SCANCODE_W, false);

  glue->SetActive(true);
  Moved again = Steer(30);
  EXPECT_GT(again.metres, 1.0f);
  EXPECT_GT(again.degrees, 5.0f);
}

TEST_F(TouchGlueTest, TouchAddsToTheKeyboardAndASecondGlueOutlivesTheFirst) {
  // Forward on the keys, the stick pulled fully back: the two cancel.
  GrabStickAndPad();
  events.PointerMove(1, stick + glm::vec2(0, 150));
  Key(SDL_SCANCODE_W, true);
  EXPECT_NEAR(Steer(30).metres, 0.0f, 1e-3f);
  Key(SDL_SCANCODE_W, false);

  // A rig built again while the old one goes: the old glue's leaving must not cut off the new.
  GameObject* second = GameObject::Create("TouchGlue 2");
  second->AddComponent<InputController>();
  second->AddComponent<LookController>();
  glue->SetActive(false);
  EXPECT_GT(Steer(30).metres, 1.0f);
  engine::Destroy(glue);
  Frames(1);
  Moved later = Steer(30);
  EXPECT_GT(later.metres, 1.0f);
  EXPECT_GT(later.degrees, 5.0f);
}

// The battle rig carries the glue on its touch controls.
TEST_F(BattleTest, TheBattleRigsStickAndPadSteerItsPlayer) {
  Device::SetScreenSize(1334, 750);
  Ground();
  SpawnPoints({{10, 0, 40}});
  GameObject* rig = Rig({0, 0, -30});
  Frames(10);
  FPController* player = rig->FindDeepChild("Player")->GetComponent<FPController>();
  ASSERT_TRUE(player);
  auto middle = [](const char* control) {
    glm::vec2 c = static_cast<RectTransform*>(TouchControls::Get(control)->transform())->ScreenRect().center();
    return glm::vec2(c.x, float(Device::screenHeight()) - c.y);
  };
  EventSystem& events = EventSystem::current();
  glm::vec2 stick = middle("WalkController"), pad = middle("LookPad");
  events.PointerDown(1, stick);
  events.PointerMove(1, stick + glm::vec2(0, -150));
  events.PointerDown(2, pad);
  const glm::vec3 from = player->state().position;
  const float yaw = player->state().yaw;
  for (int i = 0; i < 30; ++i) {
    pad.x += 10;
    events.PointerMove(2, pad);
    Frames(1);
  }
  const glm::vec3 to = player->state().position;
  EXPECT_GT(glm::length(glm::vec2(to.x - from.x, to.z - from.z)), 1.0f);
  EXPECT_GT(player->state().yaw - yaw, 5.0f);
  events.CancelAll();
}

}  // namespace
