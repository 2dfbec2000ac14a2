/*
 * Gathers frame times and renderer counters in one process-wide record and turns them into a
 * report, as JSON or as text. FrameDone, called once per frame, stores the time since its previous
 * call and copies the attached renderer's figures. Report summarises that history and counts the
 * objects alive at that moment. The renderer is a borrowed pointer that has to stay valid while
 * attached. Nothing here locks, and the CPU clock belongs to the calling thread, so FrameDone has
 * to be called from the same thread each time.
 */
#include "engine/stats/Stats.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRendering.h"

namespace engine {
namespace {
// A run at 60 frames a second fills this in an hour; older frames then drop off the front.
constexpr std::size_t kMaxFrames = 216000;

// Both time lists are pushed and trimmed together, so equal indexes mean the same frame. A
// negative lastCpu means no frame has been seen yet. The peak is not trimmed with the lists and
// covers the time since the last Reset.
struct State {
  const render::Renderer* renderer = nullptr;
  std::vector<float> frameMs, cpuMs;
  std::chrono::steady_clock::time_point lastWall{};
  double lastCpu = -1.0;
  render::FrameStats last;
  PassFigures peak;
};
State& S() {
  static State s;
  return s;
}

// Counts only the time this thread was running, so sleeping in a frame limiter adds to the frame
// time but not to this.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Looks at the newest lastFrames entries, or at the whole list when lastFrames is 0, negative or
// larger than the list. It sorts a copy, because the list itself has to stay in time order.
TimeFigures Summarise(const std::vector<float>& all, int lastFrames) {
  TimeFigures t;
  const std::size_t n = lastFrames > 0 ? std::min<std::size_t>(all.size(), static_cast<std::size_t>(lastFrames))
                                       : all.size();
  // With no frames the default figures are returned; taking the last element of an empty list
  // below would be undefined.
  if (n == 0) return t;
  std::vector<float> v(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
  double sum = 0.0;
  for (float x : v) sum += x;
  t.mean = sum / static_cast<double>(n);
  std::sort(v.begin(), v.end());
  t.worst = v.back();
  // Nearest rank: the smallest time that 95 % of the frames do not exceed.
  const auto rank = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * 0.95));
  // For 50 frames the rank is 47.5 rounded up to 48, so index 47 is taken; for 10 frames it is 10,
  // which is the worst frame itself.
  t.p95 = v[std::clamp<std::size_t>(rank, 1, n) - 1];
  return t;
}

// Adds the object and its whole subtree to the caller's totals, so several roots can be summed one
// after another.
void Count(const GameObject& g, int& objects, int& components) {
  ++objects;
  components += static_cast<int>(g.components().size());
  for (const auto& c : g.children()) Count(*c, objects, components);
}

PassFigures Passes(const render::FrameStats& f) { return {f.shadowDrawCalls, f.meshDrawCalls, f.spriteDrawCalls}; }

void Push(std::vector<float>& v, float x) {
  // Dropping a tenth at once, 21600 frames, means the remaining entries are shifted only once in
  // that many frames and not on every push.
  if (v.size() >= kMaxFrames) v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kMaxFrames / 10));
  v.push_back(x);
}
}  // namespace

void Stats::Attach(const render::Renderer* renderer) { S().renderer = renderer; }

void Stats::Reset() {
  const render::Renderer* r = S().renderer;
  // Clears the times, the last figures and the peaks but keeps the renderer attached. The next
  // FrameDone only starts the clocks again, so the pause around a reset is not counted as a frame.
  S() = State{};
  S().renderer = r;
}

void Stats::FrameDone() {
  State& s = S();
  const auto now = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuMs();
  // The first call only starts the clocks: there is no frame before it to measure.
  if (s.lastCpu >= 0.0) {
    Push(s.frameMs, std::chrono::duration<float, std::milli>(now - s.lastWall).count());
    Push(s.cpuMs, static_cast<float>(cpu - s.lastCpu));
  }
  s.lastWall = now;
  s.lastCpu = cpu;
  if (s.renderer) {
    s.last = s.renderer->Stats();
    const PassFigures p = Passes(s.last);
    // Each pass keeps its own highest count, possibly from different frames, so the total of the
    // peaks can exceed that of any single frame.
    s.peak = {std::max(s.peak.shadow, p.shadow), std::max(s.peak.main, p.main),
              std::max(s.peak.interface, p.interface)};
  }
}

