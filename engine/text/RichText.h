#pragma once
// The markup our texts use: <size=N>…</size>, <color=name|#RRGGBB|#RRGGBBAA>…</color>, nestable.
// A tag that is unknown, malformed or closes nothing open stays in the text as written; a tag
// left open runs to the end of the text.
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

namespace engine {

struct RichSpan {
  std::uint32_t begin = 0, end = 0;  // byte range of visible text in the source string
  float size = 0;                    // font size, the base size outside any <size>
  glm::vec4 color{1.0f};             // meaningful only when hasColor
  bool hasColor = false;             // inside a <color>; otherwise the text's own colour applies
};

// Splits text into styled spans in order; out is cleared and reused (no allocation once warm).
// Adjacent pieces of one style may come as separate spans.
void ParseRichText(std::string_view text, float baseSize, std::vector<RichSpan>& out);
// "red", "#FF000080" ... into linear 0..1 RGBA; false (out untouched) when not a colour.
bool ParseColor(std::string_view value, glm::vec4& out);

}  // namespace engine
