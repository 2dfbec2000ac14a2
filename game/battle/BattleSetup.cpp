/*
 * Registers the battle's components with the engine and gives automation scripts and the command
 * line their ways into a mission. Both ways parse a level and a mode and hand them to MatchState's
 * Begin, which may refuse with a reason; the script command then loads the scene itself, while the
 * command-line path only prepares the match. The expect commands read the running match through
 * GameManager::Instance, and engage-enemy moves the player and fires through scripted input.
 * RegisterBattleComponents installs all of these commands.
 */
#include "game/battle/BattleSetup.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Application.h"
#include "engine/core/Reflection.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/core/Parse.h"
#include "engine/core/Time.h"
#include "platform/fps/FPController.h"
#include "platform/fps/FpsInput.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/BombHealth.h"
#include "game/battle/C4Explosion_Competitive.h"
#include "game/battle/C4Manage.h"
#include "game/battle/GameManager.h"
#include "game/battle/RandomPlayerPosition.h"
#include "game/battle/Squad.h"
#include "game/battle/GrenadeNumDeal.h"
#include "game/battle/GamePlane.h"
#include "game/battle/WeaponZoom.h"
#include "game/battle/KillRewardItem.h"
#include "game/battle/CrossHairHp.h"
#include "game/battle/ButtonIntoLookPad.h"
#include "game/battle/InputController.h"
#include "game/battle/LookController.h"
#include "game/battle/WeaponChooseInGame.h"
#include "game/battle/PickUpWeaponItem.h"
#include "game/battle/WeaponHandleControl.h"
#include "game/battle/WeaponScriptCommands.h"
#include "game/battle/WeaponZoomSelected.h"
#include "game/battle/ZoomReload.h"
#include "game/core/GameConst.h"
#include "game/core/GameUtility.h"
#include "game/battle/PlayerBulletScript.h"
#include "platform/ai/AIAgent.h"
#include "platform/ragdoll/Ragdoll.h"

using engine::ScriptDriver;

namespace {

// The handlers capture nothing and look up the match when they run, so they can be registered
// before any match exists.
void RegisterCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("start-mission", 2, 3, "start-mission SCENE LEVEL [Normal|Defuse]",
                    [](const ScriptDriver::Args& a) {
                      // The checks of level, mode and scene all come before Begin, so a mistyped
                      // command leaves the chosen mission as it was.
                      auto level = MatchState::ParseLevel(a[1]);
                      if (!level) return ScriptDriver::Step::Failed("level must be 1..40, got '" + a[1] + "'");
                      // The third argument is optional and gives Normal when absent. The mode can
                      // only be empty after a failed parse, so the message below reads a[2] only
                      // when it was given.
                      auto mode = a.size() > 2 ? MatchState::ParseMode(a[2]) : GameType::Normal;
                      if (!mode) return ScriptDriver::Step::Failed("mode must be Normal or Defuse, got '" + a[2] + "'");
                      // IsBattleScene would also reject a missing scene; testing for that first
                      // gives the script the more exact message.
                      if (!engine::SceneManager::SceneExists(a[0]))
                        return ScriptDriver::Step::Failed("no scene '" + a[0] + "'");
                      if (!IsBattleScene(a[0]))
                        return ScriptDriver::Step::Failed("'" + a[0] + "' is not a battle scene");
                      // A value returned here is the reason for a refusal. The scene is loaded
                      // only once the match has accepted the choice.
                      if (auto refused = GameConst::GetInstance().match.Begin(a[0], *mode, *level))
                        return ScriptDriver::Step::Failed(*refused);
                      engine::SceneManager::LoadScene(a[0]);
                      // The new scene's controller exists from the next frame on.
                      return ScriptDriver::Step::WaitUntil([] { return GameManager::Instance != nullptr; });
                    });
  d.RegisterCommand("expect-state", 1, 1, "expect-state Gaming|GameEnd", [](const ScriptDriver::Args& a) {
    GameManager* gm = GameManager::Instance;
    if (!gm) return ScriptDriver::Step::Failed("no match is running");
    const char* now = ToString(gm->GetCurrentGameState());
    // The comparison is on exact text, case included, so the argument must be spelled as ToString
    // spells the state.
    if (a[0] != now) return ScriptDriver::Step::Failed(fmt::format("expected state {}, found {}", a[0], now));
    return ScriptDriver::Step::Ok();
  });
  d.RegisterCommand("expect-result", 1, 1, "expect-result Win|Fail", [](const ScriptDriver::Args& a) {
    GameManager* gm = GameManager::Instance;
    if (!gm) return ScriptDriver::Step::Failed("no match is running");
    // A result is compared only after the match has ended. Before that the step fails and names
    // the current state, rather than reporting a result that is not settled yet.
    if (gm->GetCurrentGameState() != GameState::GameEnd)
      return ScriptDriver::Step::Failed(
          fmt::format("expected result {}, but the match is still {}", a[0], ToString(gm->GetCurrentGameState())));
    const char* now = ToString(gm->GetGameResult());
    if (a[0] != now) return ScriptDriver::Step::Failed(fmt::format("expected result {}, found {}", a[0], now));
    return ScriptDriver::Step::Ok();
  });
  d.RegisterCommand("expect-kills", 1, 1, "expect-kills N", [](const ScriptDriver::Args& a) {
    GameManager* gm = GameManager::Instance;
    if (!gm) return ScriptDriver::Step::Failed("no match is running");
    // The argument is compared as text and never parsed: "3" matches three kills, "03" does not.
    if (std::to_string(gm->KillEnemyNum()) != a[0])
      return ScriptDriver::Step::Failed(fmt::format("expected {} kills, found {}", a[0], gm->KillEnemyNum()));
    return ScriptDriver::Step::Ok();
  });
}

}  // namespace

