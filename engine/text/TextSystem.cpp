/*
 * Loads fonts through FreeType and serves rasterised glyphs, line metrics and kerning from caches.
 * LoadFont puts a face in a slot and returns a handle, and SetFallbackChain orders handles per
 * style. GetGlyph takes the first font in the chain that has the code point, renders it and copies
 * the bitmap into the atlas. Glyphs name their font by slot index and are handed out as pointers,
 * so changing a chain or unloading a font empties the caches and ends the life of those pointers.
 */
#include "engine/text/TextSystem.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/text/FontLocator.h"

namespace engine {

struct TextSystem::Slot {
  FT_Face face = nullptr;
  std::uint32_t generation = 0;
  std::string path;
  int currentSize = 0;
};

namespace {

constexpr int kMaxPixelSize = 4095;

// The code point takes bits 0 to 20, the size starts at bit 21 and the style at bit 40. A size of
// at most kMaxPixelSize needs 12 bits, so it cannot reach the style. Style value 0, size 24 and
// U+0041 give 0x3000041.
std::uint64_t GlyphKey(FontStyle style, int size, char32_t cp) {
  return (static_cast<std::uint64_t>(style) << 40) | (static_cast<std::uint64_t>(size) << 21) |
         static_cast<std::uint64_t>(cp & 0x1FFFFF);
}

// Control characters and the usual spaces take room but never need a font: a chain without them
// must not report a missing glyph for a line break.
bool IsBlank(char32_t cp) { return cp < 0x20 || cp == 0x7F || cp == 0x200B || cp == 0xFEFF; }

}  // namespace

TextSystem::TextSystem(const TextSystemDef& def) : _def(def), _atlas(def.atlas) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    Log::Error("FreeType failed to start; text will not render");
    library = nullptr;
  }
  _library = library;
}

// Faces go first, because FT_Done_FreeType also frees faces still open and closing them afterwards
// would touch freed memory.
TextSystem::~TextSystem() {
  for (auto& slot : _slots)
    if (slot->face) FT_Done_Face(slot->face);
  if (_library) FT_Done_FreeType(static_cast<FT_Library>(_library));
}

// Only a missing regular Latin font makes this fail, and then the chains stay as they were. The
// Latin font leads its chain, so it supplies shared characters and the line metrics.
bool TextSystem::LoadDefaultFonts() {
  const std::string regularPath = FindSystemFont(SystemFont::LatinRegular, _def.fontDirectory);
  const std::string boldPath = FindSystemFont(SystemFont::LatinBold, _def.fontDirectory);
  const std::string cjkPath = FindSystemFont(SystemFont::CjkFallback, _def.fontDirectory);
  const FontHandle regular = regularPath.empty() ? FontHandle{} : LoadFont(regularPath);
  FontHandle bold = boldPath.empty() ? FontHandle{} : LoadFont(boldPath);
  const FontHandle cjk = cjkPath.empty() ? FontHandle{} : LoadFont(cjkPath);
  if (!IsAlive(cjk)) Log::Error("no Chinese/Japanese font found (install fonts-droid-fallback)");
  if (!IsAlive(regular)) {
    Log::Error("no Latin font found (install fonts-dejavu-core or set VELMAR_FONT_DIR)");
    return false;
  }
  if (!IsAlive(bold)) bold = regular;
  std::vector<FontHandle> regularChain{regular}, boldChain{bold};
  if (IsAlive(cjk)) {
    regularChain.push_back(cjk);
    boldChain.push_back(cjk);
  }
  SetFallbackChain(FontStyle::Regular, std::move(regularChain));
  SetFallbackChain(FontStyle::Bold, std::move(boldChain));
  return true;
}

