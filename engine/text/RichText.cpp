/*
 * Splits marked-up text into runs of one size and colour, given as byte ranges of the original
 * string, so no text is copied. ParseRichText scans for tags and keeps a stack each for sizes and
 * colours; a valid tag ends the current run, changes a stack and is left out of the output.
 * ParseSize and ParseColor decide whether a value is valid, and a tag that is not accepted stays
 * visible as ordinary text.
 */
#include "engine/text/RichText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>

namespace engine {
namespace {

struct NamedColor {
  std::string_view name;
  std::uint32_t rgba;
};

// The names designers reach for; values follow the common web-style set.
constexpr std::array<NamedColor, 22> kNames{{
    {"aqua", 0x00FFFFFF},    {"black", 0x000000FF},    {"blue", 0x0000FFFF},      {"brown", 0xA52A2AFF},
    {"cyan", 0x00FFFFFF},    {"darkblue", 0x0000A0FF}, {"fuchsia", 0xFF00FFFF},   {"gray", 0x808080FF},
    {"green", 0x008000FF},   {"grey", 0x808080FF},     {"lightblue", 0xADD8E6FF}, {"lime", 0x00FF00FF},
    {"magenta", 0xFF00FFFF}, {"maroon", 0x800000FF},   {"navy", 0x000080FF},      {"olive", 0x808000FF},
    {"orange", 0xFFA500FF},  {"purple", 0x800080FF},   {"red", 0xFF0000FF},       {"silver", 0xC0C0C0FF},
    {"white", 0xFFFFFFFF},   {"yellow", 0xFFFF00FF},
}};

// Red is in the top byte and alpha in the lowest: 0xFFA500FF gives 1, 165/255 (about 0.647), 0 and
// 1.
glm::vec4 FromRgba(std::uint32_t v) {
  return {static_cast<float>((v >> 24) & 0xFF) / 255.0f, static_cast<float>((v >> 16) & 0xFF) / 255.0f,
          static_cast<float>((v >> 8) & 0xFF) / 255.0f, static_cast<float>(v & 0xFF) / 255.0f};
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts are needed because tolower is undefined for negative char values, which
           // UTF-8 bytes can be.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Unquote(std::string_view v) {
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool ParseSize(std::string_view v, float& out) {
  v = Unquote(v);
  if (v.empty()) return false;
  float value = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // The whole value has to be a number, so "12px" is refused. Writing !(value > 0) also refuses
  // NaN, which a plain value <= 0 would let through.
  if (ec != std::errc{} || ptr != v.data() + v.size() || !(value > 0) || value > 4000) return false;
  out = value;
  return true;
}

}  // namespace

// Accepts '#' with six or eight hex digits, a colour name in any case, or bare hex digits, each
// optionally quoted. out is untouched when false is returned.
bool ParseColor(std::string_view value, glm::vec4& out) {
  value = Unquote(value);
  if (!value.empty() && value.front() == '#') {
    const std::string_view hex = value.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (ec != std::errc{} || ptr != hex.data() + hex.size()) return false;
    // Six digits carry no alpha, so full opacity is appended: FFA500 becomes FFA500FF.
    if (hex.size() == 6) v = (v << 8) | 0xFF;
    out = FromRgba(v);
    return true;
  }
  for (const NamedColor& c : kNames)
    if (EqualsNoCase(c.name, value)) {
      out = FromRgba(c.rgba);
      return true;
    }
  // Six or eight hex digits without the '#' ("<color=ffffff>"), as older texts write them.
  if ((value.size() == 6 || value.size() == 8) && std::all_of(value.begin(), value.end(), [](char ch) {
        return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
      })) {
    // Room for the '#' and eight digits; no terminator is needed as the view carries its length.
    // The second call takes the '#' branch, so the recursion goes one level deep.
    char withHash[9] = {'#'};
    std::copy(value.begin(), value.end(), withHash + 1);
    return ParseColor(std::string_view(withHash, value.size() + 1), out);
  }
  return false;
}

// For "a<size=20>b</size>c" the result is [0, 1) at the base size, [10, 11) at 20 and [18, 19) at
// the base size. Offsets count bytes, not characters.
void ParseRichText(std::string_view text, float baseSize, std::vector<RichSpan>& out) {
  out.clear();
  // Fixed-depth stacks keep parsing allocation-free; deeper nesting than this is not markup anyone writes.
  constexpr int kMaxDepth = 16;
  std::array<float, kMaxDepth> sizes{};
  std::array<glm::vec4, kMaxDepth> colors{};
  // The two depths are independent, so closing a size leaves an open colour in force even when the
  // tags overlap.
  int sizeDepth = 0, colorDepth = 0;
  std::uint32_t runStart = 0;

  auto current = [&](std::uint32_t begin, std::uint32_t end) {
    RichSpan s;
    s.begin = begin;
    s.end = end;
    s.size = sizeDepth > 0 ? sizes[static_cast<std::size_t>(sizeDepth - 1)] : baseSize;
    s.hasColor = colorDepth > 0;
    if (s.hasColor) s.color = colors[static_cast<std::size_t>(colorDepth - 1)];
    return s;
  };
  auto flush = [&](std::uint32_t upTo) {
    // Adjacent tags leave nothing between them, and such empty runs are dropped.
    if (upTo > runStart) out.push_back(current(runStart, upTo));
  };

  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const std::size_t close = text.find('>', i + 1);
    // Without another '>' no tag can follow, so the rest is plain text for the final flush.
    if (close == std::string_view::npos) break;
    // A '<' inside the candidate starts over there: "a < b <size=3>" keeps "a < b ".
    const std::size_t innerStart = i + 1;
    std::string_view inner = text.substr(innerStart, close - innerStart);
    if (inner.find('<') != std::string_view::npos) {
      ++i;
      continue;
    }

    bool consumed = false;
    if (inner == "/size") {
      // A closing tag with nothing open is not consumed and stays in the text.
      if (sizeDepth > 0) {
        // Flushed before the depth changes, because the text up to here still has the old style.
        // The other three tags keep the same order.
        flush(static_cast<std::uint32_t>(i));
        --sizeDepth;
        consumed = true;
      }
    } else if (inner == "/color") {
      if (colorDepth > 0) {
        flush(static_cast<std::uint32_t>(i));
        --colorDepth;
        consumed = true;
      }
    } else if (inner.starts_with("size=")) {
      float size = 0;
      // A full stack or a bad value leaves the tag as text, and the style in force continues.
      if (sizeDepth < kMaxDepth && ParseSize(inner.substr(5), size)) {
        flush(static_cast<std::uint32_t>(i));
        sizes[static_cast<std::size_t>(sizeDepth++)] = size;
        consumed = true;
      }
    } else if (inner.starts_with("color=")) {
      glm::vec4 color;
      if (colorDepth < kMaxDepth && ParseColor(inner.substr(6), color)) {
        flush(static_cast<std::uint32_t>(i));
        colors[static_cast<std::size_t>(colorDepth++)] = color;
        consumed = true;
      }
    }
    if (consumed) {
      i = close + 1;
      // The next run begins after the tag, which is what hides it. An unconsumed '<' leaves
      // runStart alone and so remains part of the run.
      runStart = static_cast<std::uint32_t>(i);
    } else {
      ++i;
    }
  }
  // Emits the last run, with whatever style is still open; unclosed tags therefore reach to the
  // end of the text.
  flush(static_cast<std::uint32_t>(text.size()));
}

}  // namespace engine
