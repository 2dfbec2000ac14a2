// A battle frame with 12 enemies alive and the player firing 10 shots a second: game logic plus
// physics, headless, and the heap allocations a steady frame makes.
#include <benchmark/benchmark.h>

#include "bench/common/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/SceneRendering.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/BattleSetup.h"
#include "game/battle/GameManager.h"
#include "game/core/AudioManager.h"
#include "game/core/GameConst.h"
#include "game/core/GameUtility.h"
#include "game/core/UIMainController.h"
#include "engine/core/Log.h"
#include "platform/ai/AIAgent.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/Fps.h"
#include "platform/pool/SpawnPool.h"
#include "game/app/Registration.h"

using namespace engine;

static void BM_BattleFrame12Enemies10ShotsPerSecond(benchmark::State& state) {
  Log::SetEnabled(false);  // as in the game, where the debug log is off unless asked for
  static AudioSystem audio([] {
    AudioSystemDef d;
    d.forceNullDevice = true;
    return d;
  }());
  AudioSource::SetSystem(&audio);
  RegisterAllComponents();  // the game's own list
  Resources::SetRoot(VELMAR_RESOURCES_DIR);
  physics::PhysicsWorld world;
  PhysicsSystem::Install(&world);
  World::Get().Reset();
  Random::Seed(7);
  // 12 enemies, all alive at once from the first wave...
  if (auto refused = GameConst::GetInstance().match.Begin("Scene1", GameType::Normal, 40)) {
    state.SkipWithError(refused->c_str());
    return;
  }
  GameObject* ground = GameObject::Create("Ground");
  ground->SetStatic(true);
  ground->transform()->SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {120, 1, 120};
  ground->GetComponent<BoxCollider>()->Refresh();
  for (int i = 0; i < 12; ++i) {
    GameObject* s = GameObject::Create("Spawn");
    s->SetTag("Spawn");
    s->transform()->SetPosition({(i % 6) * 6.0f - 15.0f, 0, 20.0f + (i / 6) * 8.0f});
  }
  auto rig = Resources::Load<Template>("Game/BattleRig");
  Instantiate(*rig);
  GameManager* gm = GameManager::Instance;
  auto bullet = Resources::Load<Template>("Game/Bullet/PlayerBullet");
  const float dt = 1.0f / 60.0f;
  // ...but the rule keeps 5 alive: let the test of the frame cost see 12 by raising the cap.
  for (int i = 0; i < 150; ++i) World::Get().RunFrame(dt);
  // The level keeps 5 alive at once; seven more soldiers from the same template make the 12 of
  // the heaviest fight. Nobody dies during the measurement, so no frame spawns a replacement.
  auto soldier = Resources::Load<Template>("Game/Enemy/Soldier");
  for (int i = 0; i < 7; ++i) {
    GameObject* s = Templates::CloneInactive(*soldier->root, nullptr);
    s->transform()->SetPosition({i * 4.0f - 12.0f, 0, 32.0f});
    Templates::Activate(s);
  }
  int alive = 0;
  for (auto& root : World::Get().activeScene().roots())
    if (auto* ai = root->GetComponent<AIPlayer>()) {
      ai->SetAIPlayerHp(1e9f);
      ++alive;
    }
  gm->PlayerDamage()->health = 1e9f;
  World::Get().RunFrame(dt);
  int frame = 0;
  auto shoot = [&] {
    // Six frames apart at 60 fps: 10 shots a second, sweeping across the enemies and walls.
    if (frame % 6 == 0) {
      float x = static_cast<float>((frame / 6) % 12) * 2.5f - 14.0f;
      glm::vec3 from{0, 1.5f, -5};
      glm::vec3 to{x, 1.3f, 24.0f};
      gm->CreateShootBullet(*bullet, from, glm::quatLookAtLH(glm::normalize(to - from), glm::vec3(0, 1, 0)));
    }
    ++frame;
  };
  // Warm-up: pools and scratch lists reach their steady size.
  for (int i = 0; i < 300; ++i) {
    shoot();
    World::Get().RunFrame(dt);
  }
  long long before = static_cast<long long>(AllocationCount());
  long long frames = 0;
  for (auto _ : state) {
    shoot();
    World::Get().RunFrame(dt);
    ++frames;
  }
  long long allocs = static_cast<long long>(AllocationCount()) - before;
  state.counters["enemies_alive"] = alive;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  World::Get().Reset();
  PhysicsSystem::Install(nullptr);
}
BENCHMARK(BM_BattleFrame12Enemies10ShotsPerSecond)->Unit(benchmark::kMicrosecond)->Iterations(3000);

BENCHMARK_MAIN();
