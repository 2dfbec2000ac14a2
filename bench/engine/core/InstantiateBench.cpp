// Instantiating a 50-object template (a soldier-sized hierarchy with components holding
// references into the tree), and one frame of updates over many live objects.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "engine/core/World.h"

using namespace engine;

namespace {
class Limb : public Component {
  VELMAR_COMPONENT(Limb)
 public:
  float damageFactor = 1.0f;
  int part = 0;
  Ref<GameObject> owner;
  static void DeclareFields(Fields<Limb>& f) {
    f("damageFactor", &Limb::damageFactor)("part", &Limb::part)("owner", &Limb::owner);
  }
};
class Spin : public Component {
  VELMAR_COMPONENT(Spin)
 public:
  float speed = 1.0f;
  // Turns by a fixed step per call and ignores frame time, so the work stays the same whatever dt
  // RunFrame is given.
  void Update() override { transform()->Rotate({0, speed, 0}); }
};

GameObject* BuildFiftyObjectPrototype() {
  using nlohmann::json;
  json root = {{"name", "Soldier"}, {"components", json::array({{{"type", "Spin"}}})}};
  json children = json::array();
  // Each of the 7 limbs gets 6 parts, and all 49 of these objects carry a Limb component with an
  // owner entry. The limbs number themselves through "part"; the parts below them leave that key
  // out.
  for (int i = 0; i < 7; ++i) {
    json limb = {{"name", "Limb" + std::to_string(i)},
                 {"components", json::array({{{"type", "Limb"}, {"part", i}, {"owner", "."}}})}};
    json sub = json::array();
    for (int j = 0; j < 6; ++j)
      sub.push_back({{"name", "Part" + std::to_string(j)},
                     {"position", {0, j * 0.1, 0}},
                     {"components", json::array({{{"type", "Limb"}, {"owner", "."}}})}});
    limb["children"] = sub;
    children.push_back(limb);
  }
  root["children"] = children;  // 1 + 7 + 42 = 50 objects
  return Templates::BuildPrototype(root, "bench");
}

void BM_Instantiate50(benchmark::State& state) {
  World::Get().Reset();
  ComponentRegistry::Get().Register<Limb>();
  ComponentRegistry::Get().Register<Spin>();
  GameObject* proto = BuildFiftyObjectPrototype();
  std::vector<GameObject*> made;
  for (auto _ : state) {
    made.push_back(Templates::Clone(*proto, nullptr));
    // Clones pile up to 64, which is 3200 objects, and are then torn down with the timer paused,
    // so the figure covers cloning and not destruction. The pointers in the list must not be used
    // once their objects are destroyed, hence the clear before timing resumes.
    if (made.size() == 64) {
      state.PauseTiming();
      for (GameObject* g : made) Destroy(g);
      World::Get().RunFrame(0.0f);
      made.clear();
      state.ResumeTiming();
    }
  }
  state.counters["objects"] = 50;
  World::Get().Reset();
}
BENCHMARK(BM_Instantiate50)->Unit(benchmark::kMicrosecond);

void BM_FrameWith1000Updaters(benchmark::State& state) {
  World::Get().Reset();
  for (int i = 0; i < 1000; ++i) GameObject::Create("S")->AddComponent<Spin>();
  // One frame runs before the timed loop, so work done only in the first frame after the
  // components are added stays out of the figure.
  World::Get().RunFrame(0.016f);
  for (auto _ : state) World::Get().RunFrame(0.016f);
  World::Get().Reset();
}
BENCHMARK(BM_FrameWith1000Updaters)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
