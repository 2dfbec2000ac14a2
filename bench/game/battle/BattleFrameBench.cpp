// Battle frames on the first map as the game plays them headless: Scene1 loaded through the
// scene manager (its colliders, spawn points and battle rig), a mission under way, the player
// firing, enemies that die and are replaced at the map's spawn points, and every frame's
// submission to a headless renderer (scene meshes and the interface batch). The cases: the
// heaviest mission (12 enemies, 10 shots a second) and a crowd (200 enemies, 300 shots a second),
// once as played and once with nobody dying; and the heaviest mission's frames while a grenade
// goes off among ten barrels next to the enemies.
//
// Each case runs five times; each run reports the mean CPU time (main thread) of a firing frame,
// and min/median/max are taken over the runs. `per_shot_us` is what firing adds: the mean firing
// frame above the mean quiet frame, each once the other's bullets and effects have settled,
// divided by the shots a frame (the median over four such pairs). Left out: the GL calls themselves
// (bench/engine/render measures those), sound output (null device), and the bench's own bookkeeping between frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/AllocationCounter.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRendering.h"
#include "engine/ui/UiRenderer.h"
#include "engine/ui/UiSystem.h"
#include "game/app/Registration.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/GameManager.h"
#include "game/core/GameConst.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/Explosion.h"
#include "platform/fps/WeaponHandler.h"

using namespace engine;

