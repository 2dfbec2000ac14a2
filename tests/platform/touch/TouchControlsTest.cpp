/*
 * Plays fingers against on-screen controls. A test pushes pointer events into the shared
 * EventSystem, the controls turn them into axes and button states, and the test reads these back
 * from TouchControls or through FpsInput with a probe component that samples during the frame.
 * Each test builds its controls on a fresh canvas and runs one frame before the first touch, so
 * that they are awake and laid out. World, FpsInput and the event system are shared between tests,
 * which is why the fixture resets them on both sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRegistration.h"
#include "engine/ui/UiSystem.h"
#include "platform/fps/FpsInput.h"
#include "platform/touch/Touch.h"
#include "platform/touch/TouchButton.h"
#include "platform/touch/TouchJoystick.h"
#include "platform/touch/TouchLookPad.h"

using namespace engine;
using namespace platform::touch;
using platform::fps::FpsInput;

namespace {

// Reads the first-person input inside the frame, where the player reads it.
class InputProbe : public Component {
 public:
  // Each Update appends one entry, so an index is a frame number: 0 is the frame run before the
  // first touch, and later ones follow the test's Frame calls.
  std::vector<float> horizontal, lookX;
  std::vector<bool> attackDown, attackHeld;
  void Update() override {
    horizontal.push_back(FpsInput::GetAxis("Horizontal"));
    lookX.push_back(FpsInput::GetAxis("Mouse X"));
    attackDown.push_back(FpsInput::GetButtonDown("Attack"));
    attackHeld.push_back(FpsInput::GetButton("Attack"));
  }
};

class TouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    platform::touch::RegisterComponents();
    // Needed by the test that loads a Template through Resources; the others build their controls
    // in code.
    Templates::RegisterLoaders();
    FpsInput::Reset();
    FpsInput::UseDesktop(false);
    // This is the canvas's reference size, so one canvas unit is one pixel and At needs no scale
    // factor.
    Device::SetScreenSize(1334, 750);
    canvasObj = CreateUiObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    auto* scaler = canvasObj->AddComponent<CanvasScaler>();
    scaler->matchWidthOrHeight = 0.5f;
  }
  void TearDown() override {
    // Fingers are let go before the world is emptied, because the event system outlives the test
    // and could otherwise keep a pointer tied to a control that is gone.
    EventSystem::current().CancelAll();
    World::Get().Reset();
    FpsInput::Reset();
    FpsInput::UseDesktop(true);
  }

  // Without a parent the element goes straight onto the canvas. The downcast relies on
  // CreateUiObject giving its objects a RectTransform.
  RectTransform* Element(const char* name, glm::vec2 centre, glm::vec2 size, Transform* parent = nullptr) {
    GameObject* g = CreateUiObject(name, parent ? parent : canvasObj->transform());
    auto* rt = static_cast<RectTransform*>(g->transform());
    rt->anchoredPosition = centre;
    rt->sizeDelta = size;
    return rt;
  }
  // A 400 x 400 stick area centred at `centre` (canvas units from the middle of the screen).
  TouchJoystick* Stick(glm::vec2 centre, bool floating = false) {
    RectTransform* area = Element("WalkController", centre, {400, 400});
    // Almost clear, but still the surface that takes the touch. Base and Knob turn raycastTarget
    // off, so a finger landing on them reaches this area and its joystick.
    area->gameObject()->AddComponent<Image>()->color = Color(1, 1, 1, 0.01f);
    RectTransform* base = Element("Base", {0, 0}, {256, 256}, area);
    base->gameObject()->AddComponent<Image>()->raycastTarget = false;
    Element("Knob", {0, 0}, {128, 128}, base)->gameObject()->AddComponent<Image>()->raycastTarget = false;
    // Added once Base and Knob exist: nothing here assigns j->base or j->knob, so the joystick has
    // to find them itself.
    auto* j = area->gameObject()->AddComponent<TouchJoystick>();
    j->radius = 100;
    // A share of the radius: 0.2 of 100 is 20 units. Beyond it the output is rescaled to start
    // from 0, so a finger 60 units out gives (0.6 - 0.2) / 0.8 = 0.5.
    j->deadZone = 0.2f;
    j->floating = floating;
    return j;
  }
  TouchLookPad* Pad(glm::vec2 centre, glm::vec2 size) {
    RectTransform* rt = Element("LookPad", centre, size);
    rt->gameObject()->AddComponent<Image>()->color = Color(1, 1, 1, 0.01f);
    return rt->gameObject()->AddComponent<TouchLookPad>();
  }
  TouchButton* Button(const char* name, glm::vec2 centre) {
    RectTransform* rt = Element(name, centre, {120, 120});
    rt->gameObject()->AddComponent<Image>();
    return rt->gameObject()->AddComponent<TouchButton>();
  }
  // What the game's glue does while the touch controls steer the player.
  static void AttachAxesToTheFirstPersonInput() {
    // The callbacks live in shared FpsInput state. The fixture's Reset has to drop them, or the
    // test that expects an unattached stick would depend on the order of the tests.
    FpsInput::Mobile().moveAxis = [](std::string_view a) { return TouchControls::GetAxis(a); };
    FpsInput::Mobile().lookAxis = [](std::string_view a) { return TouchControls::GetAxis(a); };
  }
  // Pointer position (top-left origin, y down) of a canvas point given from the screen middle, y up.
  static glm::vec2 At(glm::vec2 canvas) { return {667 + canvas.x, 375 - canvas.y}; }
  void Frame() { World::Get().RunFrame(1.0f / 60.0f); }

  EventSystem& events = EventSystem::current();
  GameObject* canvasObj = nullptr;
};

TEST_F(TouchTest, StickAxesFollowTheFingerPastTheDeadZone) {
  TouchJoystick* j = Stick({0, 0});
  Frame();
  struct Case {
    glm::vec2 finger;  // canvas units from the base's centre, y up
    glm::vec2 axes;
  } cases[] = {
      {{15, 0}, {0, 0}},  // inside the dead zone (20)
      {{0, -19}, {0, 0}},
      {{60, 0}, {0.5f, 0}},  // halfway between dead zone and rim
      {{100, 0}, {1, 0}},
      {{0, 100}, {0, 1}},
      {{-100, 0}, {-1, 0}},
      {{0, -60}, {0, -0.5f}},
      {{300, 0}, {1, 0}},  // past the rim: clamped
      {{70.71f, 70.71f}, {0.7071f, 0.7071f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "finger " << c.finger.x << "," << c.finger.y);
    // The press lands on the centre and the move takes the finger out. The area reaches only 200
    // units from its centre, so a press at 300 would miss the stick altogether.
    events.PointerDown(1, At({0, 0}));
    events.PointerMove(1, At(c.finger));
    // The dead zone applies to the length of the offset, not to each axis. On the diagonal the
    // length is 100, so both axes read 0.7071; taken per axis they would read (0.7071 - 0.2) / 0.8
    // = 0.634.
    EXPECT_NEAR(TouchControls::GetAxis("Horizontal"), c.axes.x, 1e-3f);
    EXPECT_NEAR(TouchControls::GetAxis("Vertical"), c.axes.y, 1e-3f);
    EXPECT_LE(glm::length(j->value()), 1.0f + 1e-5f);
    events.PointerUp(1, At(c.finger));
    EXPECT_EQ(j->value(), glm::vec2(0.0f)) << "a lifted finger centres the stick";
  }
}

TEST_F(TouchTest, KnobStaysWithinTheRadiusAndTheFingerMayLeaveTheArea) {
  TouchJoystick* j = Stick({-300, -100});
  Frame();
  auto* knob = j->knob.Get();
  ASSERT_NE(knob, nullptr);
  events.PointerDown(1, At({-300, -100}));
  events.PointerMove(1, At({-300 + 40, -100}));
  // The knob shows the finger's raw offset of 40 units, not the rescaled output, which would be
  // (0.4 - 0.2) / 0.8 = 0.25.
  EXPECT_NEAR(knob->anchoredPosition.x, 40.0f, 1e-3f);
  // Far outside the stick's area (onto empty screen): still the stick's finger, knob at the rim.
  events.PointerMove(1, At({300, -100}));
  // The finger is 600 units to the right of the stick, yet the knob stops at the radius of 100.
  EXPECT_NEAR(glm::length(knob->anchoredPosition), 100.0f, 1e-3f);
  EXPECT_NEAR(j->value().x, 1.0f, 1e-4f);
  events.PointerMove(1, At({-300, 200}));
  EXPECT_NEAR(j->value().y, 1.0f, 1e-4f);
  EXPECT_TRUE(j->IsPressed());
  events.PointerUp(1, At({-300, 200}));
  EXPECT_FALSE(j->IsPressed());
  EXPECT_EQ(knob->anchoredPosition, glm::vec2(0.0f));
}

TEST_F(TouchTest, FloatingBaseLandsUnderTheFingerAndGoesHome) {
  TouchJoystick* j = Stick({0, 0}, true);
  Frame();
  RectTransform* base = j->base.Get();
  events.PointerDown(1, At({120, -90}));
  EXPECT_NEAR(base->anchoredPosition.x, 120.0f, 1e-3f);
  EXPECT_NEAR(base->anchoredPosition.y, -90.0f, 1e-3f);
  EXPECT_EQ(j->value(), glm::vec2(0.0f)) << "landing does not move the player";
  // Measured from where the finger landed, this is 100 units straight up, a full push. Measured
  // from the area's centre it would be (120, 10), mostly sideways.
  events.PointerMove(1, At({120, -90 + 100}));
  EXPECT_NEAR(j->value().y, 1.0f, 1e-4f);
  events.PointerUp(1, At({120, 10}));
  EXPECT_EQ(base->anchoredPosition, glm::vec2(0.0f));
}

TEST_F(TouchTest, TwoFingersWorkTwoControlsAndAThirdIsIgnored) {
  TouchJoystick* j = Stick({-400, 0});
  // Covers the right half of the screen, while the stick's area spans x from -600 to -200, so the
  // two do not overlap.
  TouchLookPad* pad = Pad({333, 0}, {667, 750});
  TouchButton* fire = Button("Attack", {500, -200});  // over the pad
  Frame();
  events.PointerDown(1, At({-400, 0}));
  events.PointerDown(2, At({200, 0}));
  events.PointerMove(1, At({-300, 0}));
  events.PointerMove(2, At({230, 10}));
  EXPECT_NEAR(j->value().x, 1.0f, 1e-4f);
  // Finger 2 moved 30 units right and 10 up. At 0.1 per canvas unit that makes 3 and 1.
  EXPECT_NEAR(pad->delta().x, 3.0f, 1e-4f);
  EXPECT_NEAR(pad->delta().y, 1.0f, 1e-4f);
  // The look finger slides over the stick: the stick keeps its own finger.
  events.PointerMove(2, At({-400, 0}));
  EXPECT_EQ(j->pointerId(), 1);
  EXPECT_NEAR(j->value().x, 1.0f, 1e-4f);
  // A third finger on the stick does not take it over; one on the button presses it.
  events.PointerDown(3, At({-400, 50}));
  events.PointerMove(3, At({-400, 150}));
  // Had finger 3 taken the stick over, its 150 units upwards would read as 1 here.
  EXPECT_NEAR(j->value().y, 0.0f, 1e-4f);
  // Lifting finger 3 must not release a stick that finger 1 still holds.
  events.PointerUp(3, At({-400, 150}));
  EXPECT_TRUE(j->IsPressed());
  events.PointerDown(4, At({500, -200}));
  EXPECT_TRUE(fire->IsHeld());
  EXPECT_EQ(pad->pointerId(), 2);
  // Lifted while over the stick, yet it is the pad that lets go: a release goes to the control
  // that owns the finger, not to the one beneath it.
  events.PointerUp(2, At({-400, 0}));
  EXPECT_FALSE(pad->IsPressed());
  EXPECT_TRUE(j->IsPressed());
  EXPECT_TRUE(fire->IsHeld());
}

TEST_F(TouchTest, LookPadReportsEachFramesDragOnlyInThatFrame) {
  TouchLookPad* pad = Pad({0, 0}, {600, 600});
  auto* probe = canvasObj->AddComponent<InputProbe>();
  AttachAxesToTheFirstPersonInput();
  Frame();
  events.PointerDown(1, At({0, 0}));
  EXPECT_EQ(TouchControls::GetAxis("Mouse X"), 0.0f) << "a touch alone does not turn the view";
  events.PointerMove(1, At({20, 0}));
  events.PointerMove(1, At({50, -40}));
  // Both moves of the frame add up, 20 then 30 units to the right, so the result is 5. Keeping
  // only the last move would give 3.
  EXPECT_NEAR(TouchControls::GetAxis("Mouse X"), 5.0f, 1e-4f);
  EXPECT_NEAR(TouchControls::GetAxis("Mouse Y"), -4.0f, 1e-4f);
  Frame();  // the player reads this frame's drag
  Frame();  // a still finger turns nothing
  // One frame before the touch, one with the drag and one with the finger at rest.
  ASSERT_EQ(probe->lookX.size(), 3u);
  EXPECT_NEAR(probe->lookX[1], 5.0f, 1e-4f);
  EXPECT_EQ(probe->lookX[2], 0.0f);
  EXPECT_EQ(pad->delta(), glm::vec2(0.0f));

  // On a screen twice the reference the same swipe in canvas units turns the same.
  Device::SetScreenSize(2668, 1500);
  // The screen size changed with no frame in between, so the layout is invalidated by hand before
  // the pad measures a touch at the new scale.
  UiSystem::Get().Invalidate();
  events.PointerUp(1, At({50, -40}));
  // Written in raw pixels, since At assumes the smaller screen. The middle is now (1334, 750), and
  // a swipe of 40 pixels at scale 2 is 20 canvas units, which gives 2.
  events.PointerDown(1, {1334 + 100, 750});
  events.PointerMove(1, {1334 + 140, 750});
  EXPECT_NEAR(pad->delta().x, 2.0f, 1e-4f);
}

TEST_F(TouchTest, ButtonHeldPressedAndReleasedPerFrame) {
  TouchButton* fire = Button("Attack", {0, 0});
  auto* probe = canvasObj->AddComponent<InputProbe>();
  Frame();
  events.PointerDown(1, At({0, 0}));
  EXPECT_TRUE(TouchControls::GetButtonDown("Attack"));
  EXPECT_TRUE(TouchControls::GetButton("Attack"));
  Frame();
  // The press is news for one frame only; the finger is still down, but the frame just run has
  // used it up.
  EXPECT_FALSE(fire->WasPressedThisFrame());
  events.PointerMove(1, At({400, 300}));  // slid off the button
  Frame();
  EXPECT_TRUE(fire->IsHeld()) << "a finger that slides off keeps the button";
  events.PointerUp(1, At({400, 300}));
  EXPECT_TRUE(TouchControls::GetButtonUp("Attack"));
  EXPECT_FALSE(TouchControls::GetButton("Attack"));
  Frame();
  // A tap shorter than a frame still reaches the player for exactly one frame.
  events.PointerDown(2, At({0, 0}));
  // The finger is already gone when the next frame runs, yet both held and down have to read true
  // in that frame.
  events.PointerUp(2, At({0, 0}));
  Frame();
  Frame();
  // Frames: before, pressed, slid off, released, tapped, after.
  std::vector<bool> held{false, true, true, false, true, false};
  std::vector<bool> down{false, true, false, false, true, false};
  EXPECT_EQ(probe->attackHeld, held);
  EXPECT_EQ(probe->attackDown, down);
  EXPECT_FALSE(TouchControls::GetButton("Reload"));
}

TEST_F(TouchTest, ControlsAreShownHiddenAndEnabledByName) {
  TouchButton* zoom = Button("Zoom", {0, 0});
  zoom->gameObject()->SetActive(false);  // hidden from the start: never awake
  TouchButton* fire = Button("Attack", {200, 0});
  Frame();
  // A hidden control must still be found by name, or SetActive could not show it again.
  EXPECT_EQ(TouchControls::Get("Zoom"), zoom);
  EXPECT_EQ(TouchControls::Get("Nothing"), nullptr);
  EXPECT_FALSE(TouchControls::SetActive("Nothing", true));

  events.PointerDown(1, At({0, 0}));
  EXPECT_FALSE(TouchControls::GetButton("Zoom")) << "a hidden button takes no finger";
  events.PointerUp(1, At({0, 0}));
  ASSERT_TRUE(TouchControls::SetActive("Zoom", true));
  Frame();
  events.PointerDown(1, At({0, 0}));
  EXPECT_TRUE(TouchControls::GetButton("Zoom"));

  // Hiding a held control lets go of its finger; showing it again does not bring it back.
  events.PointerDown(2, At({200, 0}));
  Frame();
  TouchControls::SetActive("Attack", false);
  EXPECT_FALSE(fire->IsPressed());
  EXPECT_FALSE(TouchControls::GetButton("Attack"));
  TouchControls::SetActive("Attack", true);
  EXPECT_FALSE(TouchControls::GetButton("Attack"));
  // Lifted only now, so the check above ran with finger 2 still on the button that had been hidden
  // and shown.
  events.PointerUp(2, At({200, 0}));

  // Disabled: shown but dimmed and deaf.
  ASSERT_TRUE(TouchControls::SetEnabled("Zoom", false));
  // Finger 1 has been holding Zoom since it was shown, so disabling has to drop the finger just as
  // hiding does.
  EXPECT_FALSE(TouchControls::GetButton("Zoom"));
  EXPECT_TRUE(zoom->gameObject()->activeInHierarchy());
  EXPECT_NEAR(zoom->GetComponent<Image>()->EffectiveAlpha(), zoom->disabledAlpha, 1e-4f);
  events.PointerUp(1, At({0, 0}));
  // A new touch on the disabled button must be ignored too, not just the one it was holding.
  events.PointerDown(1, At({0, 0}));
  EXPECT_FALSE(TouchControls::GetButton("Zoom"));
  TouchControls::SetEnabled("Zoom", true);
  EXPECT_NEAR(zoom->GetComponent<Image>()->EffectiveAlpha(), 1.0f, 1e-4f);
}

TEST_F(TouchTest, ButtonsReachTheFirstPersonInputAndAxesOnlyThroughTheMobileCallbacks) {
  Stick({-400, 0});
  Pad({333, 0}, {667, 750});
  Button("Attack", {500, -200});
  auto* probe = canvasObj->AddComponent<InputProbe>();
  Frame();
  events.PointerDown(1, At({-400, 0}));
  events.PointerMove(1, At({-350, 0}));
  events.PointerDown(2, At({200, 100}));
  events.PointerMove(2, At({210, 100}));
  events.PointerDown(3, At({500, -200}));
  Frame();
  ASSERT_EQ(probe->horizontal.size(), 2u);
  // No callback has been attached yet, so buttons reach FpsInput on their own, unlike the two axes
  // below.
  EXPECT_TRUE(probe->attackDown[1]);
  EXPECT_EQ(probe->horizontal[1], 0.0f) << "the stick steers only once someone attaches it";
  EXPECT_EQ(probe->lookX[1], 0.0f);
  EXPECT_NEAR(TouchControls::GetAxis("Horizontal"), 0.375f, 1e-4f);  // (0.5 - 0.2) / 0.8

  AttachAxesToTheFirstPersonInput();
  events.PointerMove(2, At({220, 100}));
  // Scripted and touch feed the same names: they add up.
  FpsInput::Scripted().Nudge("Horizontal", 0.25f);
  Frame();
  // The stick's 0.375 plus the scripted 0.25.
  EXPECT_NEAR(probe->horizontal[2], 0.625f, 1e-4f);
  // Only the 10 units moved since the last frame count, which gives 1; the 20 units since the
  // touch began would give 2.
  EXPECT_NEAR(probe->lookX[2], 1.0f, 1e-4f);
  EXPECT_TRUE(probe->attackHeld[2]);
}

TEST_F(TouchTest, BattleTemplateLaysOutReachableNamedControls) {
  // The template is read from the resources directory, so an edit to that file can fail this test
  // with no change in the code.
  Resources::SetRoot(VELMAR_RESOURCES_DIR);
  auto t = Resources::Load<Template>("UIInterface/Common/TouchControls");
  ASSERT_TRUE(t);
  Instantiate(*t, canvasObj->transform());
  Frame();
  for (const char* name : {"WalkController", "LookPad", "Attack", "Reload", "Jump", "Grenade", "Zoom"}) {
    SCOPED_TRACE(name);
    TouchControl* c = TouchControls::Get(name);
    ASSERT_NE(c, nullptr);
    if (std::string(name) == "Zoom") {
      EXPECT_FALSE(c->gameObject()->activeSelf()) << "the scope button waits for a scoped weapon";
      TouchControls::SetActive(name, true);
      // The button has just been shown, so a frame runs to lay it out before its rectangle is
      // read.
      Frame();
    }
    // Nothing covers a control's centre, so a finger (and the automation's tap) reaches it.
    glm::vec2 centre = static_cast<RectTransform*>(c->transform())->ScreenRect().center();
    Graphic* top = UiSystem::Get().Raycast(centre);
    ASSERT_NE(top, nullptr);
    bool related = false;
    // The topmost graphic may be a child of the control, such as an icon, so the parents are
    // climbed until the control itself turns up.
    for (GameObject* o = top->gameObject(); o; o = o->parent()) related |= o == c->gameObject();
    EXPECT_TRUE(related) << top->gameObject()->GetPath() << " covers it";
    EXPECT_TRUE(UiSystem::Get().IsShown(*c->gameObject()));
  }
  // The pad lies behind the buttons: a finger on Attack presses it, not the pad.
  events.PointerDown(1, TouchTest::At({0, 0}) + glm::vec2(0, 0));
  glm::vec2 fire = static_cast<RectTransform*>(TouchControls::Get("Attack")->transform())->ScreenRect().center();
  // ScreenRect has y pointing up and pointer events have it pointing down, hence 750 - y. The
  // raycast above takes the y-up point unchanged.
  events.PointerDown(2, {fire.x, 750 - fire.y});
  EXPECT_TRUE(TouchControls::GetButton("Attack"));
  EXPECT_FALSE(TouchControls::Get("LookPad")->pointerId() == 2);
}

}  // namespace
