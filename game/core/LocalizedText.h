#pragma once
// One text in the five languages of the game, as the text assets spell its members.
#include <array>
#include <string>
#include <utility>

#include "game/core/GameLanguage.h"

struct LocalizedText {
  std::string chinese_Des;      // Simplified Chinese
  std::string chinese_Des_Tra;  // Traditional Chinese
  std::string english_Des;
  std::string japanese_Des;
  std::string portuguese_Des;

  // The text of that language; English for a value outside the enum.
  const std::string& GetDes(GameLanguage language) const {
    switch (language) {
      case GameLanguage::ChineseSimplified: return chinese_Des;
      case GameLanguage::ChineseTraditional: return chinese_Des_Tra;
      case GameLanguage::Japanese: return japanese_Des;
      case GameLanguage::Portuguese: return portuguese_Des;
      default: return english_Des;
    }
  }

  // The JSON member of each language, in the order the loader checks them.
  static constexpr std::array<std::pair<const char*, std::string LocalizedText::*>, 5> kMembers{{
      {"chinese_Des", &LocalizedText::chinese_Des},
      {"english_Des", &LocalizedText::english_Des},
      {"chinese_Des_Tra", &LocalizedText::chinese_Des_Tra},
      {"japanese_Des", &LocalizedText::japanese_Des},
      {"portuguese_Des", &LocalizedText::portuguese_Des},
  }};

  bool operator==(const LocalizedText&) const = default;
};
