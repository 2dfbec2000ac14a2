// Ray casts per second through PhysicsWorld against Bullet's own closest-hit ray test on the
// very same Bullet world, and the cost of a frame of a small battle arena.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

using namespace engine::physics;

// The direction has unit length, so a distance along the ray is in world units.
struct Ray {
  glm::vec3 origin, direction;
};

// 200 static crates and walls on a 100 m square with a floor, 12 soldiers (a body capsule on the
// body layer and a hit box inside), and the same 4096 shots every run.
struct Arena {
  // Members are destroyed in reverse order, so the controllers, which are built on this world, go
  // before it does. Keep the world declared above them.
  PhysicsWorld world;
  std::vector<Ray> rays;
  std::vector<std::unique_ptr<CharacterController>> soldiers;

  explicit Arena(bool characters) {
    // Crates, soldiers and rays all draw from this one sequence. Adding or removing a draw shifts
    // everything after it, and with it the scene being measured.
    engine::Random::Seed(1234);
    BodyDef floorDef;
    // Centre at -0.5 with a half height of 0.5 puts the top of the floor at y = 0.
    floorDef.pose.position = {0, -0.5f, 0};
    ColliderDef floor;
    floor.halfExtents = {60, 0.5f, 60};
    world.AddCollider(world.CreateBody(floorDef), floor);
    for (int i = 0; i < 200; ++i) {
      BodyDef def;
      const glm::vec3 half(engine::Random::Range(0.3f, 3.0f), engine::Random::Range(0.3f, 2.5f),
                           engine::Random::Range(0.3f, 3.0f));
      // Using the half height as the centre's y stands the crate on the floor: with half.y = 1.2
      // it spans 0 to 2.4.
      def.pose.position = {engine::Random::Range(-50.0f, 50.0f), half.y, engine::Random::Range(-50.0f, 50.0f)};
      ColliderDef box;
      box.halfExtents = half;
      // Tags go round in threes, giving 67 Wood, 67 Iron and 66 untagged crates.
      box.tag = i % 3 == 0 ? "Wood" : i % 3 == 1 ? "Iron" : "";
      world.AddCollider(world.CreateBody(def), box);
    }
    for (int i = 0; i < 12; ++i) {
      const glm::vec3 at(engine::Random::Range(-40.0f, 40.0f), 0.9f, engine::Random::Range(-40.0f, 40.0f));
      if (characters) {
        CharacterControllerDef def;
        def.position = at;
        def.layer = layers::kCharacterBody;
        soldiers.push_back(std::make_unique<CharacterController>(world, def));
      } else {
        BodyDef def;
        def.type = BodyType::Dynamic;
        // Starts at y = 2.9, so the capsule has to fall before it can rest on anything.
        def.pose.position = at + glm::vec3(0, 2, 0);
        def.lockRotation = true;
        // A sleeping body costs the solver almost nothing, so letting the capsules doze off would
        // make later steps cheaper than early ones.
        def.allowSleep = false;
        def.linearVelocity = {engine::Random::Range(-3.0f, 3.0f), 0, engine::Random::Range(-3.0f, 3.0f)};
        ColliderDef capsule;
        capsule.shape = ShapeType::Capsule;
        capsule.radius = 0.4f;
        capsule.height = 1.8f;
        capsule.layer = layers::kCharacterBody;
        world.AddCollider(world.CreateBody(def), capsule);
      }
      // Added in both modes. The box spans y 0.9 to 1.5 at the soldier's starting point, and the
      // benchmarks never move it along with the soldier.
      BodyDef boxDef;
      boxDef.type = BodyType::Kinematic;
      boxDef.pose.position = at + glm::vec3(0, 0.3f, 0);
      ColliderDef hitBox;
      hitBox.halfExtents = {0.25f, 0.3f, 0.15f};
      hitBox.layer = layers::kHitBox;
      world.AddCollider(world.CreateBody(boxDef), hitBox);
    }
    for (int i = 0; i < 4096; ++i) {
      const glm::vec3 origin(engine::Random::Range(-50.0f, 50.0f), engine::Random::Range(0.5f, 2.0f),
                             engine::Random::Range(-50.0f, 50.0f));
      const float yaw = engine::Random::Range(0.0f, 6.2831853f);
      const float pitch = engine::Random::Range(-0.2f, 0.1f);
      // The squares of the three parts add up to 1 for any yaw and pitch. Pitch leans downwards:
      // from y = 1 at -0.2 rad a shot reaches floor level after about 5 units.
      rays.push_back({origin, {std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)}});
    }
    world.StepFixed();  // settle the broadphase as a running game would have it
  }
};