FontHandle TextSystem::LoadFont(const std::string& path) {
  if (!_library) return {};
  FT_Face face = nullptr;
  if (FT_New_Face(static_cast<FT_Library>(_library), path.c_str(), 0, &face) != 0) {
    Log::Error("cannot open font {}", path);
    return {};
  }
  if (!FT_IS_SCALABLE(face)) {
    Log::Error("font {} has no outlines; only scalable fonts are used", path);
    FT_Done_Face(face);
    return {};
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // Reuse a closed slot so handles stay small; its generation tells old handles apart.
  std::size_t index = 0;
  while (index < _slots.size() && _slots[index]->face) ++index;
  if (index == _slots.size()) {
    // PickFont returns the index in 16 bits and uses 0xFFFF for no font, so the highest index
    // allowed is 0xFFFE.
    if (_slots.size() >= 0xFFFF) {
      FT_Done_Face(face);
      Log::Error("too many fonts loaded");
      return {};
    }
    _slots.push_back(std::make_unique<Slot>());
  }
  Slot& slot = *_slots[index];
  slot.face = face;
  slot.generation += 1;
  slot.path = path;
  // A new face has no size set yet; a leftover value could make SetSize skip it.
  slot.currentSize = 0;
  return {static_cast<std::uint32_t>(index), slot.generation};
}

// Gives null for an empty, out-of-range or outdated handle. When slot 2 is unloaded and filled
// again its generation goes from 1 to 2, so the old handle {2, 1} no longer matches.
TextSystem::Slot* TextSystem::Resolve(FontHandle font) {
  if (font.generation == 0 || font.index >= _slots.size()) return nullptr;
  Slot* slot = _slots[font.index].get();
  return slot->face && slot->generation == font.generation ? slot : nullptr;
}

const TextSystem::Slot* TextSystem::Resolve(FontHandle font) const {
  return const_cast<TextSystem*>(this)->Resolve(font);
}

bool TextSystem::IsAlive(FontHandle font) const { return Resolve(font) != nullptr; }

std::string TextSystem::FontPath(FontHandle font) const {
  const Slot* slot = Resolve(font);
  return slot ? slot->path : std::string{};
}

// A dead handle is ignored. The chains must lose the handle, because GetGlyph uses the first entry
// without checking it, and the caches must go, because their glyphs name a slot that a later font
// may reuse.
void TextSystem::UnloadFont(FontHandle font) {
  Slot* slot = Resolve(font);
  if (!slot) return;
  FT_Done_Face(slot->face);
  slot->face = nullptr;
  for (auto& chain : _chains) std::erase(chain, font);
  ClearCache();
}

void TextSystem::SetFallbackChain(FontStyle style, std::vector<FontHandle> chain) {
  std::erase_if(chain, [this](FontHandle h) { return !IsAlive(h); });
  _chains[static_cast<int>(style)] = std::move(chain);
  ClearCache();
}

const std::vector<FontHandle>& TextSystem::FallbackChain(FontStyle style) const {
  return _chains[static_cast<int>(style)];
}

// These go together: _glyphCache points into _glyphs, and the glyphs hold positions in the atlas.
// Pointers returned by GetGlyph are invalid afterwards.
void TextSystem::ClearCache() {
  _glyphCache.clear();
  _glyphs.clear();
  _kerningCache.clear();
  _metricsCache.clear();
  _atlas.Clear();
}

// The size is state on the face, shared by the glyph, metrics and kerning calls, so they call this
// before reading sized values. A failure leaves currentSize at the last size that worked.
bool TextSystem::SetSize(Slot& slot, int pixelSize) {
  if (slot.currentSize == pixelSize) return true;
  if (FT_Set_Pixel_Sizes(slot.face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
  slot.currentSize = pixelSize;
  return true;
}

// Index 0 is a font's missing-glyph box, so it counts as not covered and the search moves to the
// next font.
std::uint16_t TextSystem::PickFont(FontStyle style, char32_t cp, std::uint32_t& glyphIndex) const {
  for (const FontHandle& h : _chains[static_cast<int>(style)]) {
    const Slot* slot = Resolve(h);
    if (!slot) continue;
    if (FT_UInt index = FT_Get_Char_Index(slot->face, cp); index != 0) {
      glyphIndex = index;
      return static_cast<std::uint16_t>(h.index);
    }
  }
  glyphIndex = 0;
  return 0xFFFF;
}

bool TextSystem::Covers(FontStyle style, char32_t cp) const {
  if (IsBlank(cp)) return true;
  std::uint32_t glyphIndex = 0;
  return PickFont(style, cp, glyphIndex) != 0xFFFF;
}

// Failures are cached too, so a glyph that cannot be loaded or placed is not tried again until the
// caches are cleared. An empty chain returns null and stores nothing.
const Glyph* TextSystem::GetGlyph(FontStyle style, int pixelSize, char32_t cp) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  const std::uint64_t key = GlyphKey(style, pixelSize, cp);
  if (auto it = _glyphCache.find(key); it != _glyphCache.end()) return it->second;
  const auto& chain = _chains[static_cast<int>(style)];
  if (chain.empty()) return nullptr;

  Glyph glyph;
  std::uint32_t glyphIndex = 0;
  std::uint16_t font = 0xFFFF;
  if (!IsBlank(cp)) font = PickFont(style, cp, glyphIndex);
  if (font == 0xFFFF) {
    glyph.missing = !IsBlank(cp);
    font = static_cast<std::uint16_t>(chain.front().index);
    glyphIndex = 0;
  }
  Slot& slot = *_slots[font];
  glyph.font = font;
  glyph.glyphIndex = glyphIndex;

  if (IsBlank(cp)) {
    // Blanks draw nothing; a tab is as wide as four spaces.
    if (cp == U'\t' && SetSize(slot, pixelSize)) {
      const FT_UInt space = FT_Get_Char_Index(slot.face, U' ');
      if (space && FT_Load_Glyph(slot.face, space, FT_LOAD_DEFAULT) == 0)
        glyph.advance = 4.0f * static_cast<float>(slot.face->glyph->advance.x) / 64.0f;
    }
  } else if (SetSize(slot, pixelSize)) {
    const FT_Int32 flags = FT_LOAD_RENDER | (_def.hinting ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING);
    // The next load on this face overwrites its glyph slot, so the metrics and bitmap are copied
    // out here. Advances are in 1/64 pixel: 640 means 10 px.
    if (FT_Load_Glyph(slot.face, glyphIndex, flags) == 0) {
      const FT_GlyphSlot g = slot.face->glyph;
      glyph.advance = static_cast<float>(g->advance.x) / 64.0f;
      glyph.bearingX = g->bitmap_left;
      glyph.bearingY = g->bitmap_top;
      const FT_Bitmap& bm = g->bitmap;
      if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        int page = 0, x = 0, y = 0;
        if (_atlas.Allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows), page, x, y)) {
          glyph.width = static_cast<int>(bm.width);
          glyph.height = static_cast<int>(bm.rows);
          glyph.page = page;
          glyph.atlasX = x;
          glyph.atlasY = y;
          const unsigned char* src = bm.buffer;
          int pitch = bm.pitch;
          // With a negative pitch the buffer starts at the bottom row. For 3 rows and a pitch of
          // -8 this moves src 16 bytes, to the top row, from which adding pitch steps down.
          if (pitch < 0) src += static_cast<std::ptrdiff_t>(-pitch) * (bm.rows - 1);
          _atlas.Write(page, x, y, glyph.width, glyph.height, src, pitch);
        } else {
          Log::Warning("glyph U+{:04X} at {} px does not fit an atlas page", static_cast<unsigned>(cp), pixelSize);
        }
      }
    }
  }
  // The cache and the callers keep this address, so _glyphs must be a container that does not move
  // its elements on push_back.
  _glyphs.push_back(glyph);
  const Glyph* stored = &_glyphs.back();
  _glyphCache.emplace(key, stored);
  return stored;
}

