#pragma once
// The game's own figures, gathered once per frame: frame time and main-thread CPU time (mean,
// p95, worst), draw calls per pass, triangles, what the renderer holds, and the live objects.
// `--stats` prints them at exit, `--stats-out FILE` writes them as JSON, the F3 overlay and the
// FPS display read them through Report().
#include <cstdint>
#include <string>

namespace engine::render {
class Renderer;
}

namespace engine {

struct TimeFigures {
  double mean = 0.0, p95 = 0.0, worst = 0.0;  // milliseconds
};

struct PassFigures {
  int shadow = 0, main = 0, interface = 0;
  int Total() const { return shadow + main + interface; }
};

struct StatsReport {
  long long frames = 0;       // frames the figures cover
  TimeFigures frameMs;        // wall time from one frame's end to the next
  TimeFigures cpuMs;          // CPU time of the main thread per frame
  double fps = 0.0;           // 1000 / frameMs.mean
  PassFigures drawCalls;      // the last frame
  PassFigures peakDrawCalls;  // the most any frame of the run issued, per pass
  int triangles = 0;          // the last frame
  int cameras = 0;
  int textures = 0;
  std::int64_t textureBytes = 0;
  int meshes = 0;
  std::int64_t meshBytes = 0;
  double shaderCompileMs = 0.0;  // once, at start
  int textureUploads = 0;        // each texture is uploaded once; updates (glyph pages) apart
  double textureUploadMs = 0.0;
  int textureUpdates = 0;
  int sceneryCells = 0, cellsCulled = 0;  // cells of static scenery; rejected whole last frame
  int staticRenderers = 0, dynamicRenderers = 0;
  int gameObjects = 0;  // in the active scene and the one kept across loads
  int components = 0;
  std::string scene;
};

class Stats {
 public:
  // The renderer whose figures are read; nullptr when there is none (headless without stats).
  static void Attach(const render::Renderer* renderer);
  // Call once after each frame is finished (after the swap in windowed runs).
  static void FrameDone();
  // Figures over the whole run, or over the last `lastFrames` frames when that is positive.
  static StatsReport Report(int lastFrames = 0);
  static std::string ToJson(const StatsReport& r);
  static std::string ToText(const StatsReport& r);  // a few lines for a terminal or an overlay
  static void Reset();
};

}  // namespace engine
