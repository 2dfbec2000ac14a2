/*
 * Fills the player's inventory once at the start, or does nothing if there is none.
 */
#include "game/battle/StarterLoadout.h"

#include <algorithm>

void StarterLoadout::DeclareFields(engine::Fields<StarterLoadout>& f) {
  f("items", &StarterLoadout::items)("units", &StarterLoadout::units)("unitCounts", &StarterLoadout::unitCounts);
}

void StarterLoadout::Start() {
  auto* inv = gameObject()->GetComponentInChildren<platform::fps::Inventory>(true);
  if (!inv) return;
  // Rounds go in before the items; a unit without a matching count is left out.
  for (std::size_t i = 0; i < units.size() && i < unitCounts.size(); ++i)
    if (units[i]) inv->AddUnits(units[i], unitCounts[i]);
  for (const auto& item : items)
    if (item) inv->AddItem(item, 1);
}
