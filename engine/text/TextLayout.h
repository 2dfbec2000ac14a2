#pragma once
// Lays UTF-8 text (optionally rich) out in a rectangle and produces one quad per visible glyph.
// Coordinates are pixels relative to the rectangle's top-left corner, y growing downwards.
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/text/RichText.h"
#include "engine/text/TextSystem.h"

namespace engine {

enum class TextAnchor : std::uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

enum class HorizontalOverflow : std::uint8_t { Wrap, Overflow };
enum class VerticalOverflow : std::uint8_t { Truncate, Overflow };

struct TextSettings {
  FontStyle style = FontStyle::Regular;
  float fontSize = 24;       // layout units (reference pixels); <size> tags are in the same units
  float lineSpacing = 1.0f;  // multiplier on the font's line height
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
  VerticalOverflow verticalOverflow =
      VerticalOverflow::Truncate;  // Truncate drops lines below the rect (never the first)
  bool richText = true;
  glm::vec4 color{1.0f};  // colour of text outside any <color> tag
  bool gradient = false;  // vertical two-colour gradient over each glyph, outside <color> tags
  glm::vec4 gradientTop{1.0f};
  glm::vec4 gradientBottom{1.0f};
  bool shadow = false;                            // one shadow copy of every glyph, drawn beneath
  glm::vec2 shadowOffset{1.5f, 1.5f};             // layout units, +y is down
  glm::vec4 shadowColor{0.0f, 0.0f, 0.0f, 0.5f};  // alpha multiplies the glyph colour's alpha
  float pixelsPerUnit = 1.0f;  // canvas scale: glyphs are rasterised at fontSize * this for sharpness
};

struct GlyphQuad {
  glm::vec2 min{0.0f}, max{0.0f};               // top-left and bottom-right, layout units
  glm::vec2 uvMin{0.0f}, uvMax{0.0f};           // 0..1 on the atlas page as sized when laid out
  int page = 0;                                 // atlas page
  glm::vec4 colorTop{1.0f}, colorBottom{1.0f};  // vertex colours of the top and bottom edges
};

struct TextLine {
  std::uint32_t beginByte = 0, endByte = 0;  // source bytes shown on the line, trailing spaces excluded
  float left = 0, width = 0;                 // layout units, after alignment
  float top = 0, baseline = 0, bottom = 0;   // layout units, after alignment
};

struct TextMesh {
  std::vector<GlyphQuad> quads;  // shadow quads first, then the glyphs, in reading order
  std::uint32_t shadowQuadCount = 0;
  glm::vec2 size{0.0f};           // width of the widest line and height of all lines, layout units
  std::vector<TextLine> lines;    // the visible lines (caret placement, hit tests)
  int lineCount = 0;              // lines laid out, including those truncated away
  bool truncated = false;         // lines were dropped because they did not fit the rect height
  bool hasMissingGlyphs = false;  // some code point no font covers (drawn as the box glyph)
  std::uint32_t atlasEpoch = 0;   // uvs are valid while the atlas epoch equals this
};

// Reusable layout engine: keep one per text element (or per frame loop) and its buffers and the
// mesh's capacity are reused, so steady-state layout does not allocate.
class TextLayout {
 public:
  explicit TextLayout(TextSystem& system) : _system(&system) {}

  // rectSize is in layout units; a width of 0 or less disables wrapping.
  void Layout(std::string_view text, const TextSettings& settings, glm::vec2 rectSize, TextMesh& out);
  // Size the text needs without a width limit (or wrapped at maxWidth when it is above 0).
  glm::vec2 Measure(std::string_view text, const TextSettings& settings, float maxWidth = 0);

 private:
  struct Item {
    const Glyph* glyph = nullptr;
    char32_t codepoint = 0;
    float x = 0;        // pen position on its line, layout units
    float advance = 0;  // layout units
    float kern = 0;     // adjustment against the previous item, layout units
    float size = 0;     // layout units
    std::uint32_t span = 0;
    std::uint32_t beginByte = 0, endByte = 0;  // source bytes of the code point
  };
  struct Line {
    std::uint32_t first = 0, last = 0;  // items [first, last)
    std::uint32_t visibleEnd = 0;       // last minus trailing spaces
    float width = 0, ascent = 0, descent = 0, baseline = 0;
  };

  void BuildItems(std::string_view text, const TextSettings& settings);
  void BreakLines(float maxWidth);
  void MeasureLines(const TextSettings& settings);

  TextSystem* _system;
  std::vector<RichSpan> _spans;
  std::vector<Item> _items;
  std::vector<Line> _lines;
};

}  // namespace engine
