// render_demo: opens a window and draws the demo yard. With --screenshot FILE it writes a PNG
// after --frames N frames and exits 0, which is how the smoke test and docs capture it.
#include <SDL.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "DemoScene.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/FramePacer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

namespace {
// Succeeds only if the number takes up the whole text: "12x" stops early and fails the pointer
// test, while an empty or overflowing text sets an error code.
bool ParseInt(std::string_view s, int& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void Usage() {
  std::fprintf(stderr,
               "usage: render_demo [--frames N] [--screenshot FILE] [--fps CAP] [--width W] [--height H]\n"
               "                   [--fullscreen] [--no-shadows] [--seed N]\n");
}
}  // namespace

int main(int argc, char** argv) {
  using namespace engine::render;
  WindowDef def;
  def.title = "Velmar Strike - render demo";
  int frames = 0, fps = 60, seed = 1;
  bool shadows = true;
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Reads the argument after the current option and steps i past it, so the loop does not take
    // the value for an option. On failure the message names the option and main returns 2.
    auto intArg = [&](int& out) {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], out)) {
        std::fprintf(stderr, "render_demo: %s needs a whole number\n", argv[i]);
        return false;
      }
      ++i;
      return true;
    };
    if (a == "--frames") {
      if (!intArg(frames)) return 2;
    } else if (a == "--fps") {
      if (!intArg(fps)) return 2;
    } else if (a == "--width") {
      if (!intArg(def.width)) return 2;
    } else if (a == "--height") {
      if (!intArg(def.height)) return 2;
    } else if (a == "--seed") {
      if (!intArg(seed)) return 2;
    } else if (a == "--screenshot" && i + 1 < argc) {
      // With no file name after it, the option fails the test above and ends at the usage message.
      screenshot = argv[++i];
    } else if (a == "--fullscreen") {
      def.fullscreen = true;
    } else if (a == "--no-shadows") {
      shadows = false;
    } else {
      Usage();
      return 2;
    }
  }
  // The picture is saved only when the frame limit is reached, so a screenshot without a limit
  // gets one frame.
  if (!screenshot.empty() && frames <= 0) frames = 1;
  // Has to come before Load, because the procedural textures draw from this generator while they
  // are painted.
  engine::Random::Seed(static_cast<std::uint64_t>(seed));

  Window window;
  if (!window.Open(def)) {
    std::fprintf(stderr, "render_demo: no window or OpenGL 3.3 context (is a display or Xvfb running?)\n");
    return 3;
  }
  // Declared after the window so that it is destroyed first, while the OpenGL context still
  // exists.
  Renderer renderer;
  demo::DemoScene scene;
  if (!renderer.Init() || !scene.Load(renderer, shadows)) return 4;

  FramePacer pacer(fps);
  window.AddEventListener([&](const SDL_Event& e) {
    // Only sets the flag: the current frame is still drawn, and the loop ends at its next test.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) window.RequestClose();
  });
  double cpuMs = 0.0, wallMs = 0.0;
  int drawn = 0, result = 0;
  const auto start = FramePacer::Clock::now();
  while (!window.CloseRequested()) {
    window.PollEvents();
    const glm::ivec2 size = window.DrawableSize();
    // Fixed 60 Hz clock when capturing, so a screenshot shows the same moment on every machine.
    const double t = frames > 0 ? drawn / 60.0
                                : std::chrono::duration<double>(FramePacer::Clock::now() - start).count();
    scene.Frame(renderer, t, size.x, size.y);
    cpuMs += renderer.Stats().cpuMs;
    ++drawn;
    if (frames > 0 && drawn >= frames) {
      // Saved before the swap, since OpenGL does not guarantee the back buffer's contents
      // afterwards.
      if (!screenshot.empty()) result = renderer.SaveScreenshot(screenshot) ? 0 : 1;
      window.SwapBuffers();
      break;
    }
    window.SwapBuffers();
    wallMs += pacer.Wait() * 1000.0;
  }
  const FrameStats& s = renderer.Stats();
  // The draw calls, triangles and quads are those of the last frame; only the CPU time is averaged
  // over the run.
  std::printf("render_demo: %d frames, %d draw calls, %d triangles, %d sprite quads, renderer cpu %.2f ms/frame", drawn,
              s.drawCalls, s.triangles, s.spriteQuads, cpuMs / std::max(drawn, 1));
  // One frame has no interval to average, and the test also avoids dividing by zero.
  if (drawn > 1) std::printf(", frame %.2f ms", wallMs / (drawn - 1));
  std::printf("\n");
  if (!screenshot.empty() && result == 0) std::printf("render_demo: wrote %s\n", screenshot.c_str());
  return result;
}
