#pragma once
// On the player of a battle scene: starts the player at one of the scene's start points.
#include <string>
#include <vector>

#include "engine/core/Reflection.h"

class RandomPlayerPosition : public engine::Component {
  VELMAR_COMPONENT(RandomPlayerPosition)
 public:
  std::vector<engine::Ref<engine::GameObject>> _playerTargetPositonList;
  std::string _playerPositionTag = "PlayerPosition";
  static void DeclareFields(engine::Fields<RandomPlayerPosition>& f);
  void RandomPositon();
  void Start() override;
};
