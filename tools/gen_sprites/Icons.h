#pragma once
// The game's pictograms as shapes in a 0..100 box (y down), so every sprite that shows one
// (plain icon, HUD button, reward badge) draws the same outline.
#include "Painter.h"

namespace icons {
using paint::Sdf;

Sdf Coin();
Sdf CoinMark();  // the star struck into a coin
Sdf Grenade();
Sdf MedicalBag();
Sdf MedicalCross();
Sdf Knife();
Sdf Pistol();
Sdf Rifle();
Sdf MachineGun();
Sdf Sniper();
Sdf Launcher();
Sdf Lock();
Sdf Star();
Sdf Gear();
Sdf Speaker();
Sdf Music();
Sdf Close();
Sdf Back();
Sdf Play();
Sdf Shop();
Sdf Gift();
Sdf Wheel();
Sdf Leaderboard();
Sdf Profile();
Sdf Video();
Sdf Rate();
Sdf Power();
Sdf Reload();
Sdf Jump();
Sdf Bullet();
Sdf Reticle();
Sdf Skull();
Sdf Head();
Sdf Bomb();
Sdf Check();
Sdf Plus();

}  // namespace icons
