#pragma once
// CPU-side glyph pages. The renderer polls each page's version, uploads the dirty rectangle and
// clears it; positions inside a page never move, so only a page resize (see Epoch) makes
// previously computed texture coordinates stale.
#include <cstdint>
#include <vector>

namespace engine {

struct AtlasRect {
  int x = 0, y = 0, width = 0, height = 0;  // pixels
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};

struct AtlasPage {
  int width = 0, height = 0;         // pixels, powers of two
  std::vector<std::uint8_t> pixels;  // R8 coverage, row-major, width * height bytes
  std::uint32_t version = 0;         // bumped on every write or resize
  AtlasRect dirty;                   // union of changes since the last ClearDirty; whole page after a resize
};

struct GlyphAtlasDef {
  int initialPageSize = 512;  // pixels per side of a new page
  int maxPageSize = 2048;     // a full page grows by doubling until this, then a new page opens
  int padding = 1;            // empty pixels kept around each glyph against bilinear bleeding
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(const GlyphAtlasDef& def = {});

  // Reserves width x height pixels; false only when the box is larger than a whole page.
  bool Allocate(int width, int height, int& page, int& x, int& y);
  // Copies an 8-bit coverage bitmap (pitch: bytes per source row) into a reserved box.
  void Write(int page, int x, int y, int width, int height, const std::uint8_t* src, int pitch);
  void ClearDirty(int page);
  // Drops every glyph box; pages keep their memory.
  void Clear();

  int PageCount() const { return static_cast<int>(_pages.size()); }
  const AtlasPage& Page(int index) const { return _pages[static_cast<std::size_t>(index)]; }
  // Increments whenever any page changes size: quads laid out under an older epoch need new uvs.
  std::uint32_t Epoch() const { return _epoch; }

 private:
  struct Shelf {
    int y, height, cursorX;
  };
  struct PageState {
    std::vector<Shelf> shelves;
    int nextShelfY = 0;
  };

  bool TryPlace(int page, int width, int height, int& x, int& y);
  void Grow(int page);
  void MarkDirty(AtlasPage& page, const AtlasRect& rect);

  GlyphAtlasDef _def;
  std::vector<AtlasPage> _pages;
  std::vector<PageState> _states;
  std::uint32_t _epoch = 0;
};

}  // namespace engine
