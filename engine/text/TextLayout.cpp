/*
 * Turns a string into positioned, textured quads through passes that share the object's buffers.
 * BuildItems makes items with glyphs and advances, BreakLines sets pen positions and cuts the
 * items into lines, and MeasureLines stacks the baselines. They must run in that order, since each
 * later pass reads what the earlier ones wrote. Layout then drops lines that do not fit, aligns
 * the rest and emits quads, while Measure only returns the size. Font values arrive in device
 * pixels and are divided by pixelsPerUnit.
 */
#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/text/Utf8.h"

namespace engine {
namespace {

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// Next to one of these characters a line may break without a space, subject to the two rules
// below.
bool IsCjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

bool IsIn(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// Kinsoku basics: closing marks, small kana and the prolonged sound mark never open a line,
// opening brackets never close one.
bool NoLineStart(char32_t c) {
  static constexpr std::u32string_view set =
      U"、。，．,.:;!?）)]"
      U"｝〕〉》」』】〙〗〟’”｠»ゝゞーァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎゕゖ…‥・：；！？％";
  return IsIn(set, c);
}
bool NoLineEnd(char32_t c) {
  static constexpr std::u32string_view set = U"（([｛〔〈《「『【〘〖〝‘“｟«";
  return IsIn(set, c);
}

}  // namespace

// Item.span indexes _spans and Item.glyph points into the system's glyph store, so items are valid
// only until the next build or until the system clears its caches.
void TextLayout::BuildItems(std::string_view text, const TextSettings& settings) {
  _items.clear();
  _spans.clear();
  if (settings.richText) {
    ParseRichText(text, settings.fontSize, _spans);
  } else {
    RichSpan all;
    all.end = static_cast<std::uint32_t>(text.size());
    all.size = settings.fontSize;
    _spans.push_back(all);
  }
  const float ppu = settings.pixelsPerUnit > 0 ? settings.pixelsPerUnit : 1.0f;
  const Glyph* previous = nullptr;
  int previousPx = 0;
  for (std::uint32_t s = 0; s < _spans.size(); ++s) {
    const RichSpan& span = _spans[s];
    // Glyphs are requested at a whole pixel size: size 24 at scale 1.5 asks for 36 px, and an 18
    // px advance comes back as 12 units.
    const int px = std::max(1, static_cast<int>(std::lround(span.size * ppu)));
    std::size_t pos = span.begin;
    while (pos < span.end) {
      const std::size_t begin = pos;
      const char32_t cp = Utf8::Next(text, pos);
      if (cp == U'\r') continue;
      Item item;
      item.beginByte = static_cast<std::uint32_t>(begin);
      item.endByte = static_cast<std::uint32_t>(pos);
      item.codepoint = cp;
      item.size = span.size;
      item.span = s;
      item.glyph = _system->GetGlyph(settings.style, px, cp);
      if (item.glyph) {
        item.advance = item.glyph->advance / ppu;
        // Kerning belongs to one pixel size, so a pair across a size change gets none, while a
        // pair across a colour change still does.
        if (previous && previousPx == px) item.kern = _system->GetKerning(*previous, *item.glyph, px) / ppu;
      }
      previous = cp == U'\n' ? nullptr : item.glyph;
      previousPx = px;
      _items.push_back(item);
    }
  }
}

// Fills a line until an item passes maxWidth, goes back to the last allowed break and restarts
// there, which gives the carried items new x values. With advances of 10 and a width of 50, "aaa
// bbb" overflows at the second b (50 + 10), so the line ends before the first b and is 30 wide.
void TextLayout::BreakLines(float maxWidth) {
  _lines.clear();
  const std::size_t n = _items.size();
  if (n == 0) return;
  const bool wrap = maxWidth > 0;
  // Needs i above lineStart, so that i - 1 exists. The closing-mark test comes before the space
  // test, so "a !" does not break before the mark.
  auto canBreakBefore = [&](std::size_t i) {
    const char32_t prev = _items[i - 1].codepoint, cur = _items[i].codepoint;
    if (IsSpace(cur)) return false;
    if (NoLineStart(cur)) return false;
    if (IsSpace(prev)) return true;
    // A hyphen allows a break only inside a word: "well-known" may split after it, but "x -5"
    // keeps the minus with its digit.
    if (prev == U'-' && i >= 2 && !IsSpace(_items[i - 2].codepoint)) return true;
    return (IsCjk(prev) || IsCjk(cur)) && !NoLineEnd(prev);
  };
  // Trailing spaces stay in the line's item range but not in its width, so they do not shift
  // centred or right-aligned text.
  auto endLine = [&](std::size_t first, std::size_t last) {
    Line line;
    line.first = static_cast<std::uint32_t>(first);
    line.last = static_cast<std::uint32_t>(last);
    std::size_t visibleEnd = last;
    while (visibleEnd > first && IsSpace(_items[visibleEnd - 1].codepoint)) --visibleEnd;
    line.visibleEnd = static_cast<std::uint32_t>(visibleEnd);
    if (visibleEnd > first) line.width = _items[visibleEnd - 1].x + _items[visibleEnd - 1].advance;
    _lines.push_back(line);
  };

  std::size_t lineStart = 0;
  for (;;) {
    float x = 0;
    std::size_t lastBreak = 0;  // 0: no break opportunity on this line yet
    std::size_t i = lineStart;
    std::size_t next = 0;
    bool more = false;
    for (; i < n; ++i) {
      Item& item = _items[i];
      if (item.codepoint == U'\n') {
        endLine(lineStart, i);
        next = i + 1;
        more = true;
        break;
      }
      if (i > lineStart) {
        if (canBreakBefore(i)) lastBreak = i;
        x += item.kern;
      }
      // Spaces do not cause a break and may hang over the edge. Requiring i > lineStart puts at
      // least one item on a wrapped line, so the loop still ends when a glyph is wider than
      // maxWidth. The 0.01 absorbs rounding when the text fits exactly.
      if (wrap && i > lineStart && !IsSpace(item.codepoint) && x + item.advance > maxWidth + 0.01f) {
        std::size_t at = lastBreak > lineStart ? lastBreak : i;
        // A forced break must still not open the line with a closing mark: carry the previous character too.
        if (at == i && NoLineStart(item.codepoint) && i - 1 > lineStart) at = i - 1;
        endLine(lineStart, at);
        next = at;
        while (next < n && IsSpace(_items[next].codepoint)) ++next;
        more = true;
        break;
      }
      item.x = x;
      x += item.advance;
    }
    if (!more) {
      endLine(lineStart, n);
      return;
    }
    lineStart = next;
    // After a final line feed lineStart equals n, and one more pass adds an empty line, so "a\n"
    // has two lines.
    if (lineStart >= n && _items[n - 1].codepoint != U'\n') return;
  }
}

// A line takes the largest ascent and descent among its items. Line spacing scales the distance
// between baselines but not the first baseline: with ascent 18, descent 5 and spacing 1.2 the
// baselines are 18 and 45.6.
void TextLayout::MeasureLines(const TextSettings& settings) {
  const float ppu = settings.pixelsPerUnit > 0 ? settings.pixelsPerUnit : 1.0f;
  float baseline = 0;
  float previousDescent = 0;
  for (std::size_t l = 0; l < _lines.size(); ++l) {
    Line& line = _lines[l];
    float ascent = 0, descent = 0;
    auto take = [&](float size) {
      const int px = std::max(1, static_cast<int>(std::lround(size * ppu)));
      const LineMetrics m = _system->GetLineMetrics(settings.style, px);
      ascent = std::max(ascent, m.ascent / ppu);
      descent = std::max(descent, m.descent / ppu);
    };
    for (std::uint32_t i = line.first; i < line.last; ++i) take(_items[i].size);
    if (line.first == line.last) {
      // An empty line is as tall as the text around its line break.
      if (line.first < _items.size())
        take(_items[line.first].size);
      else if (line.first > 0)
        take(_items[line.first - 1].size);
      else
        take(settings.fontSize);
    }
    line.ascent = ascent;
    line.descent = descent;
    baseline += l == 0 ? ascent : (previousDescent + ascent) * settings.lineSpacing;
    line.baseline = baseline;
    previousDescent = descent;
  }
}

void TextLayout::Layout(std::string_view text, const TextSettings& settings, glm::vec2 rectSize, TextMesh& out) {
  out.quads.clear();
  out.shadowQuadCount = 0;
  out.size = {0, 0};
  out.lines.clear();
  out.lineCount = 0;
  out.truncated = out.hasMissingGlyphs = false;

  BuildItems(text, settings);
  const bool wrap = settings.horizontalOverflow == HorizontalOverflow::Wrap && rectSize.x > 0;
  BreakLines(wrap ? rectSize.x : 0);
  MeasureLines(settings);
  out.atlasEpoch = _system->Atlas().Epoch();
  out.lineCount = static_cast<int>(_lines.size());
  if (_lines.empty()) return;

  std::size_t visible = _lines.size();
  if (settings.verticalOverflow == VerticalOverflow::Truncate) {
    // Starting at 1 keeps the first line even when it is taller than the rectangle; the half unit
    // forgives rounding in the height.
    visible = 1;
    while (visible < _lines.size() && _lines[visible].baseline + _lines[visible].descent <= rectSize.y + 0.5f)
      ++visible;
  }
  out.truncated = visible < _lines.size();
  float width = 0;
  for (std::size_t l = 0; l < visible; ++l) width = std::max(width, _lines[l].width);
  const float height = _lines[visible - 1].baseline + _lines[visible - 1].descent;
  out.size = {width, height};

  const int anchor = static_cast<int>(settings.alignment);
  // TextAnchor lists three columns per row, so MiddleRight, 5, gives column 2 and row 1.
  // Reordering the enum would break this.
  const int column = anchor % 3, row = anchor / 3;
  const float top = row == 0 ? 0.0f : row == 1 ? (rectSize.y - height) * 0.5f : rectSize.y - height;
  const float ppu = settings.pixelsPerUnit > 0 ? settings.pixelsPerUnit : 1.0f;
  const GlyphAtlas& atlas = _system->Atlas();
  const float alpha = settings.color.a;

  for (std::size_t l = 0; l < visible; ++l) {
    const Line& line = _lines[l];
    const float left = column == 0 ? 0.0f : column == 1 ? (rectSize.x - line.width) * 0.5f : rectSize.x - line.width;
    // Snap pens to whole device pixels so glyph bitmaps are sampled one texel per pixel.
    const float baselinePx = std::round((top + line.baseline) * ppu);
    TextLine info;
    if (line.first < line.visibleEnd) {
      info.beginByte = _items[line.first].beginByte;
      info.endByte = _items[line.visibleEnd - 1].endByte;
    } else {
      info.beginByte = info.endByte = line.first < _items.size() ? _items[line.first].beginByte
                                                                 : static_cast<std::uint32_t>(text.size());
    }
    info.left = left;
    info.width = line.width;
    info.top = top + line.baseline - line.ascent;
    info.baseline = top + line.baseline;
    info.bottom = top + line.baseline + line.descent;
    out.lines.push_back(info);
    for (std::uint32_t i = line.first; i < line.last; ++i) {
      const Item& item = _items[i];
      const Glyph* g = item.glyph;
      if (!g) continue;
      if (g->missing) out.hasMissingGlyphs = true;
      if (g->page < 0) continue;
      // The pen is rounded from its exact position, so the error stays within half a pixel and
      // does not add up along the line.
      const float penPx = std::round((left + item.x) * ppu);
      GlyphQuad q;
      q.min = {(penPx + static_cast<float>(g->bearingX)) / ppu, (baselinePx - static_cast<float>(g->bearingY)) / ppu};
      q.max = q.min + glm::vec2(static_cast<float>(g->width), static_cast<float>(g->height)) / ppu;
      const AtlasPage& page = atlas.Page(g->page);
      const float iw = 1.0f / static_cast<float>(page.width), ih = 1.0f / static_cast<float>(page.height);
      q.uvMin = {static_cast<float>(g->atlasX) * iw, static_cast<float>(g->atlasY) * ih};
      q.uvMax = {static_cast<float>(g->atlasX + g->width) * iw, static_cast<float>(g->atlasY + g->height) * ih};
      q.page = g->page;
      const RichSpan& span = _spans[item.span];
      if (span.hasColor) {
        // Tag colours still follow the text's alpha so fading a label fades its markup too.
        q.colorTop = q.colorBottom = glm::vec4(glm::vec3(span.color), span.color.a * alpha);
      } else if (settings.gradient) {
        q.colorTop = settings.gradientTop;
        q.colorBottom = settings.gradientBottom;
      } else {
        q.colorTop = q.colorBottom = settings.color;
      }
      out.quads.push_back(q);
    }
  }

  if (settings.shadow && !out.quads.empty()) {
    // Shadows go first so they draw beneath; the glyphs shift up by their count.
    const std::size_t glyphCount = out.quads.size();
    out.quads.resize(glyphCount * 2);
    std::copy_backward(out.quads.begin(), out.quads.begin() + static_cast<std::ptrdiff_t>(glyphCount), out.quads.end());
    for (std::size_t i = 0; i < glyphCount; ++i) {
      GlyphQuad& s = out.quads[i];
      s.min += settings.shadowOffset;
      s.max += settings.shadowOffset;
      // A shadow alpha of 0.5 under a glyph alpha of 0.4 gives 0.2. With a gradient, the top
      // colour's alpha counts.
      const glm::vec4 c(glm::vec3(settings.shadowColor), settings.shadowColor.a * s.colorTop.a);
      s.colorTop = s.colorBottom = c;
    }
    out.shadowQuadCount = static_cast<std::uint32_t>(glyphCount);
  }
}

// Ignores both overflow settings and counts every line. It overwrites the buffers Layout uses and
// requests glyphs just as Layout does, but a mesh filled earlier keeps its own data.
glm::vec2 TextLayout::Measure(std::string_view text, const TextSettings& settings, float maxWidth) {
  BuildItems(text, settings);
  BreakLines(maxWidth);
  MeasureLines(settings);
  if (_lines.empty()) return {0, 0};
  float width = 0;
  for (const Line& line : _lines) width = std::max(width, line.width);
  return {width, _lines.back().baseline + _lines.back().descent};
}

}  // namespace engine
