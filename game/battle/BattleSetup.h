#pragma once
// Start-up hooks of the battle: component registration, the command line and the automation
// commands that let scripts start and watch a mission.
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

// Reads "--level N" (1..40) and "--mode Normal|Defuse" into the match selection; with
// "--scene" it also names the battle scene. Returns false, with a message on stderr, for a bad
// value.
bool ApplyBattleCommandLine(const engine::AppOptions& options);
