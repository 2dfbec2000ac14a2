#include <gtest/gtest.h>

#include <string>

#include "engine/text/RichText.h"

namespace engine {
namespace {

// Renders parsed spans as "text|size|#rrggbbaa" pieces so a whole parse reads as one string.
std::string Describe(std::string_view text, float base = 20) {
  std::vector<RichSpan> spans;
  ParseRichText(text, base, spans);
  std::string out;
  for (const RichSpan& s : spans) {
    if (!out.empty()) out += ' ';
    out += '[' + std::string(text.substr(s.begin, s.end - s.begin)) + '|' + std::to_string(static_cast<int>(s.size));
    if (s.hasColor) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "|%02x%02x%02x%02x", static_cast<int>(s.color.r * 255 + 0.5f),
                    static_cast<int>(s.color.g * 255 + 0.5f), static_cast<int>(s.color.b * 255 + 0.5f),
                    static_cast<int>(s.color.a * 255 + 0.5f));
      out += hex;
    }
    out += ']';
  }
  return out;
}

TEST(RichText, ParsesTable) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", "[plain|20]"},
      {"", ""},
      {"a<size=30>big</size>b", "[a|20] [big|30] [b|20]"},
      {"<color=red>r</color>", "[r|20|ff0000ff]"},
      {"<color=#00FF0080>g</color>", "[g|20|00ff0080]"},
      {"<color=#0000ff>b</color>", "[b|20|0000ffff]"},
      {"<color=Yellow>y</color>", "[y|20|ffff00ff]"},
      {"<color=\"grey\">q</color>", "[q|20|808080ff]"},
      // Nesting: inner colour wins, size carries through, closing restores the outer style.
      {"<size=40><color=white>x<color=black>y</color>z</color></size>",
       "[x|40|ffffffff] [y|40|000000ff] [z|40|ffffffff]"},
      // Left open: the style runs to the end.
      {"<size=12>tail", "[tail|12]"},
      // Unknown, malformed and unmatched tags stay literal.
      {"<b>bold</b>", "[<b>bold</b>|20]"},
      {"<color=notacolor>x</color>", "[<color=notacolor>x</color>|20]"},
      {"<color=#12345>x", "[<color=#12345>x|20]"},
      {"<size=-3>x</size>", "[<size=-3>x</size>|20]"},
      {"<size=abc>x", "[<size=abc>x|20]"},
      {"</size>x", "[</size>x|20]"},
      {"a < b <size=30>c</size>", "[a < b |20] [c|30]"},
      {"1 <2", "[1 <2|20]"},
      // Japanese between tags keeps its bytes intact.
      {"<color=orange>敵を倒せ</color>！", "[敵を倒せ|20|ffa500ff] [！|20]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.input), c.expected) << "input: " << c.input;
}

TEST(RichText, ColourNamesAndHex) {
  glm::vec4 c;
  for (const char* name : {"red", "green", "blue", "white", "black", "yellow", "orange", "grey", "gray", "cyan",
                           "magenta", "purple", "brown", "lime", "navy", "silver"})
    EXPECT_TRUE(ParseColor(name, c)) << name;
  EXPECT_FALSE(ParseColor("", c));
  EXPECT_FALSE(ParseColor("#GG0000", c));
  EXPECT_FALSE(ParseColor("#FF00001", c));
  ASSERT_TRUE(ParseColor("#336699CC", c));
  EXPECT_NEAR(c.r, 0x33 / 255.0f, 1e-6);
  EXPECT_NEAR(c.a, 0xCC / 255.0f, 1e-6);
  // Hex without its '#', as the HUD's ammunition text writes white.
  ASSERT_TRUE(ParseColor("ffffff", c));
  EXPECT_EQ(c, glm::vec4(1.0f));
  EXPECT_FALSE(ParseColor("fffff", c));
  EXPECT_FALSE(ParseColor("ffzfff", c));
}

}  // namespace
}  // namespace engine