LineMetrics TextSystem::GetLineMetrics(FontStyle style, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  const std::uint32_t key = (static_cast<std::uint32_t>(style) << 16) | static_cast<std::uint32_t>(pixelSize);
  if (auto it = _metricsCache.find(key); it != _metricsCache.end()) return it->second;
  LineMetrics metrics{0.8f * pixelSize, 0.2f * pixelSize, 1.2f * pixelSize};
  const auto& chain = _chains[static_cast<int>(style)];
  if (!chain.empty()) {
    Slot* slot = Resolve(chain.front());
    if (slot && SetSize(*slot, pixelSize)) {
      const FT_Size_Metrics& m = slot->face->size->metrics;
      metrics.ascent = static_cast<float>(m.ascender) / 64.0f;
      // FreeType's descender is negative below the baseline; with the sign turned, -320 becomes 5
      // px.
      metrics.descent = -static_cast<float>(m.descender) / 64.0f;
      metrics.lineHeight = static_cast<float>(m.height) / 64.0f;
    }
  }
  _metricsCache.emplace(key, metrics);
  return metrics;
}

// Kerning exists only within one face, so glyphs from different fonts get 0, as do blanks and
// missing glyphs, whose index is 0.
float TextSystem::GetKerning(const Glyph& left, const Glyph& right, int pixelSize) {
  if (left.font != right.font || left.glyphIndex == 0 || right.glyphIndex == 0) return 0;
  if (left.font >= _slots.size()) return 0;
  Slot& slot = *_slots[left.font];
  if (!slot.face || !FT_HAS_KERNING(slot.face)) return 0;
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  const std::uint64_t key = (static_cast<std::uint64_t>(left.font) << 56) ^
                            (static_cast<std::uint64_t>(pixelSize) << 40) ^
                            (static_cast<std::uint64_t>(left.glyphIndex & 0xFFFFF) << 20) ^
                            static_cast<std::uint64_t>(right.glyphIndex & 0xFFFFF);
  if (auto it = _kerningCache.find(key); it != _kerningCache.end()) return it->second;
  float value = 0;
  FT_Vector delta{};
  if (SetSize(slot, pixelSize) &&
      FT_Get_Kerning(slot.face, left.glyphIndex, right.glyphIndex, FT_KERNING_UNFITTED, &delta) == 0)
    value = static_cast<float>(delta.x) / 64.0f;
  _kerningCache.emplace(key, value);
  return value;
}

}  // namespace engine