namespace {
using engine::Collider;
using engine::GameObject;
using engine::Physics;
using engine::RaycastHit;
using engine::Transform;
namespace physics = engine::physics;

// Puts the player where it can see the first living enemy and aims at its chest: scenario
// scripts play missions with it, as a tester would walk up to a target. Spots are tried on
// circles around the enemy; a spot needs room for the player and a clear shot.
ScriptDriver::Step EngageEnemy() {
  std::vector<GameObject*> enemies;
  GameObject::FindGameObjectsWithTag("Enemy", enemies);
  AIPlayer* target = nullptr;
  // Takes the first living enemy in the order of the tag search, not the nearest one.
  for (GameObject* g : enemies)
    if (auto* ai = g->GetComponent<AIPlayer>(); ai && !ai->IsAIDead()) {
      target = ai;
      break;
    }
  if (!target) return ScriptDriver::Step::Failed("engage-enemy: no living enemy");
  auto* player = platform::fps::FPController::Local();
  if (!player) return ScriptDriver::Step::Failed("engage-enemy: no player");
  glm::vec3 feet = target->transform()->position();
  // The enemy's position is taken as its feet, so the candidate spots below lie at foot height and
  // the aim point 1.3 m above it.
  glm::vec3 chest = feet + glm::vec3(0, 1.3f, 0);
  // Prefers 7 m, then 11 m, then 4.5 m. Each circle has 24 spots 15 degrees apart, so at most 72
  // are tried; step 6 at 7 m, for example, is 90 degrees and lies at feet + (7, 0, 0).
  for (float distance : {7.0f, 11.0f, 4.5f})
    for (int step = 0; step < 24; ++step) {
      float a = glm::radians(15.0f * step);
      glm::vec3 spot = feet + distance * glm::vec3(std::sin(a), 0, std::cos(a));
      std::vector<Collider*> inTheWay;
      // The sphere spans heights 0.5 to 1.4 m above the spot, so level ground does not count as an
      // obstacle. Triggers do not take up room and are ignored.
      Physics::OverlapSphere(spot + glm::vec3(0, 0.95f, 0), 0.45f, inTheWay);
      if (std::any_of(inTheWay.begin(), inTheWay.end(), [](Collider* c) { return !c->isTrigger; })) continue;
      RaycastHit ground;
      // Starting 0.5 m up and reaching 2 m down, the ray accepts ground from 0.5 m above to 1.5 m
      // below the enemy's feet. A spot over a deeper drop is skipped.
      if (!Physics::Raycast(spot + glm::vec3(0, 0.5f, 0), {0, -1, 0}, ground, 2.0f)) continue;
      glm::vec3 eye = spot + glm::vec3(0, player->eyeHeight, 0);
      RaycastHit hit;
      // Cast with the player's shot mask, so that the line is judged on the layers that matter for
      // shooting.
      if (!Physics::Raycast(eye, chest - eye, hit, 60.0f, physics::layers::kPlayerShotMask)) continue;
      bool onTarget = false;
      // The ray usually meets a collider somewhere below the enemy's own object, so the parents
      // are climbed to see whether the hit belongs to the target.
      for (Transform* t = hit.transform(); t; t = t->parent())
        if (t == target->transform()) onTarget = true;
      if (!onTarget) continue;
      // The player lands on the ground that was found, not on the spot at the enemy's foot height.
      // Aiming comes after the move because the direction to the chest depends on where the player
      // stands.
      player->Teleport(ground.point);
      player->AimAt(chest);
      return ScriptDriver::Step::Ok();
    }
  return ScriptDriver::Step::Failed("engage-enemy: no spot with a clear shot at '" + target->name() + "'");
}

void RegisterEngageCommand() {
  // With SECONDS: keeps engaging whichever enemy lives and firing, as a tester clears an area,
  // until none is left or the time is up (enemies move and take cover now).
  ScriptDriver::Get().RegisterCommand("engage-enemy", 0, 1, "engage-enemy [SECONDS]", [](const ScriptDriver::Args& a) {
    // Without an argument the command places and aims the player once and does not fire.
    if (a.empty()) return EngageEnemy();
    double seconds = 0;
    // Zero is accepted: the player is still placed once, and the wait then ends at its first
    // check.
    if (!engine::ParseDouble(a[0], seconds) || seconds < 0)
      return ScriptDriver::Step::Failed("engage-enemy needs seconds, not '" + a[0] + "'");
    ScriptDriver::Step first = EngageEnemy();
    // Only the first attempt can fail the step, for want of an enemy, a player or a clear spot.
    if (first.kind == ScriptDriver::Step::Fail) return first;
    double until = engine::Time::time + seconds, nextAim = engine::Time::time + 0.3;
    // The times are captured by value because the handler has returned by the time this runs
    // again; mutable lets nextAim advance from one check to the next.
    return ScriptDriver::Step::WaitUntil([until, nextAim]() mutable {
      std::vector<GameObject*> enemies;
      GameObject::FindGameObjectsWithTag("Enemy", enemies);
      // The enemies are searched anew on each check, so late arrivals count too. One that is dead
      // or inactive does not keep the step going.
      bool anyAlive = std::any_of(enemies.begin(), enemies.end(), [](GameObject* g) {
        auto* ai = g->GetComponent<AIPlayer>();
        return ai && !ai->IsAIDead() && g->activeInHierarchy();
      });
      // Running out of time also ends the step as done, not as failed. A script that needs a
      // certain number of kills has to check it afterwards with expect-kills.
      if (!anyAlive || engine::Time::time >= until) return true;
      if (engine::Time::time >= nextAim) {
        // The result is ignored on purpose: an enemy without a clear spot now may have one at the
        // next try, 0.3 s later.
        EngageEnemy();
        nextAim = engine::Time::time + 0.3;
      }
      // The hold is short and renewed on each check, so nothing has to release the button when the
      // wait ends.
      platform::fps::FpsInput::Scripted().Hold("Attack", 0.05);
      return false;
    });
  });
}
}  // namespace

