/*
 * Holds the current language in one file-local variable and maps languages to names through a
 * constant table. Set stores its argument unchecked.
 */
#include "game/core/GameLanguage.h"

#include "engine/core/EnumNames.h"

namespace {
GameLanguage gCurrent = GameLanguage::English;
constexpr auto kNames = engine::MakeEnumNames<GameLanguage>({
    {GameLanguage::English, "English"},
    {GameLanguage::ChineseSimplified, "ChineseSimplified"},
    {GameLanguage::ChineseTraditional, "ChineseTraditional"},
    {GameLanguage::Japanese, "Japanese"},
    {GameLanguage::Portuguese, "Portuguese"},
});
}  // namespace

GameLanguage GameLanguageSetting::Current() { return gCurrent; }
void GameLanguageSetting::Set(GameLanguage language) { gCurrent = language; }

std::string_view ToString(GameLanguage language) {
  // An empty name marks a value missing from the table, so 0 or 6 reads as "English".
  std::string_view n = kNames.Name(language);
  return n.empty() ? kNames.Name(GameLanguage::English) : n;
}
