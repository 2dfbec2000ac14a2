#include "game/app/Boot.h"
#include "game/app/AppServices.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <thread>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Application.h"
#include "engine/core/AssetError.h"
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/QualitySettings.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/nav/Navigation.h"
#include "engine/input/Input.h"
#include "engine/render/FramePacer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRendering.h"
#include "engine/render/Window.h"
#include "engine/stats/Stats.h"
#include "game/app/StatsOverlay.h"
#include "game/core/GameConst.h"
#include "game/core/GameLanguage.h"
#include "game/core/LoadingOnces.h"
#include "game/core/ResourceManager.h"
#include "game/battle/BattleSetup.h"
#include "game/online/PlayFabManager.h"
#include "game/weapons/WeaponCatalogue.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// At exit: the figures to the terminal and to the file a benchmark or test reads.
bool ReportStats(const AppOptions& o) {
  if (!o.stats && o.statsOut.empty()) return true;
  const StatsReport report = Stats::Report();
  if (o.stats) std::printf("%s", Stats::ToText(report).c_str());
  if (o.statsOut.empty()) return true;
  std::FILE* f = std::fopen(o.statsOut.c_str(), "w");
  const std::string json = Stats::ToJson(report);
  bool ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "velmar-strike: cannot write the figures to %s\n", o.statsOut.c_str());
  return ok;
}

fs::path FindResources(const AppOptions& o) {
  if (!o.resources.empty()) return o.resources;
  if (const char* env = std::getenv("VELMAR_RESOURCES"); env && *env) return env;
  // An installed game keeps them beside the program; a build uses the source tree.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::is_directory(exe.parent_path() / "resources")) return exe.parent_path() / "resources";
  return VELMAR_SOURCE_RESOURCES;
}

// Every template and scene is built once at start, so a malformed one stops the game here with
// its file and place instead of failing halfway through a mission.
void ValidateResources() {
  for (const ResourceFile& f : Resources::Files()) {
    if (f.extension == "template.json") Resources::LoadOrThrow<Template>(f.logicalPath);
    if (f.extension == "scene.json") Resources::LoadOrThrow<SceneAsset>(f.logicalPath);
  }
  nav::ValidateSceneNavMeshes();
  ResourceManager::GetInstance().LoadTipesMessage();
  ResourceManager::GetInstance().LoadWeaponMessageThings();
  WeaponCatalogue::ValidateOrThrow();
}

}  // namespace

