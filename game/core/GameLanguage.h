#pragma once
#include <cstdint>
#include <string_view>

// Language of the game's own texts.
enum class GameLanguage : std::int32_t {
  English = 1,
  ChineseSimplified = 2,
  ChineseTraditional = 3,
  Japanese = 4,
  Portuguese = 5,
};

// "English", "ChineseSimplified" ...; English for a value outside the enum.
std::string_view ToString(GameLanguage language);

// The process-wide current language: set once at start from the device, read by every screen
// that shows own texts. English until set.
class GameLanguageSetting {
 public:
  static GameLanguage Current();
  static void Set(GameLanguage language);
};
