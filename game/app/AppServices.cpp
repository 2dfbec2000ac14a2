/*
 * Starts the engine's global services in order and stops them so that objects and assets can still
 * release into live systems. The constructor sets up storage, audio, physics, registration,
 * resources, scenes and input. Renderers come later, through InstallWindowRenderers or
 * OpenHeadlessRenderer, because they need an initialised renderer. The engine reaches audio,
 * physics and rendering through static install points that hold raw pointers to objects owned
 * here, so such a pointer is cleared or replaced before its object dies.
 */
#include "game/app/AppServices.h"

#include "playerd/EmbeddedService.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/SceneRendering.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/UiRenderer.h"
#include "engine/ui/UiSystem.h"
#include "game/app/InputBridge.h"
#include "game/app/Registration.h"
#include "game/core/GameServices.h"
#include "game/online/PlayFabManager.h"

using namespace engine;

namespace {
// An empty path selects a store that lives only in memory; Reset uses the same test to decide
// whether it may replace the store.
void OpenPlayerRecord(const std::filesystem::path& file) {
  if (file.empty()) {
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
    return;
  }
  // A damaged record is moved aside and logged by the store itself.
  KeyValueStore::SetDefault(KeyValueStore::Open(file));
}
}  // namespace

AppServices::AppServices(const AppServicesDef& def) : _def(def) {
  RenderSystem::SetStaticCells(def.instancing);
  OpenPlayerRecord(def.playerRecord);

  AudioSystemDef audioDef;
  audioDef.forceNullDevice = def.nullAudio;
  _audio = std::make_unique<AudioSystem>(audioDef);
  // AudioSource gets a plain pointer while _audio keeps ownership, so the destructor has to clear
  // it.
  AudioSource::SetSystem(_audio.get());

  // The layers of characters, hit boxes and the player, by the names templates use.
  LayerMask::SetLayerName(physics::layers::kHitBox, "HitBox");
  LayerMask::SetLayerName(physics::layers::kHitBoxInactive, "HitBoxInactive");
  LayerMask::SetLayerName(physics::layers::kRagdoll, "Ragdoll");
  LayerMask::SetLayerName(physics::layers::kAimCheck, "EnemyCrossHairCheck");
  LayerMask::SetLayerName(physics::layers::kCharacterBody, "Enemy");
  LayerMask::SetLayerName(physics::layers::kLocalPlayer, "LocalPlayer");
  _physics = std::make_unique<physics::PhysicsWorld>();
  PhysicsSystem::Install(_physics.get());

  // The initialiser of a local static runs once per process, so a second AppServices does not
  // register the component types again.
  static bool registered = [] {
    RegisterAllComponents();
    return true;
  }();
  (void)registered;
  Resources::SetRoot(def.resources);
  SceneManager::Install();
  Input::Install();
  InstallInputBridge();
  // Layout and hit tests run headless too: scripts tap buttons without a GPU.
  UiSystem::Get().Install();
}

AppServices::~AppServices() {
  _online.reset();  // its answers still out are dropped before the systems they touch go
  World::Get().Reset();
  Resources::UnloadAll();  // clips and textures go while their devices still exist
  // Detached first, so that RenderSystem holds no pointer to the renderer while it goes. The
  // interface renderer was built on _renderer and is released before that shuts down.
  RenderSystem::Install(nullptr, nullptr);
  _uiRenderer.reset();
  _renderer.Shutdown();
  // The audio and physics objects themselves are destroyed after this body, as members, when
  // nothing points to them any more.
  PhysicsSystem::Install(nullptr);
  AudioSource::SetSystem(nullptr);
}

// Only the first call uses its settings; later calls return the same session and ignore theirs.
// The copy lets an embedded service be filled in when neither an address nor a service was given.
PlayFabManager& AppServices::StartOnline(const OnlineSettings& settings) {
  if (!_online) {
    OnlineSettings s = settings;
    if (s.serviceUrl.empty() && !s.embedded) s.embedded = playerd::MakeEmbeddedService();
    _online = std::make_unique<PlayFabManager>(s);
    _online->Activate();
  }
  return *_online;
}

bool AppServices::OpenWindow(const render::WindowDef& def) {
  // The order matters: the renderer needs the GL context that opening the window creates, and is
  // not touched if that fails.
  return _window.Open(def) && _renderer.Init({.instancing = _def.instancing});
}

void AppServices::InstallWindowRenderers() {
  InstallRenderers([this] { return _window.DrawableSize(); });
}

bool AppServices::OpenHeadlessRenderer(std::function<glm::ivec2()> screenSize) {
  if (!_renderer.Init({.headless = true, .instancing = _def.instancing})) return false;
  InstallRenderers(std::move(screenSize));
  return true;
}

void AppServices::InstallRenderers(std::function<glm::ivec2()> screenSize) {
  RenderSystem::Install(&_renderer, std::move(screenSize));
  _uiRenderer = std::make_unique<UiRenderer>(_renderer);
  // The pass finds _uiRenderer through this object at each draw, so it must not run once the
  // destructor has released it.
  RenderSystem::AddOverlayPass([this](render::Renderer&) { _uiRenderer->Draw(UiSystem::Get().batch()); });
}

void AppServices::Reset(std::uint64_t seed) {
  World::Get().Reset();
  Resources::UnloadAll();  // the reset took the template prototypes with it
  Time::Reset();
  Random::Seed(seed);
  // Cleared before the assignment below destroys the old world, so PhysicsSystem never points to a
  // dead one.
  PhysicsSystem::Install(nullptr);
  _physics = std::make_unique<physics::PhysicsWorld>();
  PhysicsSystem::Install(_physics.get());
  // A record kept in a named file is left as it is, contents included.
  if (_def.playerRecord.empty()) KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
  GameServices::Reset();
}
