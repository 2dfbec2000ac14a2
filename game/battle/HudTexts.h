#pragma once
// The battle's own words (the head-shot banner, the weapon list), in the five languages, from
// the text asset "Game/HudTexts": one object per key with the LocalizedText members.
#include <string>
#include <string_view>

namespace HudTexts {
// The text of `key` in the current language; the key itself when the asset lacks it.
const std::string& Get(std::string_view key);
}  // namespace HudTexts
