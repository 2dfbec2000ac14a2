#pragma once
// Automation commands about the player's weapons:
//   expect-weapon NAME          the weapon in hand
//   expect-ammo LOADED SPARE    rounds in the magazine and spare rounds of the weapon in hand
//   select-weapon NAME          takes a carried weapon in hand (fails when refused)
//   take-pickup                 walks the player onto the nearest dropped weapon
//   go-to-bomb                  walks the player into the defuse area of the nearest bomb
void RegisterWeaponScriptCommands();