// A new battle component needs its own line here, except for squad, ragdoll and AI types, which
// come in through their modules' own functions.
void RegisterBattleComponents() {
  platform::ragdoll::RegisterComponents();
  platform::ai::RegisterComponents();
  auto& r = engine::ComponentRegistry::Get();
  r.Register<GameManager>();
  r.Register<AIPlayer>();
  r.Register<RandomPlayerPosition>();
  r.Register<WeaponHandleControl>();
  r.Register<ZoomReload>();
  r.Register<GrenadeNumDeal>();
  r.Register<BlastFlash>();
  r.Register<PickUpWeaponItem>();
  r.Register<PickUpSpin>();
  r.Register<WeaponZoomSelected>();
  r.Register<GamePlane>();
  r.Register<WeaponZoomBtn>();
  r.Register<WeaponZoom>();
  r.Register<KillRewardItem>();
  r.Register<CrossHairHp>();
  r.Register<ButtonIntoLookPad>();
  r.Register<InputController>();
  r.Register<LookController>();
  r.Register<WeaponChooseInGame>();
  r.Register<WeaponChooseItemInGame>();
  r.Register<BombHealth>();
  r.Register<BombExplosion>();
  r.Register<C4Explosion_Competitive>();
  r.Register<C4Explosion_DefuseTrigger>();
  r.Register<C4Explosion>();
  r.Register<C4Manage>();
  r.Register<PlayerBulletScript>();
  r.Register<HowitzerBulletScript>();
  r.Register<ShootEffectScript>();
  r.Register<HitBurst>();
  r.Register<RPGBulletDeal>();
  r.Register<KnifeScript>();
  RegisterSquadComponents();
  RegisterCommands();
  RegisterEngageCommand();
  RegisterWeaponScriptCommands();
}

