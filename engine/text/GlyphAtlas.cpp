/*
 * Packs glyph boxes into square pages by placing them left to right on horizontal shelves.
 * Allocate finds room through TryPlace, enlarges the last page with Grow when it is full, and
 * opens another page at the size limit; Write then fills the box. _pages holds the pixels and
 * _states the shelves under the same index, so both must change together.
 */
#include "engine/text/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

namespace engine {

GlyphAtlas::GlyphAtlas(const GlyphAtlasDef& def) : _def(def) {
  _def.initialPageSize = std::max(16, _def.initialPageSize);
  // Uses the initial size clamped just above, so the order matters: 8 and 4 become 16 and 16.
  _def.maxPageSize = std::max(_def.initialPageSize, _def.maxPageSize);
  _def.padding = std::max(0, _def.padding);
}

bool GlyphAtlas::Allocate(int width, int height, int& page, int& x, int& y) {
  const int w = width + _def.padding;
  const int h = height + _def.padding;
  // w and h already hold the padding after the glyph; this adds the one before it. With a limit of
  // 2048 and padding 1, a width of 2046 passes and 2047 does not.
  if (w + _def.padding > _def.maxPageSize || h + _def.padding > _def.maxPageSize) return false;
  // Only the last page is still being filled: earlier ones were full at the largest size.
  if (!_pages.empty()) {
    const int last = PageCount() - 1;
    for (;;) {
      if (TryPlace(last, w, h, x, y)) {
        page = last;
        return true;
      }
      if (_pages[static_cast<std::size_t>(last)].width >= _def.maxPageSize) break;
      Grow(last);
    }
  }
  AtlasPage fresh;
  fresh.width = fresh.height = _def.initialPageSize;
  fresh.pixels.assign(static_cast<std::size_t>(fresh.width) * fresh.height, 0);
  fresh.dirty = {0, 0, fresh.width, fresh.height};
  fresh.version = 1;
  _pages.push_back(std::move(fresh));
  _states.emplace_back();
  page = PageCount() - 1;
  // The size check at the top makes this end: an empty page fits the box at the latest when it has
  // grown to the limit.
  for (;;) {
    if (TryPlace(page, w, h, x, y)) return true;
    Grow(page);
  }
}

// Sets x and y only on success. With padding 1 a 10x16 glyph arrives as 11x17: the first shelf
// starts at y 1 with height 20, the glyph sits at (1, 1), the cursor moves to 12 and the next
// shelf starts at 21.
bool GlyphAtlas::TryPlace(int pageIndex, int w, int h, int& x, int& y) {
  AtlasPage& page = _pages[static_cast<std::size_t>(pageIndex)];
  PageState& state = _states[static_cast<std::size_t>(pageIndex)];
  const int pad = _def.padding;
  // Best-fitting shelf: the lowest one tall enough wastes the least height.
  Shelf* best = nullptr;
  for (Shelf& shelf : state.shelves) {
    if (shelf.height >= h && shelf.cursorX + w + pad <= page.width && (!best || shelf.height < best->height))
      best = &shelf;
  }
  if (!best) {
    // Zero means the page has no shelf yet, so the first one leaves the padding free at the top
    // edge.
    const int top = state.nextShelfY == 0 ? pad : state.nextShelfY;
    if (top + h > page.height || w + 2 * pad > page.width) return false;
    // Round shelf heights up a little so glyphs of one size share shelves.
    const int shelfHeight = std::min(page.height - top, (h + 3) & ~3);
    state.shelves.push_back({top, shelfHeight, pad});
    state.nextShelfY = top + shelfHeight;
    best = &state.shelves.back();
  }
  x = best->cursorX;
  y = best->y;
  best->cursorX += w;
  return true;
}

// Keeps every box at its pixel position and adds room to the right and below, so the shelves stay
// valid. Texture coordinates do change: pixel 256 is 0.5 of 512 but 0.25 of 1024, hence the new
// epoch.
void GlyphAtlas::Grow(int pageIndex) {
  AtlasPage& page = _pages[static_cast<std::size_t>(pageIndex)];
  const int newSize = page.width * 2;
  std::vector<std::uint8_t> grown(static_cast<std::size_t>(newSize) * newSize, 0);
  // Copied row by row because the row length differs between the two buffers.
  for (int row = 0; row < page.height; ++row)
    std::memcpy(&grown[static_cast<std::size_t>(row) * newSize],
                &page.pixels[static_cast<std::size_t>(row) * page.width], static_cast<std::size_t>(page.width));
  page.pixels.swap(grown);
  page.width = page.height = newSize;
  page.dirty = {0, 0, newSize, newSize};
  ++page.version;
  ++_epoch;
}

// The box must lie inside the page, as one from Allocate does; the copy is not clipped.
void GlyphAtlas::Write(int pageIndex, int x, int y, int width, int height, const std::uint8_t* src, int pitch) {
  AtlasPage& page = _pages[static_cast<std::size_t>(pageIndex)];
  for (int row = 0; row < height; ++row)
    std::memcpy(&page.pixels[static_cast<std::size_t>(y + row) * page.width + x],
                src + static_cast<std::ptrdiff_t>(row) * pitch, static_cast<std::size_t>(width));
  MarkDirty(page, {x, y, width, height});
}

void GlyphAtlas::MarkDirty(AtlasPage& page, const AtlasRect& r) {
  ++page.version;
  if (r.IsEmpty()) return;
  // An empty rectangle sits at (0, 0), and a union with it would stretch the upload to the page
  // corner.
  if (page.dirty.IsEmpty()) {
    page.dirty = r;
    return;
  }
  // For example {0, 0, 10, 10} and {20, 5, 4, 4} become {0, 0, 24, 10}.
  const int x0 = std::min(page.dirty.x, r.x), y0 = std::min(page.dirty.y, r.y);
  const int x1 = std::max(page.dirty.x + page.dirty.width, r.x + r.width);
  const int y1 = std::max(page.dirty.y + page.dirty.height, r.y + r.height);
  page.dirty = {x0, y0, x1 - x0, y1 - y0};
}

void GlyphAtlas::ClearDirty(int page) { _pages[static_cast<std::size_t>(page)].dirty = {}; }

void GlyphAtlas::Clear() {
  for (std::size_t i = 0; i < _pages.size(); ++i) {
    // Old coverage would otherwise show in the padding around glyphs placed later.
    std::fill(_pages[i].pixels.begin(), _pages[i].pixels.end(), std::uint8_t{0});
    _pages[i].dirty = {0, 0, _pages[i].width, _pages[i].height};
    ++_pages[i].version;
    _states[i] = {};
  }
  // Glyphs may land on other pages or spots now: every cached quad is stale.
  ++_epoch;
}

}  // namespace engine
