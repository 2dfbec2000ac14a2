// Feeding the renderer one busy frame: 500 interface quads and 300 mesh draws. The headless runs
// measure batching, culling and sorting alone (no GL calls); BM_GlFrame draws the same frame on
// a real context and is skipped when no display gives one (run it under xvfb-run).
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

using namespace engine::render;

namespace {
constexpr int kQuads = 500;
constexpr int kItems = 300;

// Interface-like: panels of icons sharing an atlas, text runs on a glyph page, one clipped list.
void FillBatch(SpriteBatch& b, const TextureHandle (&atlases)[3]) {
  b.Begin(1334, 750);
  for (int i = 0; i < kQuads; ++i) {
    if (i == 300) b.PushClip({900, 100, 400, 300});
    if (i == 400) b.PopClip();
    const TextureHandle t = atlases[(i / 50) % 3];
    float x = static_cast<float>((i * 37) % 1300), y = static_cast<float>((i * 53) % 720);
    if (i >= 300 && i < 400)
      x = 900.0f + static_cast<float>((i * 13) % 380), y = 100.0f + static_cast<float>((i * 7) % 280);
    if (i % 7 == 0)
      b.AddGradientRect({x, y, 32, 24}, t, {255, 255, 255, 255}, {200, 200, 220, 255});
    else
      b.AddRect({x, y, 24, 24}, t, {255, 255, 255, 230}, {0.1f, 0.1f, 0.2f, 0.2f});
  }
}

struct Scene {
  std::vector<DrawItem> items;
  CameraParams camera;
  glm::mat4 view;
};

Scene MakeScene(Renderer& r) {
  engine::Random::Seed(3);
  const MeshHandle meshes[] = {r.CreateMesh(MeshData::Cube()), r.CreateMesh(MeshData::Capsule()),
                               r.CreateMesh(MeshData::Cylinder())};
  Scene s;
  for (int i = 0; i < kItems; ++i) {
    DrawItem d;
    d.mesh = meshes[i % 3];
    d.material.color = {engine::Random::Value(), engine::Random::Value(), engine::Random::Value(), 0.5f};
    d.material.transparent = i % 10 == 0;
    d.model = glm::translate(glm::mat4(1.0f),
                             {engine::Random::Range(-40.0f, 40.0f), 0.5f, engine::Random::Range(-60.0f, 20.0f)});
    s.items.push_back(d);
  }
  s.view = glm::lookAt(glm::vec3(0, 2, 10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
  return s;
}

void BM_SpriteBatch500Quads(benchmark::State& state) {
  const TextureHandle atlases[3] = {{0, 1}, {1, 1}, {2, 1}};
  SpriteBatch b;
  for (auto _ : state) {
    FillBatch(b, atlases);
    benchmark::DoNotOptimize(b.Vertices().data());
  }
  state.counters["runs"] = static_cast<double>(b.Runs().size());
  state.counters["quads"] = static_cast<double>(b.QuadCount());
}
BENCHMARK(BM_SpriteBatch500Quads);

void BM_HeadlessFrame(benchmark::State& state) {
  Renderer r;
  r.Init({.headless = true});
  const Scene s = MakeScene(r);
  const TextureHandle atlases[3] = {r.CreateTexture(TextureData::Solid(8, 8, {})),
                                    r.CreateTexture(TextureData::Solid(8, 8, {})),
                                    r.CreateTexture(TextureData::Solid(8, 8, {}))};
  SpriteBatch b;
  for (auto _ : state) {
    r.BeginFrame(1334, 750);
    for (const DrawItem& d : s.items) r.Submit(d);
    r.RenderCamera(s.camera, s.view);
    FillBatch(b, atlases);
    r.DrawSprites(b);
    r.EndFrame();
  }
  state.counters["drawn"] = r.Stats().drawnItems;
  state.counters["drawCalls"] = r.Stats().drawCalls;
}
BENCHMARK(BM_HeadlessFrame);

// One whole frame through a real GL 3.3 context in a hidden window: the same 300 mesh draws and
// 500 interface quads submitted, drawn and the buffers swapped. The time per iteration is the
// wall time of all of it, the driver's work included (under Xvfb that is Mesa's software
// rasteriser, so it says more about this machine's CPU than about any GPU); rendererCpuMs is the
// part the renderer itself spent on the main thread, as its stats report it.
void BM_GlFrame(benchmark::State& state) {
  engine::Log::SetEnabled(false);
  Window w;
  WindowDef def;
  def.hidden = true;
  if (!w.Open(def)) {
    state.SkipWithError("no GL context (run under xvfb-run)");
    return;
  }
  Renderer r;
  if (!r.Init()) {
    state.SkipWithError("renderer failed to start");
    return;
  }
  const Scene s = MakeScene(r);
  const TextureHandle atlas = r.CreateTexture(Procedural::Checker(64, 4, {255, 255, 255, 255}, {200, 200, 200, 255}));
  const TextureHandle atlases[3] = {atlas, r.CreateTexture(TextureData::Solid(8, 8, {255, 255, 255, 255})), atlas};
  SpriteBatch b;
  double cpuMs = 0.0;
  for (auto _ : state) {
    r.BeginFrame(1334, 750);
    for (const DrawItem& d : s.items) r.Submit(d);
    r.RenderCamera(s.camera, s.view);
    FillBatch(b, atlases);
    r.DrawSprites(b);
    r.EndFrame();
    cpuMs += r.Stats().cpuMs;
    w.SwapBuffers();
  }
  state.counters["rendererCpuMs"] = cpuMs /
                                    static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["drawCalls"] = r.Stats().drawCalls;
  r.Shutdown();
}
BENCHMARK(BM_GlFrame)->Unit(benchmark::kMillisecond);
}  // namespace