StatsReport Stats::Report(int lastFrames) {
  const State& s = S();
  StatsReport r;
  // Follows the same rule as Summarise, so the count matches the frames behind the averages.
  r.frames = static_cast<long long>(lastFrames > 0 ? std::min<std::size_t>(s.frameMs.size(), lastFrames)
                                                   : s.frameMs.size());
  r.frameMs = Summarise(s.frameMs, lastFrames);
  r.cpuMs = Summarise(s.cpuMs, lastFrames);
  // Taken from the mean frame time: frames of 10 and 30 ms average 20 ms and give 50, where
  // averaging their separate rates would give about 67.
  r.fps = r.frameMs.mean > 0.0 ? 1000.0 / r.frameMs.mean : 0.0;
  // From the latest frame only, whatever lastFrames is.
  r.drawCalls = Passes(s.last);
  r.peakDrawCalls = s.peak;
  r.triangles = s.last.triangles;
  r.cameras = s.last.cameras;
  if (s.renderer) {
    const render::ResourceStats res = s.renderer->Resources();
    r.textures = res.textures;
    r.textureBytes = res.textureBytes;
    r.meshes = res.meshes;
    r.meshBytes = res.meshBytes;
    r.shaderCompileMs = res.shaderCompileMs;
    r.textureUploads = res.textureUploads;
    r.textureUploadMs = res.textureUploadMs;
    r.textureUpdates = res.textureUpdates;
  }
  const RenderSystem::SceneryStats b = RenderSystem::Scenery();
  r.sceneryCells = b.cells;
  r.cellsCulled = s.last.cellsCulled;
  r.staticRenderers = b.staticRenderers;
  r.dynamicRenderers = b.dynamicRenderers;
  World& w = World::Get();
  // Objects in the persistent scene hang under its own roots, so both scenes are walked. The walk
  // visits the whole hierarchy, so its cost grows with the world.
  for (Scene* scene : {&w.activeScene(), &w.persistentScene()})
    for (const auto& root : scene->roots()) Count(*root, r.gameObjects, r.components);
  r.scene = w.activeScene().name();
  return r;
}

std::string Stats::ToJson(const StatsReport& r) {
  auto times = [](const TimeFigures& t) {
    return nlohmann::json{{"mean", t.mean}, {"p95", t.p95}, {"worst", t.worst}};
  };
  auto passes = [](const PassFigures& p) {
    return nlohmann::json{{"shadow", p.shadow}, {"main", p.main}, {"interface", p.interface}, {"total", p.Total()}};
  };
  nlohmann::json j = {
      {"scene", r.scene},
      {"frames", r.frames},
      {"frameMs", times(r.frameMs)},
      {"cpuMs", times(r.cpuMs)},
      {"fps", r.fps},
      {"drawCalls", passes(r.drawCalls)},
      {"peakDrawCalls", passes(r.peakDrawCalls)},
      {"triangles", r.triangles},
      {"cameras", r.cameras},
      {"textures",
       {{"count", r.textures},
        {"bytes", r.textureBytes},
        {"uploads", r.textureUploads},
        {"uploadMs", r.textureUploadMs},
        {"updates", r.textureUpdates}}},
      {"meshes", {{"count", r.meshes}, {"bytes", r.meshBytes}}},
      {"shaders", {{"compileMs", r.shaderCompileMs}}},
      {"scenery",
       {{"cells", r.sceneryCells},
        {"cellsCulled", r.cellsCulled},
        {"staticRenderers", r.staticRenderers},
        {"dynamicRenderers", r.dynamicRenderers}}},
      {"objects", {{"gameObjects", r.gameObjects}, {"components", r.components}}},
  };
  // The library keeps object keys sorted, so the output order differs from the order written
  // above. It throws if the scene name is not valid UTF-8.
  return j.dump(2) + "\n";
}

std::string Stats::ToText(const StatsReport& r) {
  // Values fill the placeholders by position, so a change to the text needs the same change in the
  // argument order.
  return fmt::format(
      "{} frames  {:.0f} fps  frame {:.2f} ms (p95 {:.2f}, worst {:.2f})  cpu {:.2f} ms (p95 {:.2f}, worst {:.2f})\n"
      "draw calls {} (shadow {}, main {}, interface {})  triangles {}\n"
      "textures {} ({:.1f} MB, {} uploads in {:.1f} ms)  meshes {} ({:.1f} MB)  shaders compiled in {:.1f} ms\n"
      "objects {}  components {}  renderers {} static in {} cells ({} culled), {} dynamic\n",
      r.frames, r.fps, r.frameMs.mean, r.frameMs.p95, r.frameMs.worst, r.cpuMs.mean, r.cpuMs.p95, r.cpuMs.worst,
      r.drawCalls.Total(), r.drawCalls.shadow, r.drawCalls.main, r.drawCalls.interface, r.triangles, r.textures,
      static_cast<double>(r.textureBytes) / (1024.0 * 1024.0), r.textureUploads, r.textureUploadMs, r.meshes,
      static_cast<double>(r.meshBytes) / (1024.0 * 1024.0), r.shaderCompileMs, r.gameObjects, r.components,
      r.staticRenderers, r.sceneryCells, r.cellsCulled, r.dynamicRenderers);
}

}  // namespace engine
