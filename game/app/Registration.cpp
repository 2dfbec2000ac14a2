/*
 * Registers the asset loaders, component types and script commands of engine and game in one pass.
 * AppServices runs it once per process, before it sets the resource root and installs scene
 * switching, so the names are known before a template or scene is loaded. Engine and platform
 * modules come first, then the game's own types.
 */
#include "game/ads/AdIronSourcesManager.h"
#include "game/core/LoadingOnces.h"
#include "game/app/Registration.h"
#include "game/app/OnlineScriptCommands.h"
#include "game/online/PlayFabScriptCommands.h"

#include "engine/audio/AudioScriptCommands.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/SceneRendering.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRegistration.h"
#include "engine/ui/UiScriptCommands.h"
#include "platform/fps/Fps.h"
#include "platform/pool/SpawnPool.h"
#include "platform/touch/Touch.h"
#include "platform/tween/TweenAnimation.h"
#include "platform/tween/UiTweens.h"
#include "game/core/AudioManager.h"
#include "game/core/AudioVolumeRunTimeManager.h"
#include "game/core/DelayDestroy.h"
#include "game/core/GameUtility.h"
#include "game/core/UIMainController.h"
#include "game/core/RecordScriptCommands.h"
#include "game/core/UIScriptCommands.h"
#include "game/core/UIWidgets.h"
#include "game/battle/BattleSetup.h"
#include "game/battle/Settlement.h"
#include "game/menus/QuickPlay.h"
#include "game/weapons/WeaponManager.h"

void RegisterAllComponents() {
  using engine::ComponentRegistry;
  // Start-up loads every template and scene to check them as soon as the services exist, so the
  // loaders must be in place by then.
  engine::Templates::RegisterLoaders();
  engine::AudioSource::Register();
  engine::RenderSystem::RegisterComponents();
  engine::PhysicsSystem::RegisterComponents();
  engine::RegisterUiAssetLoaders();
  engine::RegisterUiComponents();
  engine::RegisterUiScriptCommands();
  platform::tween::RegisterTweenComponents();
  platform::tween::RegisterUiTweens();
  platform::fps::RegisterComponents();
  platform::pool::RegisterComponents();
  platform::touch::RegisterComponents();
  // Game components without a registration function of their own are listed here. A new component
  // needs a line here or in one of the module functions, or templates and scenes cannot name it.
  auto& r = ComponentRegistry::Get();
  r.Register<GameUtility>();
  r.Register<AudioManager>();
  r.Register<AudioVolumeRunTimeManager>();
  r.Register<EnvironmentSoundEffect>();
  r.Register<DelayDestroy>();
  r.Register<DestroyObj>();
  r.Register<UIWindowPanel>();
  r.Register<GameUIRoot>();
  r.Register<UIMainController>();
  r.Register<UIGameController>();
  r.Register<Tips>();
  r.Register<UIAdaptation>();
  r.Register<DoScaleAnimation>();
  r.Register<ArrowColor>();
  r.Register<TextVerticalGradientTwoColor>();
  RegisterAdFront();
  RegisterBootComponents();
  // Script commands must be registered before a script is loaded; RunGame does that later, after
  // adding two commands of its own, screenshot and print-frame-stats.
  RegisterWindowScriptCommands();
  RegisterRecordScriptCommands();
  RegisterOnlineScriptCommands();
  RegisterPlayFabScriptCommands();
  engine::RegisterAudioScriptCommands();
  RegisterWeaponComponents();
  RegisterBattleComponents();
  RegisterSettlementComponents();
  RegisterMenuComponents();
}
