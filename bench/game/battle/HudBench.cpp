// The battle HUD's share of a frame: GamePlane's refresh of every number (a shot every sixth
// frame changes the ammunition text and its layout) plus the layout and batch of the interface
// (the HUD and the touch controls), headless, in a defuse mission. Counts the heap allocations
// of the measured frames. Leaves out the GL submission of the batch and the rest of the frame
// (game logic, physics: bench_game_battle), and the clock stands still (no world frames run).
#include <benchmark/benchmark.h>

#include "bench/common/AllocationCounter.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/ui/UiSystem.h"
#include "game/app/Registration.h"
#include "game/battle/GameManager.h"
#include "game/battle/GamePlane.h"
#include "game/core/GameConst.h"
#include "platform/fps/WeaponHandler.h"

using namespace engine;

static void BM_HudFrame(benchmark::State& state) {
  Log::SetEnabled(false);
  static AudioSystem audio([] {
    AudioSystemDef d;
    d.forceNullDevice = true;
    return d;
  }());
  AudioSource::SetSystem(&audio);
  RegisterAllComponents();
  Resources::SetRoot(VELMAR_RESOURCES_DIR);
  physics::PhysicsWorld world;
  PhysicsSystem::Install(&world);
  World::Get().Reset();
  Random::Seed(7);
  if (auto refused = GameConst::GetInstance().match.Begin("Scene1", GameType::Defuse, 12)) {
    state.SkipWithError(refused->c_str());
    return;
  }
  GameObject* ground = GameObject::Create("Ground");
  ground->SetStatic(true);
  ground->AddComponent<BoxCollider>()->size = {120, 1, 120};
  ground->GetComponent<BoxCollider>()->Refresh();
  Instantiate(*Resources::Load<Template>("Game/BattleRig"));
  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 30; ++i) World::Get().RunFrame(dt);
  GamePlane* hud = GamePlane::instance;
  platform::fps::WeaponHandler* hands = GameManager::Instance ? GameManager::Instance->WeaponHandler() : nullptr;
  if (!hud || !hands || !hands->CurrentWeapon()) {
    state.SkipWithError("no HUD or no weapon in hand");
    return;
  }
  platform::fps::Weapon* w = hands->CurrentWeapon();
  int frame = 0;
  auto step = [&] {
    if (frame % 6 == 0) w->loadedRounds = w->loadedRounds > 1 ? w->loadedRounds - 1 : w->magazineSize;
    ++frame;
    hud->UpdateShowInfo();
    UiSystem::Get().Update();
  };
  for (int i = 0; i < 300; ++i) step();  // every number has changed at least once
  const long long before = static_cast<long long>(AllocationCount());
  long long frames = 0;
  for (auto _ : state) {
    step();
    ++frames;
  }
  const long long allocs = static_cast<long long>(AllocationCount()) - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  World::Get().Reset();
  PhysicsSystem::Install(nullptr);
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

BENCHMARK_MAIN();
