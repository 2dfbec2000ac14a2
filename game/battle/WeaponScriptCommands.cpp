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

Step NoControl() { return Step::Failed("no mission weapon control (WeaponHandleControl) is running"); }

Step TakePickUp() {
  auto* player = platform::fps::FPController::Local();
  if (!player) return Step::Failed("take-pickup: no player");
  PickUpWeaponItem* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  const glm::vec3 at = player->transform()->position();
  for (const auto& r : engine::World::Get().activeScene().roots()) {
    if (!r->activeSelf()) continue;
    std::vector<PickUpWeaponItem*> found;
    r->GetComponentsInChildren(found, false);
    for (PickUpWeaponItem* p : found) {
      float d = glm::distance(p->transform()->position(), at);
      if (d < bestDistance) bestDistance = d, best = p;
    }
  }
  if (!best) return Step::Failed("take-pickup: no dropped weapon lies in the mission");
  // Feet on the ground under the pick-up, which floats at waist height.
  player->Teleport(best->transform()->position() - glm::vec3(0, 0.7f, 0));
  return Step::Ok();
}
// Puts the player on the nearest standing defuse-mode bomb, inside its defuse area.
Step GoToBomb() {
  auto* player = platform::fps::FPController::Local();
  if (!player) return Step::Failed("go-to-bomb: no player");
  C4Explosion_Competitive* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  const glm::vec3 at = player->transform()->position();
  for (const auto& r : engine::World::Get().activeScene().roots()) {
    if (!r->activeSelf()) continue;
    std::vector<C4Explosion_Competitive*> found;
    r->GetComponentsInChildren(found, false);
    for (C4Explosion_Competitive* b : found) {
      if (b->_isExplosed) continue;
      float d = glm::distance(b->transform()->position(), at);
      if (d < bestDistance) bestDistance = d, best = b;
    }
  }
  if (!best) return Step::Failed("go-to-bomb: no bomb stands in the mission");
  player->Teleport(best->transform()->position());
  return Step::Ok();
}
}  // namespace

void RegisterWeaponScriptCommands() {
  ScriptDriver::Get().RegisterCommand("go-to-bomb", 0, 0, "go-to-bomb", [](const ScriptDriver::Args&) { return GoToBomb(); });
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("expect-weapon", 1, 1, "expect-weapon NAME", [](const ScriptDriver::Args& a) {
    WeaponHandleControl* c = WeaponHandleControl::Instance;
    if (!c) return NoControl();
    const std::string& now = c->GetCurrentWeaponName();
    if (now != a[0]) return Step::Failed(fmt::format("expected '{}' in hand, found '{}'", a[0], now));
    return Step::Ok();
  });
  d.RegisterCommand("expect-ammo", 2, 2, "expect-ammo LOADED SPARE", [](const ScriptDriver::Args& a) {
    WeaponHandleControl* c = WeaponHandleControl::Instance;
    if (!c) return NoControl();
    const std::string found = fmt::format("{} {}", c->GetWeaponItemAmmoCount(), c->GetCurrentWeaponItemAmmoClipCount());
    if (found != a[0] + " " + a[1])
      return Step::Failed(fmt::format("expected {} loaded and {} spare rounds of '{}', found {}", a[0], a[1],
                                      c->GetCurrentWeaponName(), found));
    return Step::Ok();
  });
  d.RegisterCommand("select-weapon", 1, 1, "select-weapon NAME", [](const ScriptDriver::Args& a) {
    WeaponHandleControl* c = WeaponHandleControl::Instance;
    if (!c) return NoControl();
    if (!c->SetWeaponByName(a[0])) return Step::Failed("select-weapon: the player cannot take up '" + a[0] + "'");
    return Step::Ok();
  });
  d.RegisterCommand("take-pickup", 0, 0, "take-pickup", [](const ScriptDriver::Args&) { return TakePickUp(); });
}
