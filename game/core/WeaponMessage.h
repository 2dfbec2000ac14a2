#pragma once
// The shop description of one weapon in the five languages of the game.
#include <string>

#include "game/core/GameLanguage.h"

class WeaponMessage {
public:
  std::string weaponName;       // the weapon's display name, as the catalogue spells it
  std::string chinese_Des;      // Simplified Chinese
  std::string chinese_Des_Tra;  // Traditional Chinese
  std::string english_Des;
  std::string japanese_Des;
  std::string portuguese_Des;

  // The text of that language; English for a value outside the enum.
  const std::string& GetDes(GameLanguage language) const { return DescriptionIn(*this, language); }

  bool operator==(const WeaponMessage&) const = default;
};