namespace {

int gErrors = 0;
std::string gFirstError;
void CountErrors(LogLevel level, std::string_view message) {
  if (level != LogLevel::Error) return;
  if (gErrors++ == 0) gFirstError = std::string(message);
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Everything the game installs before its first scene, once per process.
struct Game {
  AudioSystem audio{[] {
    AudioSystemDef d;
    d.forceNullDevice = true;
    return d;
  }()};
  physics::PhysicsWorld physicsWorld;
  render::Renderer renderer;
  std::unique_ptr<UiRenderer> ui;
  Game() {
    Log::SetEnabled(false);
    Log::SetSink(CountErrors);
    AudioSource::SetSystem(&audio);
    PhysicsSystem::Install(&physicsWorld);
    RegisterAllComponents();
    Resources::SetRoot(VELMAR_RESOURCES_DIR);
    SceneManager::Install();
    UiSystem::Get().Install();
    renderer.Init({.headless = true});
    RenderSystem::Install(&renderer, [] { return glm::ivec2(1334, 750); });
    ui = std::make_unique<UiRenderer>(renderer);
    RenderSystem::AddOverlayPass([this](render::Renderer&) { ui->Draw(UiSystem::Get().batch()); });
  }
};

struct Battle {
  float health = 36.0f;  // level 40's
  GameManager* gm = nullptr;
  std::shared_ptr<Template> bullet, soldier;
  std::vector<glm::vec3> spawns;
  std::vector<AIPlayer*> enemies;  // alive this frame
  int replaced = 0, shots = 0;
  double shotDebt = 0.0;
  std::size_t aim = 0;

  void Load() {
    GameConst& gc = GameConst::GetInstance();
    if (auto refused = gc.match.Begin("Scene1", GameType::Normal, 40)) {
      std::fprintf(stderr, "bench: %s\n", refused->c_str());
      std::exit(1);
    }
    gc.enemyMaxCount = 1 << 30;
    Random::Seed(7);
    SceneManager::LoadScene("Scene1");
    for (int i = 0; i < 150; ++i) World::Get().RunFrame(1.0f / 60.0f);  // the first wave is in
    gm = GameManager::Instance;
    // A mission with no end in sight, so the match never finishes while it is measured; health as
    // at the last level.
    gm->SetEnemiesCount(1 << 30);
    gm->PlayerDamage()->health = 1e9f;  // the player must outlive the measurement
    gm->enemyHealth = health;
    Collect();
    for (AIPlayer* ai : enemies) ai->SetAIPlayerHp(health);
    bullet = Resources::Load<Template>("Game/Bullet/PlayerBullet");
    soldier = Resources::Load<Template>("Game/Enemy/Soldier");
    std::vector<GameObject*> found;
    GameObject::FindGameObjectsWithTag("Spawn", found);
    for (GameObject* g : found) spawns.push_back(g->transform()->position());
  }

  void Collect() {
    enemies.clear();
    for (auto& root : World::Get().activeScene().roots())
      if (auto* ai = root->GetComponent<AIPlayer>(); ai && root->activeInHierarchy() && !ai->IsAIDead())
        enemies.push_back(ai);
  }

  // The mission replaces the fallen only up to its own few; the crowd is kept up here, the way
  // the mission does it: a soldier cloned at one of the map's spawn points.
  void TopUp(int want) {
    Collect();
    for (int n = int(enemies.size()); n < want; ++n) {
      GameObject* s = Templates::CloneInactive(*soldier->root, nullptr);
      glm::vec3 at = spawns.empty() ? glm::vec3(0.0f) : spawns[std::size_t(Random::Range(0, int(spawns.size())))];
      s->transform()->SetPosition(at + glm::vec3(Random::Range(-3.0f, 3.0f), 0.0f, Random::Range(-3.0f, 3.0f)));
      s->GetComponent<AIPlayer>()->SetAIPlayerHp(health);
      Templates::Activate(s);
      ++replaced;
    }
    Collect();
  }

  // Player bullets at the living enemies in turn, `perSecond` on average, each fired from a few
  // metres off its target so that most hit (the map's walls would stop shots from one place).
  void Fire(double perSecond, float dt) {
    shotDebt += perSecond * dt;
    while (shotDebt >= 1.0) {
      shotDebt -= 1.0;
      if (enemies.empty()) return;
      AIPlayer* target = enemies[aim++ % enemies.size()];
      glm::vec3 to = target->transform()->position() + glm::vec3(0, 1.2f, 0);
      glm::vec3 from = to + glm::vec3(Random::Range(-3.0f, 3.0f), 0.3f, -4.0f);
      glm::vec3 dir = to - from;
      gm->CreateShootBullet(*bullet, from, glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
      ++shots;
    }
  }
};

Game& TheGame() {
  static Game g;
  return g;
}

void BattleCase(benchmark::State& state, int enemyCount, double shotsPerSecond, float health = 36.0f) {
  TheGame();
  gErrors = 0;
  Battle b;
  b.health = health;
  b.Load();
  const float dt = 1.0f / 60.0f;
  // Warm-up: pools, ragdolls and scratch lists reach their steady size.
  for (int i = 0; i < 240; ++i) {
    b.TopUp(enemyCount);
    b.Fire(shotsPerSecond, dt);
    World::Get().RunFrame(dt);
  }
  // Quiet and firing phases alternate, so the machine's drift falls on both alike; each phase
  // first runs long enough (1.5 s) for the bullets and effects of the one before to settle, and
  // only its second half is timed.
  const int pairs = 4, settle = 90, block = 90;
  for (auto _ : state) {
    double busy = 0.0;
    int timedShots = 0, replaced0 = b.replaced, live0 = b.gm->LivePeopleCount();
    std::size_t alive = 0;
    std::vector<double> perShot;  // one figure per pair of phases
    auto phase = [&](bool firing, bool timed) {
      double t = 0.0;
      for (int i = 0; i < (timed ? block : settle); ++i) {
        b.TopUp(enemyCount);
        if (timed && firing) alive += b.enemies.size();
        double t0 = ThreadCpuSeconds();
        if (firing) b.Fire(shotsPerSecond, dt);
        World::Get().RunFrame(dt);
        t += ThreadCpuSeconds() - t0;
      }
      return t / (timed ? block : settle);
    };
    for (int k = 0; k < pairs; ++k) {
      phase(false, false);
      const double quietFrame = phase(false, true);
      phase(true, false);
      const int timedShots0 = b.shots;
      const double busyFrame = phase(true, true);
      busy += busyFrame * block;
      timedShots += b.shots - timedShots0;
      const double shotsPerFrame = double(b.shots - timedShots0) / block;
      if (shotsPerFrame > 0) perShot.push_back((busyFrame - quietFrame) * 1e6 / shotsPerFrame);
    }
    std::sort(perShot.begin(), perShot.end());
    const int frames = pairs * block;
    state.SetIterationTime(busy / frames);
    state.counters["enemies_alive"] = double(alive) / frames;
    state.counters["shots_per_frame"] = double(timedShots) / frames;
    state.counters["deaths"] = double(live0 - b.gm->LivePeopleCount());
    state.counters["replaced"] = double(b.replaced - replaced0);
    state.counters["per_shot_us"] = perShot.empty() ? 0.0 : perShot[perShot.size() / 2];
    state.counters["draw_items"] = TheGame().renderer.Stats().drawnItems;
  }
  state.counters["log_errors"] = gErrors;
  if (gErrors > 0) state.SkipWithError(("the battle logged errors, first: " + gFirstError).c_str());
  World::Get().ReplaceActiveScene("");
}

void BM_Battle12Enemies10ShotsPerSecond(benchmark::State& state) { BattleCase(state, 12, 10.0); }
void BM_Battle200Enemies300ShotsPerSecond(benchmark::State& state) { BattleCase(state, 200, 300.0); }
// The crowd with nobody dying: what the shots themselves cost (bullets, hit effects, reactions),
// without the ragdolls and replacements that deaths bring.
void BM_Battle200Enemies300ShotsPerSecondNoDeaths(benchmark::State& state) { BattleCase(state, 200, 300.0, 1e9f); }

// The heaviest mission (12 enemies, 10 shots a second, the battle rig's HUD and corner map) while
// a grenade blast goes off among ten barrels set in a ring round the nearest enemy. Each run
// places fresh barrels (the blast sets some off), lets them settle, then times the blast's second
// of life: the iteration time is its mean frame, `blast_frame_us` the frame it goes off in (the
// worst), `worst_frame_us` the slowest frame of that second, `allocs_per_frame` the heap
// allocations over it (the blast and its effects are instantiated, not pooled), `deaths` the
// enemies that died in it (the blast's and the shots'). Left out, besides what the other cases leave out: the grenade's
// throw and flight, and placing the barrels (untimed, between runs).
void BM_Battle12EnemiesGrenadeAmongTenBarrels(benchmark::State& state) {
  TheGame();
  gErrors = 0;
  Battle b;
  b.Load();
  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 240; ++i) {
    b.TopUp(12);
    b.Fire(10.0, dt);
    World::Get().RunFrame(dt);
  }
  std::vector<GameObject*> found;
  GameObject::FindGameObjectsWithTag("Barrel", found);
  GameObject* sceneBarrel = found.empty() ? nullptr : found.front();
  if (!sceneBarrel) {
    state.SkipWithError("Scene1 has no barrel");
    return;
  }
  GameObject* master = Templates::CloneInactive(*sceneBarrel, nullptr);  // kept inactive as the pattern
  auto blast = Resources::Load<Template>("Game/Grenade/GrenadeBlast");
  auto* hands = b.gm->PlayerDamage()->gameObject()->GetComponentInChildren<platform::fps::WeaponHandler>(true);
  std::vector<Ref<GameObject>> barrels;
  for (auto _ : state) {
    for (auto& r : barrels)
      if (GameObject* g = r.Get()) Destroy(g);
    barrels.clear();
    b.TopUp(12);
    glm::vec3 centre = b.enemies.empty() ? glm::vec3(0.0f) : b.enemies.front()->transform()->position();
    for (int i = 0; i < 10; ++i) {
      float a = 6.2831853f * float(i) / 10.0f;
      GameObject* g = Templates::CloneInactive(*master, nullptr);
      g->transform()->SetPosition(centre + glm::vec3(2.5f * std::cos(a), 0.6f, 2.5f * std::sin(a)));
      Templates::Activate(g);
      barrels.emplace_back(g);
    }
    for (int i = 0; i < 60; ++i) {
      b.TopUp(12);
      b.Fire(10.0, dt);
      World::Get().RunFrame(dt);
    }
    double total = 0.0, first = 0.0, worst = 0.0;
    const int frames = 60;
    const int live0 = b.gm->LivePeopleCount();
    const std::size_t allocs0 = AllocationCount();
    for (int i = 0; i < frames; ++i) {
      b.TopUp(12);
      double t0 = ThreadCpuSeconds();
      if (i == 0) {
        // As a thrown grenade's blast: it hurts the enemies it reaches through the player's handler.
        GameObject* g = Instantiate(*blast, centre + glm::vec3(0, 0.3f, 0), glm::quat(1, 0, 0, 0));
        if (auto* boom = g->GetComponent<platform::fps::Explosion>(); boom && hands)
          boom->onBodyReached = hands->explosionHandler;
      }
      b.Fire(10.0, dt);
      World::Get().RunFrame(dt);
      double t = ThreadCpuSeconds() - t0;
      total += t;
      if (i == 0) first = t;
      worst = std::max(worst, t);
    }
    const std::size_t allocs = AllocationCount() - allocs0;
    state.SetIterationTime(total / frames);
    state.counters["blast_frame_us"] = first * 1e6;
    state.counters["deaths"] = double(live0 - b.gm->LivePeopleCount());
    state.counters["worst_frame_us"] = worst * 1e6;
    state.counters["allocs_per_frame"] = double(allocs) / frames;
    state.counters["draw_items"] = TheGame().renderer.Stats().drawnItems;
  }
  state.counters["log_errors"] = gErrors;
  if (gErrors > 0) state.SkipWithError(("the battle logged errors, first: " + gFirstError).c_str());
  World::Get().ReplaceActiveScene("");
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Every case: one timed run of its own clock, five times, with min/median/max.
void FiveTimedRuns(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->Iterations(1)
      ->Repetitions(5)
      ->ComputeStatistics("min", Min)
      ->ComputeStatistics("max", Max)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Battle12Enemies10ShotsPerSecond)->Apply(FiveTimedRuns);
BENCHMARK(BM_Battle12EnemiesGrenadeAmongTenBarrels)->Apply(FiveTimedRuns);
BENCHMARK(BM_Battle200Enemies300ShotsPerSecond)->Apply(FiveTimedRuns);
BENCHMARK(BM_Battle200Enemies300ShotsPerSecondNoDeaths)->Apply(FiveTimedRuns);

BENCHMARK_MAIN();
