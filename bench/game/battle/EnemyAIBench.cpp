// Enemy AI on a real map (Scene1, the largest mesh), headless:
//  - 50 enemies thinking, pathing, animating and testing sight at once: the frame with their AI
//    running minus the same frame with it switched off, and the heap allocations of a steady frame;
//  - a full battle frame with 12 enemies (game, physics, AI, animation; no rendering: headless);
//  - a path query of the game's NavMesh::FindPath against raw Detour on the same mesh and pairs;
//  - loading and baking the map's navigation mesh.
// Left out: rendering and sound (headless, null audio device).
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "bench/common/AllocationCounter.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/app/Registration.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/GameManager.h"
#include "game/core/GameConst.h"
#include "platform/ai/AIAgent.h"
#include "platform/ai/CoverMap.h"
#include "platform/ai/SoldierAnimator.h"
#include "platform/fps/DamageReceiver.h"

using namespace engine;

namespace {

constexpr float kDt = 1.0f / 60.0f;

void Boot() {
  static bool once = [] {
    Log::SetEnabled(false);
    static AudioSystem audio([] {
      AudioSystemDef d;
      d.forceNullDevice = true;
      return d;
    }());
    AudioSource::SetSystem(&audio);
    RegisterAllComponents();
    Resources::SetRoot(VELMAR_RESOURCES_DIR);
    SceneManager::Install();
    return true;
  }();
  (void)once;
}

struct Battle {
  physics::PhysicsWorld physicsWorld;
  std::vector<GameObject*> enemies;
  Battle(int extraEnemies) {
    Boot();
    PhysicsSystem::Install(&physicsWorld);
    World::Get().Reset();
    Random::Seed(7);
    if (auto refused = GameConst::GetInstance().match.Begin("Scene1", GameType::Normal, 40)) {
      std::fprintf(stderr, "bench: %s\n", refused->c_str());
      std::exit(1);
    }
    SceneManager::LoadScene("Scene1");
    for (int i = 0; i < 150; ++i) World::Get().RunFrame(kDt);  // the first wave: 5 alive
    auto soldier = Resources::Load<Template>("Game/Enemy/Soldier");
    std::vector<GameObject*> spawns;
    GameObject::FindGameObjectsWithTag("Spawn", spawns);
    for (int i = 0; i < extraEnemies; ++i) {
      GameObject* s = Templates::CloneInactive(*soldier->root, nullptr);
      glm::vec3 at = spawns[static_cast<std::size_t>(i) % spawns.size()]->transform()->position();
      s->transform()->SetPosition(at + glm::vec3((i / 12) * 1.2f, 0, (i / 12) * 0.8f));
      if (i % 2 == 0) s->GetComponent<platform::ai::AIAgent>()->idleBehaviour = platform::ai::IdleBehaviour::Wander;
      Templates::Activate(s);
    }
    for (auto& root : World::Get().activeScene().roots())
      if (auto* ai = root->GetComponent<AIPlayer>()) {
        ai->SetAIPlayerHp(1e9f);
        enemies.push_back(root.get());
      }
    GameManager::Instance->PlayerDamage()->health = 1e9f;
    // Warm-up: sight, cover map, paths and pools reach their steady state.
    for (int i = 0; i < 600; ++i) World::Get().RunFrame(kDt);
  }
  ~Battle() {
    World::Get().Reset();
    PhysicsSystem::Install(nullptr);
  }
  void SetAI(bool on) {
    for (GameObject* e : enemies) {
      e->GetComponent<platform::ai::AIAgent>()->SetEnabled(on);
      e->GetComponent<platform::ai::SoldierAnimator>()->SetEnabled(on);
      e->GetComponent<nav::NavAgent>()->SetEnabled(on);
    }
  }
};

void RunFrames(benchmark::State& state, Battle& b) {
  long long before = static_cast<long long>(AllocationCount());
  long long frames = 0;
  for (auto _ : state) {
    World::Get().RunFrame(kDt);
    ++frames;
  }
  state.counters["enemies"] = static_cast<double>(b.enemies.size());
  state.counters["allocs_per_frame"] = static_cast<double>(static_cast<long long>(AllocationCount()) - before) /
                                       static_cast<double>(frames);
}

void BM_Frame50EnemiesAIOn(benchmark::State& state) {
  Battle b(45);
  RunFrames(state, b);
}
// The same with the enemies' guns silent: what the AI itself allocates, apart from the projectiles
// its shots become.
void BM_Frame50EnemiesAIOnGunsSilent(benchmark::State& state) {
  Battle b(45);
  // Enemies of this case do not die, so silencing the guns there now holds for the whole run.
  std::vector<platform::ai::AIGun*> guns;
  for (GameObject* e : b.enemies) e->GetComponentsInChildren(guns, true);
  for (auto* gun : guns)
    gun->spawner = [](const std::shared_ptr<Template>&, const glm::vec3&, const glm::quat&) -> GameObject* {
      return nullptr;
    };
  for (int i = 0; i < 120; ++i) World::Get().RunFrame(kDt);
  RunFrames(state, b);
}
void BM_Frame50EnemiesAIOff(benchmark::State& state) {
  Battle b(45);
  b.SetAI(false);
  for (int i = 0; i < 10; ++i) World::Get().RunFrame(kDt);
  RunFrames(state, b);
}
void BM_FullBattleFrame12Enemies(benchmark::State& state) {
  Battle b(7);
  RunFrames(state, b);
}
BENCHMARK(BM_Frame50EnemiesAIOn)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_Frame50EnemiesAIOnGunsSilent)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_Frame50EnemiesAIOff)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FullBattleFrame12Enemies)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// ---- paths ----

