// A start-scene frame with the level screen open (the mode switch, four map buttons and the 40
// level toggles): every component's update and the interface layout, headless, and the heap
// allocations a steady frame makes. Leaves out batching and submission to the GPU, which a
// headless run does not do.
#include <benchmark/benchmark.h>

#include "bench/common/AllocationCounter.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "game/app/AppServices.h"
#include "game/core/ArchiveData.h"
#include "game/menus/MapChoose.h"

using namespace engine;

static void BM_LevelScreenFrame(benchmark::State& state) {
  Log::SetEnabled(false);
  static AppServices services([] {
    AppServicesDef d;
    d.resources = VELMAR_RESOURCES_DIR;
    return d;
  }());
  services.Reset(7);
  ArchiveData::GetInstance().SetHadShownModeAnimation();
  ArchiveData::GetInstance().SetMapLevel("ChooseMapBtn1", 25);
  SceneManager::LoadScene("Start");
  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 5; ++i) World::Get().RunFrame(dt);
  if (!MapChoosePlane::Instance) {
    state.SkipWithError("no menu screen in the start scene");
    return;
  }
  MapChoosePlane::Instance->ShowMapChoosePlane();
  // Warm-up: the delayed set-up of the level screen has run and scratch lists are sized.
  for (int i = 0; i < 240; ++i) World::Get().RunFrame(dt);
  const long long before = static_cast<long long>(AllocationCount());
  long long frames = 0;
  for (auto _ : state) {
    World::Get().RunFrame(dt);
    ++frames;
  }
  const long long allocs = static_cast<long long>(AllocationCount()) - before;
  state.counters["toggles"] = static_cast<double>(MapChoosePlane::Instance->MapLevelScr()->Levels().size());
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  World::Get().Reset();
}
BENCHMARK(BM_LevelScreenFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

BENCHMARK_MAIN();
