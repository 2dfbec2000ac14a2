/*
 * Collects the tagged markers at start and moves its object to one of them at random. Only Start
 * fills the list, so later calls of RandomPositon choose from the same markers.
 */
#include "game/battle/RandomPlayerPosition.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include <glm/geometric.hpp>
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
  // Relies on the integer Range leaving out its upper bound: four markers give 0 to 3.
  int pick = Random::Range(0, static_cast<int>(_playerTargetPositonList.size()));
  GameObject* target = _playerTargetPositonList[pick].Get();
  // A marker destroyed since Start leaves the player in place.
  if (!target) return;
  Transform* t = target->transform();
  // The controller keeps its own pose; move it through the controller when there is one.
  if (auto* fp = GetComponent<platform::fps::FPController>()) {
    fp->Teleport(t->position());
    // The marker's turn is the player's facing: look level along its forward.
    glm::vec3 f = t->forward();
    f.y = 0.0f;
    // A marker facing straight up or down has no level direction to normalize, so +Z is used.
    if (glm::dot(f, f) < 1e-6f) f = glm::vec3(0, 0, 1);
    // Raising the target to eye height keeps the view level.
    fp->AimAt(t->position() + glm::vec3(0.0f, fp->eyeHeight, 0.0f) + glm::normalize(f) * 10.0f);
  } else {
    transform()->SetPosition(t->position());
    transform()->SetEulerAngles(t->eulerAngles());
  }
}
