#pragma once
// Start-up hooks of the battle: component registration, the command line and the automation
// commands that let scripts start and watch a mission.
#include <string>

namespace engine {
struct AppOptions;
}

// Registers every battle, weapon-effect, enemy-AI and ragdoll component, and the automation
// commands:
//   start-mission SCENE LEVEL [Normal|Defuse]  choose the mission and load its scene
//   expect-state Gaming|GameEnd                wait up to 5 s of game time for the match state
//   expect-result Win|Fail                     wait up to 5 s of game time for the result
//   expect-kills N                             the kill count now
void RegisterBattleComponents();

// A scene that holds a match controller (GameManager).
bool IsBattleScene(const std::string& scene);

// A battle scene named by "--scene" begins its match (MatchState::Begin) with "--level N"
// (1..40) and "--mode Normal|Defuse", or the current choice where they are absent. Returns
// false, with a one-line reason on stderr, for a bad value or for --level/--mode without a
// battle scene.
bool ApplyBattleCommandLine(const engine::AppOptions& options);
