#pragma once
// The shop description of one weapon in the five languages of the game.
#include <string>

#include "game/core/LocalizedText.h"

class WeaponMessage : public LocalizedText {
 public:
  std::string weaponName;  // the weapon's display name, as the catalogue spells it

  bool operator==(const WeaponMessage&) const = default;
};