int RunGame(int argc, char** argv) {
  std::string error;
  auto parsed = AppOptions::Parse(argc, argv, error);
  if (!parsed) {
    std::fprintf(stderr, "velmar-strike: %s; --help lists the options\n", error.c_str());
    return kExitUsage;
  }
  AppOptions options = *parsed;
  if (options.help) {
    std::printf("%s", AppOptions::Usage("velmar-strike").c_str());
    return 0;
  }
  if (options.headless && !options.screenshot.empty()) {
    std::fprintf(stderr, "velmar-strike: --screenshot needs a window (drop --headless)\n");
    return kExitUsage;
  }
  // Without a frame budget the shot is the first fully drawn frame, which would cut a script short.
  if (!options.screenshot.empty() && !options.script.empty() && options.frames < 0) {
    std::fprintf(stderr,
                 "velmar-strike: --screenshot with --script needs --frames N (or the script's screenshot command)\n");
    return kExitUsage;
  }

  Log::SetEnabled(options.verbose);
  Random::Seed(options.seed ? *options.seed
                            : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

  DeviceSettings device;
  device.dataDir = options.dataDir;
  device.languageOverride = options.language;
  device.screenWidth = options.screenWidth;
  device.screenHeight = options.screenHeight;
  Device::Configure(device);
  if (options.headless)
    Device::SetUrlOpener([](const std::string& url) {
      Log::Info("would open {}", url);
      return true;
    });

  // Every service the run needs, owned here and released on every way out.
  AppServicesDef services;
  services.resources = FindResources(options);
  services.playerRecord = Device::persistentDataPath() / "player.db";
  services.nullAudio = options.headless || std::getenv("VELMAR_NO_SOUND") != nullptr;
  // An A/B switch for figures: every item drawn on its own and culled alone, as before cells and
  // instancing.
  services.instancing = std::getenv("VELMAR_NO_BATCHING") == nullptr;
  AppServices app(services);
  // With a window, the resources are checked on a worker while the main thread opens the window
  // and its GL context (both mostly wait on the driver); nothing else touches objects, assets or
  // sounds until the worker is joined.
  std::exception_ptr validationFailure;
  auto validate = [&validationFailure] {
    try {
      ValidateResources();
    } catch (...) {
      validationFailure = std::current_exception();
    }
  };
  std::thread validator;
  if (options.headless)
    validate();
  else
    validator = std::thread(validate);
  bool windowOpen = false;
  if (!options.headless) {
    render::WindowDef def;
    def.fullscreen = options.Extra("fullscreen") != nullptr;
    // --screen sizes the window too, so a phone or tablet aspect can be looked at on a desktop.
    def.width = options.screenWidth;
    def.height = options.screenHeight;
    windowOpen = app.OpenWindow(def);
    validator.join();
  }
  if (validationFailure) {
    try {
      std::rethrow_exception(validationFailure);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmar-strike: broken resource: %s\n", e.what());
      return kExitBrokenResource;
    }
  }
  if (!options.headless && !windowOpen) {
    std::fprintf(stderr, "velmar-strike: no window could be opened (try --headless)\n");
    return kExitNoWindow;
  }
  if (windowOpen) app.InstallWindowRenderers();

  LoadingOnces::ApplyCommandLine(options);
  GameLanguage language = LoadingOnces::DeviceLanguage().game;
  GameLanguageSetting::Set(language);
  std::printf("Velmar Strike: language %s, %zu tips, %zu weapon descriptions\n", ToString(language).data(),
              GameConst::GetInstance().TipsMessages().size(), GameConst::GetInstance().WeaponMessageDeci().size());
  std::fflush(stdout);

  std::string scene = options.scene.empty() ? "Splash" : options.scene;
  if (!SceneManager::SceneExists(scene)) {
    std::string names;
    for (const std::string& n : SceneManager::SceneNames()) names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "velmar-strike: no scene '%s' (the scenes are %s)\n", scene.c_str(), names.c_str());
    return kExitUsage;
  }
  if (!ApplyBattleCommandLine(options)) return kExitUsage;
  // After the command line has been accepted: a refused start never reaches the network.
  app.StartOnline(ReadOnlineSettings(options, Device::persistentDataPath().string(), services.resources.string()));
  SceneManager::LoadScene(scene);
  // The splash makes the boot object; a run that starts elsewhere still needs it.
  if (scene != "Splash") LoadingOnces::EnsureCreated();

  // Screenshots are taken after the frame is drawn, before it is shown.
  std::string pendingShot;
  ScriptDriver::Get().RegisterCommand("screenshot", 1, 1, "screenshot FILE", [&](const ScriptDriver::Args& a) {
    if (options.headless) return ScriptDriver::Step::Failed("screenshot needs a window (run without --headless)");
    pendingShot = a[0];
    return ScriptDriver::Step::WaitUntil([&pendingShot] { return pendingShot.empty(); });
  });
  // What the renderer did in the last drawn frame, for budget checks by hand.
  ScriptDriver::Get().RegisterCommand("print-frame-stats", 0, 0, "print-frame-stats", [&](const ScriptDriver::Args&) {
    const render::FrameStats& s = app.renderer().Stats();
    std::printf("frame: %d draw calls, %d triangles, %d sprite quads, %d cameras, %.2f ms in the renderer\n",
                s.drawCalls, s.triangles, s.spriteQuads, s.cameras, s.cpuMs);
    std::fflush(stdout);
    return ScriptDriver::Step::Ok();
  });
  if (!options.script.empty()) {
    ScriptDriver& driver = ScriptDriver::Get();
    if (!driver.Load(options.script, error)) {
      std::fprintf(stderr, "velmar-strike: %s\n", error.c_str());
      return 2;
    }
    driver.Start();
  }

  render::Window& window = app.window();
  render::Renderer& renderer = app.renderer();
  render::FramePacer pacer(QualitySettings::targetFrameRate);
  Application::Loop loop;  // headless: the virtual clock
  long long framesRun = 0;
  long long drawnSinceSwitch = 0;  // "fully drawn": the scene has started and drawn a frame since
  SceneManager::AddSceneLoaded([&](const std::string&) { drawnSinceSwitch = 0; });
  StatsOverlay overlay;
  const bool wantStats = options.stats || !options.statsOut.empty();
  if (options.headless && wantStats) {
    // Figures need a renderer: the headless one culls, batches and counts without a GPU.
    if (!app.OpenHeadlessRenderer([&options] { return glm::ivec2(options.screenWidth, options.screenHeight); }))
      return 4;
    Stats::Attach(&renderer);
  }
  if (options.headless)
    loop.endFrame = [&] {
      overlay.Tick();
      Stats::FrameDone();
      LoadingOnces::OnFrameShown();
    };
  if (!options.headless) {
    // Controllers plugged in now arrive as device-added events, later ones when they are plugged.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) Log::Warning("no game controllers: {}", SDL_GetError());
    glm::ivec2 size = window.DrawableSize();
    Device::SetScreenSize(size.x, size.y);
    Stats::Attach(&renderer);
    if (options.stats) overlay.SetShown(true);
    window.AddEventListener([](const SDL_Event& e) {
      Input::Feed(e);
      if (e.type == SDL_WINDOWEVENT &&
          (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN))
        ApplicationFocus::Notify(true);
      if (e.type == SDL_WINDOWEVENT &&
          (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN))
        ApplicationFocus::Notify(false);
    });
    loop.beginFrame = [&] {
      window.PollEvents();
      glm::ivec2 sz = window.DrawableSize();
      glm::ivec2 points = window.Size();
      Device::SetScreenSize(sz.x, sz.y);
      Input::settings.pointerScale = points.x > 0 ? float(sz.x) / float(points.x) : 1.0f;
      Input::settings.touchArea = glm::vec2(sz);
      if (window.CloseRequested()) Device::Quit(0);
    };
    // A run with a frame budget (screenshots, smoke tests) keeps the virtual clock, so what it
    // shows does not depend on the machine's speed.
    if (options.frames < 0) {
      auto last = std::chrono::steady_clock::now();
      loop.measureFrame = [last]() mutable {
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        return dt;
      };
    }
    loop.endFrame = [&] {
      ++framesRun;
      ++drawnSinceSwitch;
      // A load held back forever must not keep the run open: 600 frames is the most it waits.
      bool shotDue = options.frames >= 0 ? framesRun == options.frames
                                         : drawnSinceSwitch >= 2 && (!SceneManager::IsLoading() || framesRun >= 600);
      if (!options.screenshot.empty() && shotDue) {
        bool saved = renderer.SaveScreenshot(options.screenshot);
        if (!saved || options.frames < 0) Device::Quit(saved ? kExitDone : kExitScreenshot);
      }
      if (!pendingShot.empty()) {
        if (!renderer.SaveScreenshot(pendingShot))
          std::fprintf(stderr, "velmar-strike: cannot write %s\n", pendingShot.c_str());
        pendingShot.clear();
      }
      window.SwapBuffers();
      overlay.Tick();
      LoadingOnces::OnFrameShown();
      if (pacer.Cap() != QualitySettings::targetFrameRate) pacer.SetCap(QualitySettings::targetFrameRate);
      if (options.frames < 0) pacer.Wait();
      Stats::FrameDone();
    };
  }
  int code = Application::Run(options, loop);
  if (!ReportStats(options) && code == 0) code = 5;
  Stats::Attach(nullptr);
  return code;
}
