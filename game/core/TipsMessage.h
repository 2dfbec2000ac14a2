#pragma once
// One loading-screen tip in the five languages of the game.
#include <string>

#include "game/core/GameLanguage.h"

class TipsMessage {
public:
  std::string chinese_Des;      // Simplified Chinese
  std::string chinese_Des_Tra;  // Traditional Chinese
  std::string english_Des;
  std::string japanese_Des;
  std::string portuguese_Des;

  // The text of that language; English for a value outside the enum.
  const std::string& GetDes(GameLanguage language) const { return DescriptionIn(*this, language); }

  bool operator==(const TipsMessage&) const = default;
};
