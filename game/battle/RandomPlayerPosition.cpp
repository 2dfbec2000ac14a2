#include "game/battle/RandomPlayerPosition.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "platform/fps/FPController.h"

using namespace engine;

void RandomPlayerPosition::DeclareFields(Fields<RandomPlayerPosition>& f) {
  f("_playerPositionTag", &RandomPlayerPosition::_playerPositionTag);
}

void RandomPlayerPosition::Start() {
  std::vector<GameObject*> found;
  GameObject::FindGameObjectsWithTag(_playerPositionTag, found);
  _playerTargetPositonList.clear();
  for (GameObject* g : found) _playerTargetPositonList.emplace_back(g);
  RandomPositon();
}

void RandomPlayerPosition::RandomPositon() {
  if (_playerTargetPositonList.empty()) {
    Log::Error("Player Random Position List is Null");
    return;
  }
  int pick = Random::Range(0, static_cast<int>(_playerTargetPositonList.size()));
  GameObject* target = _playerTargetPositonList[pick].Get();
  if (!target) return;
  Transform* t = target->transform();
  // The controller keeps its own pose; move it through the controller when there is one.
  if (auto* fp = GetComponent<platform::fps::FPController>()) {
    fp->Teleport(t->position());
    transform()->SetEulerAngles(t->eulerAngles());
    fp->Look(0.0f, 0.0f);
  } else {
    transform()->SetPosition(t->position());
    transform()->SetEulerAngles(t->eulerAngles());
  }
}
