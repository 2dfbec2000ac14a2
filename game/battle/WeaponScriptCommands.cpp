/*
 * Gives automation scripts commands to check and change the player's weapons in a running mission.
 * The commands on the weapon in hand go through WeaponHandleControl, while the two walking
 * commands search the active scene for the nearest target and move the player there. Each handler
 * answers with Ok or with a failure text that says what was missing or found instead.
 */
#include "game/battle/WeaponScriptCommands.h"

#include <limits>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "game/battle/C4Explosion_Competitive.h"
#include "game/battle/PickUpWeaponItem.h"
#include "game/battle/WeaponHandleControl.h"
#include "platform/fps/FPController.h"

using engine::ScriptDriver;

namespace {
using Step = ScriptDriver::Step;

// Shared by the commands that need the weapon control, so a script run outside a mission stops
// with a reason.
Step NoControl() { return Step::Failed("no mission weapon control (WeaponHandleControl) is running"); }

// The active T nearest `at` that `usable` accepts, or nullptr.
template <class T, class Usable> T* Nearest(glm::vec3 at, Usable usable) {
  // The search starts from the largest float, so the first usable candidate is accepted. The
  // comparison is strict, so ties keep the earlier one: of distances 5, 3 and 3 the first 3 wins.
  // With no usable candidate the result stays null.
  T* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  std::vector<T*> found;
  for (const auto& r : engine::World::Get().activeScene().roots()) {
    if (!r->activeSelf()) continue;
    found.clear();
    r->GetComponentsInChildren(found, false);
    for (T* c : found)
      if (const float d = glm::distance(c->transform()->position(), at); usable(*c) && d < bestDistance)
        bestDistance = d, best = c;
  }
  return best;
}

// Walks the player to the nearest T, as a tester would; `place` says where to stand.
template <class T, class Usable, class Place>
Step WalkTo(const char* command, const char* none, Usable usable, Place place) {
  auto* player = platform::fps::FPController::Local();
  if (!player) return Step::Failed(std::string(command) + ": no player");
  T* target = Nearest<T>(player->transform()->position(), usable);
  if (!target) return Step::Failed(std::string(command) + ": " + none);
  // The player is set down at once, without a path in between. Ok means only that the move was
  // made, not that a weapon was picked up or a defusal began.
  player->Teleport(place(*target));
  return Step::Ok();
}

// Being active is enough for a pick-up to qualify. One at height 1.7 puts the player at height
// 1.0.
Step TakePickUp() {
  return WalkTo<PickUpWeaponItem>(
      "take-pickup", "no dropped weapon lies in the mission", [](const PickUpWeaponItem&) { return true; },
      // Feet on the ground under the pick-up, which floats at waist height.
      [](const PickUpWeaponItem& p) { return p.transform()->position() - glm::vec3(0, 0.7f, 0); });
}

// Into the defuse area of the nearest standing bomb.
Step GoToBomb() {
  // A bomb that has gone off can still be found in the scene, so it is ruled out by its flag.
  return WalkTo<C4Explosion_Competitive>(
      "go-to-bomb", "no bomb stands in the mission", [](const C4Explosion_Competitive& b) { return !b._isExplosed; },
      [](const C4Explosion_Competitive& b) { return b.transform()->position(); });
}
}  // namespace

// The two numbers in each registration are the least and most arguments accepted, which is why the
// handlers read a[0] and a[1] without checking the size.
void RegisterWeaponScriptCommands() {
  ScriptDriver::Get().RegisterCommand("go-to-bomb", 0, 0, "go-to-bomb",
                                      [](const ScriptDriver::Args&) { return GoToBomb(); });
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("expect-weapon", 1, 1, "expect-weapon NAME", [](const ScriptDriver::Args& a) {
    WeaponHandleControl* c = WeaponHandleControl::Instance;
    if (!c) return NoControl();
    const std::string& now = c->GetCurrentWeaponName();
    // The match is exact. A dead player's weapon name is empty, so a living weapon's name fails
    // here.
    if (now != a[0]) return Step::Failed(fmt::format("expected '{}' in hand, found '{}'", a[0], now));
    return Step::Ok();
  });
  d.RegisterCommand("expect-ammo", 2, 2, "expect-ammo LOADED SPARE", [](const ScriptDriver::Args& a) {
    WeaponHandleControl* c = WeaponHandleControl::Instance;
    if (!c) return NoControl();
    // The counts are compared as text, so arguments must be plain numbers: 30 loaded and 90 spare
    // match "30" and "90", but not "030".
    const std::string found = fmt::format("{} {}", c->GetWeaponItemAmmoCount(), c->GetCurrentWeaponItemAmmoClipCount());
    if (found != a[0] + " " + a[1])
      return Step::Failed(fmt::format("expected {} loaded and {} spare rounds of '{}', found {}", a[0], a[1],
                                      c->GetCurrentWeaponName(), found));
    return Step::Ok();
  });
  d.RegisterCommand("select-weapon", 1, 1, "select-weapon NAME", [](const ScriptDriver::Args& a) {
    WeaponHandleControl* c = WeaponHandleControl::Instance;
    if (!c) return NoControl();
    // The refusal also covers a dead player, since SetWeaponByName returns false then.
    if (!c->SetWeaponByName(a[0])) return Step::Failed("select-weapon: the player cannot take up '" + a[0] + "'");
    return Step::Ok();
  });
  d.RegisterCommand("take-pickup", 0, 0, "take-pickup", [](const ScriptDriver::Args&) { return TakePickUp(); });
}