// Searches the scene's asset from each root without switching to the scene. A scene that does not
// exist or whose asset does not load counts as no battle scene.
bool IsBattleScene(const std::string& scene) {
  if (!engine::SceneManager::SceneExists(scene)) return false;
  auto asset = engine::Resources::Load<engine::SceneAsset>("Scenes/" + scene);
  if (!asset) return false;
  for (engine::GameObject* root : asset->roots)
    if (root->GetComponentInChildren<GameManager>(true)) return true;
  return false;
}
// The range 1 to 40 is repeated in the messages of start-mission and ApplyBattleCommandLine;
// change them together with what MatchState::ParseLevel accepts.
const engine::CommandLineOption kLevelOption{
    {.name = "level",
     .placeholder = "N",
     .help = "with a battle scene (--scene Scene1 ... Scene4): start the mission of level N",
     .value = engine::OptionValue::WholeNumber,
     .min = 1,
     .max = 40}};
// These spellings have to be ones that MatchState::ParseMode accepts.
const engine::CommandLineOption kModeOption{{.name = "mode",
                                             .placeholder = "MODE",
                                             .help = "with a battle scene: play the mission in mode Normal or Defuse",
                                             .value = engine::OptionValue::OneOf,
                                             .choices = {"Normal", "Defuse"}}};

// False means that a reason has been printed. True also covers a start without a battle scene and
// without mission options, where no match is begun.
bool ApplyBattleCommandLine(const engine::AppOptions& options) {
  const std::string* levelText = options.Extra("level");
  const std::string* modeText = options.Extra("mode");
  // An unknown scene is the start-up's to report.
  if (!options.scene.empty() && !engine::SceneManager::SceneExists(options.scene)) return true;
  const bool battle = !options.scene.empty() && IsBattleScene(options.scene);
  if (!battle) {
    if (!levelText && !modeText) return true;
    std::fprintf(
        stderr,
        "velmar-strike: --level and --mode choose a mission: they need a battle scene (--scene Scene1), not '%s'\n",
        options.scene.empty() ? "Start" : options.scene.c_str());
    return false;
  }
  MatchState& match = GameConst::GetInstance().match;
  // Start from the current choice and let each option replace its own part: --level 7 alone keeps
  // the current mode.
  std::optional<int> level = match.Level();
  std::optional<GameType> mode = match.Mode();
  // The condition stores the parsed level and tests it in one go; without the option the current
  // level stays untouched.
  if (levelText && !(level = MatchState::ParseLevel(*levelText))) {
    std::fprintf(stderr, "velmar-strike: --level must be a whole number from 1 to 40, got '%s'\n", levelText->c_str());
    return false;
  }
  if (modeText && !(mode = MatchState::ParseMode(*modeText))) {
    std::fprintf(stderr, "velmar-strike: --mode must be Normal or Defuse, got '%s'\n", modeText->c_str());
    return false;
  }
  // Begin is reached only when every given option has parsed, so a bad value never changes the
  // match.
  if (auto refused = match.Begin(options.scene, *mode, *level)) {
    std::fprintf(stderr, "velmar-strike: %s\n", refused->c_str());
    return false;
  }
  return true;
}
