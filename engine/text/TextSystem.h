#pragma once
// Owns FreeType, the loaded fonts, the fallback chains and the glyph atlas. The app creates one
// and hands it to whatever lays out text; it is not thread-safe (main thread only).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/text/GlyphAtlas.h"

namespace engine {

// A loaded font. generation 0 is the null handle; an unloaded font's handle stops being alive.
struct FontHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool operator==(const FontHandle&) const = default;
};

// Text asks for a style; each style has its own chain of fonts tried per glyph, in order.
enum class FontStyle : std::uint8_t { Regular = 0, Bold = 1 };
inline constexpr int kFontStyleCount = 2;

struct Glyph {
  float advance = 0;           // pen advance, pixels at the glyph's size
  int bearingX = 0;            // pen to bitmap left, pixels
  int bearingY = 0;            // baseline to bitmap top, pixels, up is positive
  int width = 0, height = 0;   // bitmap size, pixels; 0 for blanks
  int page = -1;               // atlas page, -1 when there is nothing to draw
  int atlasX = 0, atlasY = 0;  // top-left of the bitmap inside the page, pixels
  std::uint32_t glyphIndex = 0;
  std::uint16_t font = 0;  // slot of the font it came from (kerning needs it)
  bool missing = false;    // no font of the chain covers it; the first font's box is drawn
};

struct LineMetrics {
  float ascent = 0;      // baseline to top, pixels
  float descent = 0;     // baseline to bottom, pixels, positive
  float lineHeight = 0;  // baseline to baseline the font recommends, pixels
};

struct TextSystemDef {
  std::string fontDirectory;  // overrides VELMAR_FONT_DIR and the system fonts when it holds them
  GlyphAtlasDef atlas;
  bool hinting = true;  // light hinting: crisper small Latin, slightly slower to rasterise
};

class TextSystem {
 public:
  explicit TextSystem(const TextSystemDef& def = {});
  ~TextSystem();
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;

  // Loads DejaVu Sans (regular, bold) and Droid Sans Fallback and builds both chains as
  // Latin then CJK. False when no Latin font was found; the CJK font alone is logged if absent.
  bool LoadDefaultFonts();
  // Loads a TrueType/OpenType file; the null handle (logged) when it cannot be opened.
  FontHandle LoadFont(const std::string& path);
  // Closes the font, drops it from the chains and empties the glyph cache and atlas.
  void UnloadFont(FontHandle font);
  bool IsAlive(FontHandle font) const;
  // Replaces a style's chain; empties the glyph cache and atlas since coverage changes.
  void SetFallbackChain(FontStyle style, std::vector<FontHandle> chain);
  const std::vector<FontHandle>& FallbackChain(FontStyle style) const;
  std::string FontPath(FontHandle font) const;

  // The glyph of a code point at a pixel size (1..4095), rasterised into the atlas on first use;
  // later calls are one hash lookup. The pointer stays valid until the cache is emptied.
  const Glyph* GetGlyph(FontStyle style, int pixelSize, char32_t codepoint);
  // Whether any font of the style's chain has a real glyph for the code point.
  bool Covers(FontStyle style, char32_t codepoint) const;
  LineMetrics GetLineMetrics(FontStyle style, int pixelSize);
  // Pair adjustment in pixels (usually negative); 0 across fonts or for fonts without kerning.
  float GetKerning(const Glyph& left, const Glyph& right, int pixelSize);

  GlyphAtlas& Atlas() { return _atlas; }
  const GlyphAtlas& Atlas() const { return _atlas; }
  // Number of glyphs cached (rasterised or blank).
  std::size_t CachedGlyphCount() const { return _glyphs.size(); }
  // Drops every cached glyph and atlas box; glyphs are rasterised again on demand.
  void ClearCache();

 private:
  struct Slot;
  Slot* Resolve(FontHandle font);
  const Slot* Resolve(FontHandle font) const;
  bool SetSize(Slot& slot, int pixelSize);
  std::uint16_t PickFont(FontStyle style, char32_t codepoint, std::uint32_t& glyphIndex) const;

  TextSystemDef _def;
  void* _library = nullptr;  // FT_Library, kept opaque so users need no FreeType headers
  std::vector<std::unique_ptr<Slot>> _slots;
  std::vector<FontHandle> _chains[kFontStyleCount];
  GlyphAtlas _atlas;
  std::deque<Glyph> _glyphs;  // deque: pointers survive growth
  std::unordered_map<std::uint64_t, const Glyph*> _glyphCache;
  std::unordered_map<std::uint64_t, float> _kerningCache;
  std::unordered_map<std::uint32_t, LineMetrics> _metricsCache;
  std::vector<std::uint8_t> _scratch;
};

}  // namespace engine
