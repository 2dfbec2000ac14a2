/*
 * Builds small UI and audio objects in the engine's world and checks how the widgets react to
 * frames and invoked events. Time moves only through Frames, which runs the world with a fixed
 * step, so timed behaviour is repeatable. Objects whose components need settings or siblings are
 * built inactive and activated once complete. The world, the clock and the device settings are
 * shared state, which the fixture resets around the tests.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Device.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRegistration.h"
#include "game/core/AudioManager.h"
#include "game/core/UIWidgets.h"

using namespace engine;

namespace {
class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
  }
  void TearDown() override {
    World::Get().Reset();
    Device::Configure(DeviceSettings{});
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) World::Get().RunFrame(dt);
  }
};
}  // namespace

TEST_F(Widgets, CanvasFitsByHeightOnlyOnScreensWiderThanTheReference) {
  struct Case {
    int w, h;
    // 2340 / 1080 is about 2.17 and gets 1; 1334 / 750, about 1.78, and the narrower screens get
    // 0.
    float match;
  } cases[] = {{2340, 1080, 1.0f}, {1334, 750, 0.0f}, {1280, 800, 0.0f}, {1024, 768, 0.0f}};
  for (const Case& c : cases) {
    DeviceSettings s;
    s.screenWidth = c.w;
    s.screenHeight = c.h;
    Device::Configure(s);
    GameObject* g = CreateUiObject("Canvas");
    g->SetActive(false);
    auto* scaler = g->AddComponent<CanvasScaler>();
    // Neither possible result, so a scaler left untouched fails the check.
    scaler->matchWidthOrHeight = 0.5f;
    g->AddComponent<UIAdaptation>();
    g->SetActive(true);
    Frames(1, 0.016f);
    EXPECT_EQ(scaler->matchWidthOrHeight, c.match) << c.w << "x" << c.h;
    Destroy(g);
    Frames(1, 0.016f);
  }
}

TEST_F(Widgets, ArrowBlinksOnTheHalfSecond) {
  for (bool toUnOpaque : {true, false}) {
    GameObject* g = CreateUiObject("Arrow");
    g->SetActive(false);
    auto* img = g->AddComponent<Image>();
    auto* arrow = g->AddComponent<ArrowColor>();
    arrow->isToUnOpaque = toUnOpaque;
    g->SetActive(true);
    const float faded = 105.0f / 255.0f;
    std::vector<float> alphas;
    for (int tick = 0; tick < 3; ++tick) {
      Frames(5, 0.1f);  // to 0.5, 1.0, 1.5 s
      alphas.push_back(img->color.a);
    }
    // The flag chooses the first step: when true, the arrow is faded at 0.5 s and opaque at 1.0 s;
    // when false, the reverse.
    if (toUnOpaque)
      EXPECT_EQ(alphas, (std::vector<float>{faded, 1.0f, faded}));
    else
      EXPECT_EQ(alphas, (std::vector<float>{1.0f, faded, 1.0f}));
    Destroy(g);
    Frames(1, 0.1f);
  }
}

TEST_F(Widgets, ButtonsClickWithSoundFirstAndTogglesStaySilent) {
  AudioSystemDef def;
  // No sound hardware is needed, and plays can still be counted through History.
  def.forceNullDevice = true;
  AudioSystem audio(def);
  AudioSource::SetSystem(&audio);
  ComponentRegistry::Get().Register<AudioManager>();
  GameObject* am = GameObject::Create("AudioManager");
  am->SetActive(false);
  GameObject::Create("AudioSource_Music", am->transform())->AddComponent<AudioSource>();
  GameObject::Create("AudioSource_Sound", am->transform())->AddComponent<AudioSource>();
  auto* manager = am->AddComponent<AudioManager>();
  // 800 mono samples at 8000 Hz make a clip of 0.1 s.
  std::vector<std::int16_t> click(800, 1000);
  auto clip = std::make_shared<AudioClipAsset>();
  clip->id = audio.CreateClip("Sound_Button", click, 1, 8000);
  clip->name = "Sound_Button";
  manager->allAudioClip["Sound_Button"] = clip;
  am->SetActive(true);

  GameObject* b = CreateUiObject("Button_Play");
  auto* button = b->AddComponent<Button>();
  // A start value of 99 separates a handler that never ran from one that ran before the sound,
  // which would record 0.
  std::size_t soundsAtClick = 99;
  EventTriggerListener::OnClickAddListener(
      button, [&] { soundsAtClick = audio.History().size(); }, true);
  button->onClick.Invoke();
  EXPECT_EQ(soundsAtClick, 1u) << "the click sound plays before the handler runs";

  GameObject* t = CreateUiObject("Toggle_Sound");
  auto* toggle = t->AddComponent<Toggle>();
  bool seen = false;
  Frames(6, 0.1f);  // past the repeat guard
  EventTriggerListener::OnToggleValueChangedListener(
      toggle, [&](bool v) { seen = v; }, true);
  toggle->onValueChanged.Invoke(true);
  EXPECT_TRUE(seen);
  // The toggle listener is also added with true, so the one entry is still the button's click.
  EXPECT_EQ(audio.History().size(), 1u) << "a toggle change plays no sound";

  int got = 0;
  EventTriggerListener::OnClickAddListener<int>(
      button, [&](int v) { got = v; }, 7);
  EventTriggerListener::OnClickAddListener(
      nullptr, [] {}, true);  // an absent button: nothing
  button->onClick.Invoke();
  EXPECT_EQ(got, 7);
  // The audio system is local to this test, so the objects and assets that may refer to it go
  // first, and the global pointer is cleared before it is destroyed.
  World::Get().Reset();
  Resources::UnloadAll();
  clip.reset();
  AudioSource::SetSystem(nullptr);
}
