#pragma once
#include <cstdint>

// Language of the game's own texts.
enum class GameLanguage : std::int32_t {
  English = 1,
  ChineseSimplified = 2,
  ChineseTraditional = 3,
  Japanese = 4,
  Portuguese = 5,
};

// The process-wide current language: set once at start from the device, read by every screen
// that shows own texts. English until set.
class GameLanguageSetting {
public:
  static GameLanguage Current();
  static void Set(GameLanguage language);
};

// The member of a five-language record (TipsMessage, WeaponMessage) for `language`; English for
// a value outside the enum.
template <class Record> const auto& DescriptionIn(const Record& r, GameLanguage language) {
  switch (language) {
    case GameLanguage::ChineseSimplified: return r.chinese_Des;
    case GameLanguage::ChineseTraditional: return r.chinese_Des_Tra;
    case GameLanguage::Japanese: return r.japanese_Des;
    case GameLanguage::Portuguese: return r.portuguese_Des;
    default: return r.english_Des;
  }
}
