#pragma once
// On the player: hands over the weapons and spare rounds it lists when the mission starts. A
// plain kit for scenes run before the catalogue arms the player from the player record.
#include <memory>
#include <vector>

#include "engine/core/Reflection.h"
#include "platform/fps/Inventory.h"

class StarterLoadout : public engine::Component {
  VELMAR_COMPONENT(StarterLoadout)
 public:
  std::vector<std::shared_ptr<platform::fps::ItemType>> items;  // in this order; the first is in hand
  std::vector<std::shared_ptr<platform::fps::UnitType>> units;
  std::vector<int> unitCounts;                                  // per entry of units
  static void DeclareFields(engine::Fields<StarterLoadout>& f);
  void Start() override;
};
