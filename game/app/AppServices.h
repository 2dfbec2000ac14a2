#pragma once
// The engine services the game runs on, owned in one place: player record, audio, physics, the
// window and its renderers, and the installs of the component registry, scene switching, input
// and interface. The process (RunGame) holds one for its whole run; tests hold one and call
// Reset() between cases.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/audio/AudioSystem.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

namespace engine {
class UiRenderer;
}
class PlayFabManager;
struct OnlineSettings;

struct AppServicesDef {
  std::filesystem::path resources;     // the resources folder
  std::filesystem::path playerRecord;  // the player record's file; empty: an in-memory one
  bool nullAudio = true;               // the null device (headless runs, tests)
  bool instancing = true;              // false: one draw call per item, no cells (A/B figures)
};

class AppServices {
 public:
  explicit AppServices(const AppServicesDef& def);
  // Objects go first, while the systems they release into still exist.
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // A window and its GL context; false when none could be opened. Touches neither objects nor
  // assets, so it may run while a worker checks the resources.
  bool OpenWindow(const engine::render::WindowDef& def);
  // Puts the window's scene and interface renderers in place (after OpenWindow, on the main
  // thread, once nothing else loads assets).
  void InstallWindowRenderers();
  // The renderer without a GPU, for figures of a headless run: it culls, batches and counts.
  bool OpenHeadlessRenderer(std::function<glm::ivec2()> screenSize);

  // Back to a fresh start between tests: no objects, no loaded resources, the clock at 0, the
  // given seed, a new physics world, an empty in-memory player record (unless a file was named)
  // and the game's own state (GameServices::Reset).
  void Reset(std::uint64_t seed);

  // The run's player-service session (PlayFabManager), made once and logging in at once; it
  // lives until the services go, across every scene change.
  PlayFabManager& StartOnline(const OnlineSettings& settings);

  engine::AudioSystem& audio() { return *_audio; }
  engine::physics::PhysicsWorld& physics() { return *_physics; }
  engine::render::Window& window() { return _window; }
  engine::render::Renderer& renderer() { return _renderer; }

 private:
  void InstallRenderers(std::function<glm::ivec2()> screenSize);

  AppServicesDef _def;
  std::unique_ptr<engine::AudioSystem> _audio;
  std::unique_ptr<engine::physics::PhysicsWorld> _physics;
  engine::render::Window _window;
  engine::render::Renderer _renderer;
  std::unique_ptr<engine::UiRenderer> _uiRenderer;
  std::unique_ptr<PlayFabManager> _online;
};
