/*
 * Hooks the first-person package into the engine: its components go to the component registry, the
 * item and unit types get JSON loaders, and the script driver learns its commands. Both loaders
 * share one template, which fills an asset from the file or throws. The commands look up the local
 * player or the scripted input source only when they run, so a player need not exist at
 * registration. They steer through the player's own view methods and the named buttons.
 */
#include "platform/fps/Fps.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Parse.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/Explosion.h"
#include "platform/fps/FPController.h"
#include "platform/fps/FpsInput.h"
#include "platform/fps/Inventory.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/fps/Weapon.h"
#include "platform/fps/WeaponHandler.h"

namespace platform::fps {
namespace {

// Builds either asset type from its JSON. A missing maxCount keeps the default of T, 1 for an item
// and 999 for a unit, and a JSON value of the wrong type is rethrown as an AssetError that names
// the file.
template <class T> std::shared_ptr<engine::Asset> LoadType(const engine::ResourceFile& file, bool withIcon) {
  nlohmann::json j = engine::ParseJsonResource(engine::ReadResourceFile(file), file.file.string());
  auto t = std::make_shared<T>();
  try {
    t->displayName = j.value("displayName", std::string{});
    if (auto it = j.find("maxCount"); it != j.end()) {
      // value() would cast a float such as 1e300 to int, which is undefined.
      engine::LoadContext ctx{file.file.string(), "/maxCount"};
      engine::detail::ReadScalar(t->maxCount, *it, ctx);
    }
    // The requires test drops this branch at compile time for a type without an icon member, so
    // UnitType can share the template.
    if constexpr (requires { t->icon; })
      if (withIcon) t->icon = j.value("icon", std::string{});
  } catch (const nlohmann::json::exception& e) {
    throw engine::AssetError(file.file.string(), "", e.what());
  }
  // A missing displayName was read as an empty string, so absent and empty names are both refused
  // here.
  if (t->displayName.empty())
    throw engine::AssetError(file.file.string(), "/displayName", "a type needs a display name");
  return t;
}

using Step = engine::ScriptDriver::Step;
using Args = engine::ScriptDriver::Args;

void RegisterAutomation() {
  auto& d = engine::ScriptDriver::Get();
  d.RegisterCommand("aim-at", 1, 1, "aim-at PATH", [](const Args& a) {
    FPController* player = FPController::Local();
    if (!player) return Step::Failed("aim-at: no first-person player is active");
    engine::GameObject* target = engine::ScriptDriver::FindAny(a[0]);
    if (!target) return Step::Failed("aim-at: no object '" + a[0] + "'");
    // The position is only the fallback: a character controller adds its centre as a plain world
    // offset, while a collider's centre goes through the transform and so follows rotation and
    // scale.
    glm::vec3 point = target->transform()->position();
    // Aim at the middle of a body rather than its feet.
    if (auto* cc = target->GetComponent<engine::CharacterController>())
      point += cc->center;
    else if (auto* col = target->GetComponent<engine::Collider>())
      point = target->transform()->TransformPoint(col->center);
    player->AimAt(point);
    return Step::Ok();
  });
  d.RegisterCommand("hold", 2, 2, "hold BUTTON SECONDS", [](const Args& a) {
    double seconds = 0;
    if (!engine::ParseDouble(a[1], seconds) || seconds < 0)
      return Step::Failed("hold needs seconds, not '" + a[1] + "'");
    FpsInput::Scripted().Hold(a[0], seconds);
    // The wait condition is polled after this handler has returned, so it keeps its own copy of
    // the name.
    std::string name = a[0];
    return Step::WaitUntil([name] { return !FpsInput::Scripted().IsHolding(name); });
  });
  d.RegisterCommand("look", 2, 2, "look DX DY", [](const Args& a) {
    double dx = 0, dy = 0;
    if (!engine::ParseDouble(a[0], dx) || !engine::ParseDouble(a[1], dy))
      return Step::Failed("look needs two numbers of degrees, not '" + a[0] + " " + a[1] + "'");
    FPController* player = FPController::Local();
    if (!player) return Step::Failed("look: no first-person player is active");
    player->Look(float(dx), float(dy));
    return Step::Ok();
  });
}

}  // namespace

// Declared here because no header does; the signature and namespace must match the definition.
void RegisterNavAutomation();  // NavAutomation.cpp

void RegisterComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& r = engine::ComponentRegistry::Get();
  r.Register<FPController>();
  r.Register<PlayerEventHub>();
  r.Register<Inventory>();
  r.Register<Weapon>();
  r.Register<WeaponHandler>();
  r.Register<DamageReceiver>();
  r.Register<Explosion>();
  r.Register<ThrownFuse>();
  engine::Resources::RegisterLoader<ItemType>(
      {"item.json"}, [](const engine::ResourceFile& f) { return LoadType<ItemType>(f, true); });
  engine::Resources::RegisterLoader<UnitType>(
      {"unit.json"}, [](const engine::ResourceFile& f) { return LoadType<UnitType>(f, false); });
  RegisterAutomation();
  RegisterNavAutomation();
}

}  // namespace platform::fps
