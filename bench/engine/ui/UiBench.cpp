// One frame of interface work (layout and batching) for a screen of 500 elements: a scrolled,
// masked grid of cards, each a sliced panel, an icon, a label and a button. Counts heap
// allocations per frame once the screen is steady.
#include <benchmark/benchmark.h>

#include "bench/common/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/core/Device.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/render/Renderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRegistration.h"
#include "engine/ui/UiRenderer.h"
#include "engine/ui/UiSystem.h"

namespace {

using namespace engine;

RectTransform* Rt(GameObject* g) { return static_cast<RectTransform*>(g->transform()); }

// Returns the content rect, which the frame loop nudges like a scroll would.
RectTransform* BuildScreen(int cards) {
  World::Get().Reset();
  Time::Reset();
  RegisterUiComponents();
  Device::SetScreenSize(1334, 750);
  auto panel = Sprite::Create(Texture2D::Solid(64, 64, 0x262E37FF), {16, 16, 16, 16});
  auto icon = Sprite::Create(Texture2D::Solid(32, 32, 0xFFFFFFFF));

  GameObject* canvas = CreateUiObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<CanvasScaler>();
  GameObject* view = CreateUiObject("Viewport", canvas->transform());
  Rt(view)->sizeDelta = {1200, 640};
  view->AddComponent<Image>()->sprite = panel;
  view->AddComponent<RectMask2D>();
  GameObject* content = CreateUiObject("Content", view->transform());
  Rt(content)->anchorMin = {0, 1};
  Rt(content)->anchorMax = {1, 1};
  Rt(content)->pivot = {0.5f, 1};
  auto* grid = content->AddComponent<GridLayoutGroup>();
  grid->cellSize = {220, 120};
  grid->spacing = {12, 12};
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid->constraintCount = 5;
  content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = Rt(content);
  scroll->horizontal = false;
  for (int i = 0; i < cards; ++i) {
    GameObject* card = CreateUiObject("Card", content->transform());
    auto* bg = card->AddComponent<Image>();
    bg->sprite = panel;
    bg->type = Image::Type::Sliced;
    card->AddComponent<Button>();
    GameObject* pic = CreateUiObject("Image_Icon", card->transform());
    Rt(pic)->sizeDelta = {48, 48};
    Rt(pic)->anchoredPosition = {-70, 0};
    pic->AddComponent<Image>()->sprite = icon;
    GameObject* label = CreateUiObject("Text_Name", card->transform());
    Rt(label)->sizeDelta = {120, 40};
    Rt(label)->anchoredPosition = {30, 0};
    auto* t = label->AddComponent<Text>();
    t->text = "Rifle " + std::to_string(i);
    t->fontSize = 22;
  }
  return Rt(content);
}

void BM_InterfaceFrame(benchmark::State& state) {
  const int cards = int(state.range(0));
  RectTransform* content = BuildScreen(cards);
  UiSystem& ui = UiSystem::Get();
  float y = 0;
  for (int i = 0; i < 3; ++i) ui.Update();  // warm: glyphs rasterised, buffers grown
  const long before = static_cast<long long>(AllocationCount());
  for (auto _ : state) {
    y = y > 400 ? 0 : y + 1.5f;  // scrolling moves every card and changes what the mask cuts
    content->anchoredPosition.y = y;
    ui.Update();
    benchmark::DoNotOptimize(ui.batch().vertices().data());
  }
  state.counters["allocsPerFrame"] = static_cast<double>(static_cast<long long>(AllocationCount()) - before) /
                                     static_cast<double>(state.iterations());
  state.counters["elements"] = ui.stats().elements;
  state.counters["quads"] = ui.stats().quads;
  state.counters["runs"] = ui.stats().runs;
}
// 166 cards of three elements (panel with its button, icon, label), plus canvas, viewport and
// content: 501 elements.
BENCHMARK(BM_InterfaceFrame)->Arg(166)->Unit(benchmark::kMicrosecond);

// The same screen standing still (a menu nobody touches), and with every label changing its text
// each frame (a scoreboard): what a frame costs when nothing, or every text, changed.
void BM_InterfaceFrameStill(benchmark::State& state) {
  BuildScreen(166);
  UiSystem& ui = UiSystem::Get();
  for (int i = 0; i < 3; ++i) ui.Update();
  for (auto _ : state) {
    ui.Update();
    benchmark::DoNotOptimize(ui.batch().vertices().data());
  }
  state.counters["quads"] = ui.stats().quads;
}
BENCHMARK(BM_InterfaceFrameStill)->Unit(benchmark::kMicrosecond);

void BM_InterfaceFrameEveryTextChanges(benchmark::State& state) {
  BuildScreen(166);
  std::vector<Text*> texts;
  for (auto& root : World::Get().activeScene().roots()) root->GetComponentsInChildren(texts);
  UiSystem& ui = UiSystem::Get();
  // Two sets of strings made beforehand, so the frame loop measures the interface, not formatting.
  std::vector<std::string> a, b;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    a.push_back("Rifle " + std::to_string(i));
    b.push_back("Kills " + std::to_string(i * 7 % 1000));
  }
  for (int i = 0; i < 3; ++i) ui.Update();
  int frame = 0;
  for (auto _ : state) {
    const auto& next = (++frame & 1) ? b : a;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i]->text = next[i];
    ui.Update();
    benchmark::DoNotOptimize(ui.batch().vertices().data());
  }
  state.counters["texts"] = double(texts.size());
  state.counters["quads"] = ui.stats().quads;
}
BENCHMARK(BM_InterfaceFrameEveryTextChanges)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
  BuildScreen(166);
  UiSystem& ui = UiSystem::Get();
  ui.Update();
  glm::vec2 p(667, 375);
  for (auto _ : state) benchmark::DoNotOptimize(ui.Raycast(p));
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

// The gallery screen at 1334 x 750: layout, batching and the hand-over to the renderer's sprite
// pass (a headless renderer, so this is the CPU side of a frame).
void BM_GalleryFrame(benchmark::State& state) {
  World::Get().Reset();
  Time::Reset();
  RegisterUiComponents();
  Templates::RegisterLoaders();
  Device::SetScreenSize(1334, 750);
  Resources::SetRoot(VELMAR_RESOURCES_DIR);
  auto tpl = Resources::LoadOrThrow<Template>("UIInterface/Gallery/UIGallery");
  GameObject* canvas = CreateUiObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<CanvasScaler>();
  Instantiate(*tpl, canvas->transform());
  render::Renderer renderer;
  renderer.Init({.headless = true});
  long before = 0;
  {
    UiRenderer submit(renderer);
    UiSystem& ui = UiSystem::Get();
    auto frame = [&] {
      ui.Update();
      renderer.BeginFrame(1334, 750);
      submit.Draw(ui.batch());
      renderer.EndFrame();
    };
    for (int i = 0; i < 3; ++i) frame();
    before = static_cast<long long>(AllocationCount());
    for (auto _ : state) frame();
    state.counters["allocsPerFrame"] = static_cast<double>(static_cast<long long>(AllocationCount()) - before) /
                                       static_cast<double>(state.iterations());
    state.counters["drawCalls"] = renderer.Stats().drawCalls;
    state.counters["quads"] = ui.stats().quads;
  }
  renderer.Shutdown();
  World::Get().Reset();
  Resources::UnloadAll();
}
BENCHMARK(BM_GalleryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