struct Mesh {
  std::unique_ptr<nav::NavMesh> mesh;
  std::vector<std::pair<glm::vec3, glm::vec3>> pairs;
  Mesh() {
    Boot();
    mesh = nav::NavMesh::LoadFile(nav::NavMeshFile("Nav/Scene1"));
    Random::Seed(11);
    glm::vec3 centre;
    mesh->NearestPoint({0, 0, -25}, centre);
    while (pairs.size() < 64) {
      glm::vec3 a, b;
      if (mesh->RandomPointAround(centre, 45.0f, a) && mesh->RandomPointAround(centre, 45.0f, b) &&
          glm::distance(a, b) > 15.0f && mesh->IsReachable(a, b))
        pairs.emplace_back(a, b);
    }
  }
};
Mesh& TheMesh() {
  static Mesh m;
  return m;
}

void BM_PathQueryGame(benchmark::State& state) {
  Mesh& m = TheMesh();
  std::vector<glm::vec3> corners;
  corners.reserve(256);
  std::size_t i = 0;
  for (auto _ : state) {
    auto& [a, b] = m.pairs[i++ % m.pairs.size()];
    benchmark::DoNotOptimize(m.mesh->FindPath(a, b, corners));
  }
}

// What a caller of Detour itself writes: both ends onto the mesh, the corridor, its corners.
void BM_PathQueryRawDetour(benchmark::State& state) {
  Mesh& m = TheMesh();
  dtNavMeshQuery* q = m.mesh->query();
  const dtQueryFilter* f = &m.mesh->filter();
  std::vector<dtPolyRef> polys(512);
  std::vector<float> straight(512 * 3);
  const float ext[3] = {2.0f, 3.0f, 2.0f};
  std::size_t i = 0;
  for (auto _ : state) {
    auto& [a, b] = m.pairs[i++ % m.pairs.size()];
    dtPolyRef ra = 0, rb = 0;
    float pa[3], pb[3];
    q->findNearestPoly(&a.x, ext, f, &ra, pa);
    q->findNearestPoly(&b.x, ext, f, &rb, pb);
    int n = 0, sn = 0;
    q->findPath(ra, rb, pa, pb, f, polys.data(), &n, 512);
    q->findStraightPath(pa, pb, polys.data(), n, straight.data(), nullptr, nullptr, &sn, 512);
    benchmark::DoNotOptimize(sn);
  }
}
BENCHMARK(BM_PathQueryGame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PathQueryRawDetour)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// ---- load and bake ----

void BM_NavMeshLoad(benchmark::State& state) {
  Boot();
  for (auto _ : state) benchmark::DoNotOptimize(nav::NavMesh::LoadFile(nav::NavMeshFile("Nav/Scene1")));
}
void BM_NavMeshBake(benchmark::State& state) {
  Boot();
  auto scene = Resources::Load<SceneAsset>("Scenes/Scene1");
  nav::NavGeometry g;
  nav::CollectStaticGeometry(scene->roots, g);
  nav::NavMeshSurface* s = nav::FindSurface(scene->roots);
  for (auto _ : state) benchmark::DoNotOptimize(nav::NavMesh::Bake(g, s->settings()));
  state.counters["triangles"] = static_cast<double>(g.triangles.size() / 3);
}
// Cover points of the live map, found from its mesh and colliders when a mission first needs them.
void BM_CoverMapBuild(benchmark::State& state) {
  Battle b(0);
  platform::ai::CoverMap map;
  for (auto _ : state) map.Build(*nav::NavMeshSurface::Current());
  state.counters["points"] = static_cast<double>(map.points().size());
}
BENCHMARK(BM_NavMeshLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverMapBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NavMeshBake)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