// Built on the first call and kept until exit. The ray benchmarks and PrintRatio all read this one
// arena and do not step it, so both ray paths meet the same geometry.
Arena& Shared() {
  static Arena arena(true);
  return arena;
}

constexpr float kRange = 100.0f;

// Casts every ray once with the player shot mask and counts the hits. Returning the count gives
// the caller a result to consume, which keeps the casts from being optimised away.
int CastOurs(const Arena& a) {
  QueryFilter f;
  f.layerMask = layers::kPlayerShotMask;
  int hits = 0;
  RayHit hit;
  for (const Ray& r : a.rays) hits += a.world.Raycast(r.origin, r.direction, kRange, hit, f);
  return hits;
}

int CastRaw(const Arena& a) {
  auto* world = static_cast<btCollisionWorld*>(a.world.NativeWorld());
  int hits = 0;
  for (const Ray& r : a.rays) {
    const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
    // Bullet takes two end points instead of a direction and a length, so the unit direction is
    // stretched to the full range.
    const glm::vec3 end = r.origin + r.direction * kRange;
    const btVector3 to(end.x, end.y, end.z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    world->rayTest(from, to, cb);
    hits += cb.hasHit();
  }
  return hits;
}

void BM_RaycastPhysicsWorld(benchmark::State& state) {
  const Arena& a = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(CastOurs(a));
  // Items are single rays, 4096 per iteration, so the reported item rate is ray casts per second.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.rays.size()));
}
BENCHMARK(BM_RaycastPhysicsWorld)->Unit(benchmark::kMicrosecond);

void BM_RaycastRawBullet(benchmark::State& state) {
  const Arena& a = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(CastRaw(a));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.rays.size()));
}
BENCHMARK(BM_RaycastRawBullet)->Unit(benchmark::kMicrosecond);

// A frame: every soldier moves with its own gravity, then the world steps at 60 Hz.
void BM_FrameTwelveCharacters(benchmark::State& state) {
  // A private arena, because moving the soldiers would change the scene the ray benchmarks share.
  Arena a(true);
  std::vector<float> fall(a.soldiers.size(), 0.0f);
  const float dt = 1.0f / 60.0f;
  float t = 0;
  for (auto _ : state) {
    t += dt;
    for (std::size_t i = 0; i < a.soldiers.size(); ++i) {
      CharacterController& cc = *a.soldiers[i];
      // Vertical speed builds up only in the air: the first airborne frame gives -0.1635, a drop
      // of about 0.0027 in that frame. Landing sets it back to 0, so the next fall starts from
      // rest.
      fall[i] = cc.IsGrounded() ? 0.0f : fall[i] - 9.81f * dt;
      // Turning at 0.5 rad/s while walking at 3 units/s makes an unobstructed path a circle of
      // radius 6, so soldiers stay in the arena however long the run. The offset by i sends them
      // in different directions.
      const float heading = t * 0.5f + float(i);
      cc.Move(glm::vec3(std::cos(heading) * 3.0f * dt, fall[i] * dt, std::sin(heading) * 3.0f * dt));
    }
    a.world.Step(dt);
  }
}
BENCHMARK(BM_FrameTwelveCharacters)->Unit(benchmark::kMicrosecond);

// The same arena with 12 dynamic capsules instead, stepped at its fixed rate.
void BM_StepTwelveDynamicCapsules(benchmark::State& state) {
  Arena a(false);
  for (auto _ : state) a.world.StepFixed();
}
BENCHMARK(BM_StepTwelveDynamicCapsules)->Unit(benchmark::kMicrosecond);

// Both ray paths interleaved over the same rounds, so machine noise hits them alike.
void PrintRatio() {
  const Arena& a = Shared();
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, raw{};
  int check = 0;
  for (int round = 0; round < 40; ++round) {
    auto t0 = Clock::now();
    check += CastOurs(a);
    auto t1 = Clock::now();
    check += CastRaw(a);
    auto t2 = Clock::now();
    ours += t1 - t0;
    raw += t2 - t1;
  }
  // 40 rounds of 4096 rays, 163840 casts for each path.
  const double rays = 40.0 * double(a.rays.size());
  const double oursRate = rays / std::chrono::duration<double>(ours).count();
  const double rawRate = rays / std::chrono::duration<double>(raw).count();
  // A ratio above 1 means PhysicsWorld was faster. Printing the hit sum also keeps both cast loops
  // alive.
  std::printf("ray casts/s: PhysicsWorld %.0f, raw Bullet %.0f, ratio %.2fx (checksum %d)\n", oursRate, rawRate,
              oursRate / rawRate, check);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unknown flag ends the program before anything is measured. Otherwise the ratio is printed
  // last, whichever benchmarks the filter picked.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio();
  return 0;
}
