/*
 * Awake collects the tagged points and the bomb template, and OnEnable uses them to decide whether
 * planting starts at all. From there ScheduleNext keeps itself going: a delayed call plants one
 * bomb and then books the next. GameEnd or disabling cancels the pending call, which breaks the
 * chain.
 */
#include "game/battle/C4Manage.h"

#include <limits>

#include <glm/geometric.hpp>

#include "engine/core/Random.h"
#include "game/battle/BlastRules.h"
#include "game/battle/GameManager.h"
#include "game/battle/WeaponHandleControl.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"
#include "platform/fps/WeaponHandler.h"

using namespace engine;

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
}  // namespace

void C4Manage::DeclareFields(Fields<C4Manage>& f) {
  f("maxWaitTime", &C4Manage::maxWaitTime)("minWaitTime", &C4Manage::minWaitTime)("c4PointTag", &C4Manage::c4PointTag)(
      "minMapLevel", &C4Manage::minMapLevel);
}

void C4Manage::Awake() {
  std::vector<GameObject*> found;
  GameObject::FindGameObjectsWithTag(c4PointTag, found);
  _listParent.clear();
  for (GameObject* g : found) _listParent.emplace_back(g);
  _c4ExplosionPrefab = ResourceManager::GetInstance().GetC4Explosion();
}

void C4Manage::OnEnable() {
  if (!_listening) {
    _listening = true;
    Bus().AddEventListener(EventStringEnum::OnGameStateChanged, this, &C4Manage::OnGameStateChanged);
  }
  // Decided once per enable, and the level must be above minMapLevel: with the default 120, level
  // 120 plants nothing and level 121 does.
  if (_listParent.empty() || GameConst::GetInstance().currentMapLevel <= minMapLevel || !_c4ExplosionPrefab) return;
  _looping = true;
  ScheduleNext();
}

void C4Manage::OnDisable() {
  CancelInvoke("PlantC4");
  _looping = false;
  if (!_listening) return;
  _listening = false;
  Bus().RemoveEventListener(EventStringEnum::OnGameStateChanged, this, &C4Manage::OnGameStateChanged);
}

void C4Manage::OnGameStateChanged(GameState state) {
  if (state != GameState::GameEnd) return;
  CancelInvoke("PlantC4");
  _looping = false;
}

void C4Manage::ScheduleNext() {
  // The wait is drawn anew for each bomb. The callback books its successor last, so returning
  // early at the mission's end stops the chain.
  Invoke("PlantC4", Random::Range(minWaitTime, maxWaitTime), [this] {
    if (GameManager::Instance && GameManager::Instance->GetCurrentGameState() == GameState::GameEnd) {
      _looping = false;
      return;
    }
    // Without a point no bomb is planted this time, but the loop goes on and tries again after the
    // next wait.
    if (GameObject* point = GetMinDistanceC4Parent()) {
      GameObject* bomb = Instantiate(*_c4ExplosionPrefab, point->transform());
      bomb->transform()->SetLocalPosition(glm::vec3(0.0f));
      bomb->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
      bomb->transform()->SetLocalScale(glm::vec3(1.0f));
    }
    ScheduleNext();
  });
}

GameObject* C4Manage::GetMinDistanceC4Parent() {
  WeaponHandleControl* control = WeaponHandleControl::Instance;
  platform::fps::WeaponHandler* hands = control ? control->VpWeaponHandle() : nullptr;
  if (!hands) return nullptr;
  const glm::vec3 player = BlastRules::RootOf(hands->gameObject())->transform()->position();
  GameObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (const auto& ref : _listParent)
    if (GameObject* g = ref.Get()) {
      const float d = glm::distance(g->transform()->position(), player);
      // The strict comparison keeps the earlier of two equal points: with distances 12, 8 and 8
      // the second is returned. Points that no longer exist are skipped, and if none is left the
      // result is null.
      if (d < bestDistance) bestDistance = d, best = g;
    }
  return best;
}
