/*
 * Collects interface quads for one target and groups them into runs as they arrive. Begin has to
 * come first, because it puts the target rectangle on the clip stack that the other calls read
 * from. Rectangles and gradients are turned into four corners and go through AddQuad, which culls
 * against the top clip and then extends or opens a run.
 */
#include "engine/render/SpriteBatch.h"

#include <algorithm>

namespace engine::render {

PixelRect PixelRect::Intersect(const PixelRect& o) const {
  const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  const float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  // Disjoint rectangles get a size of zero, not a negative one: x spans 0 to 10 and 20 to 25 give
  // x 20, width 0.
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

void SpriteBatch::Begin(int targetWidth, int targetHeight) {
  _width = targetWidth;
  _height = targetHeight;
  _vertices.clear();
  _runs.clear();
  _clips.clear();
  _clips.push_back({0.0f, 0.0f, static_cast<float>(targetWidth), static_cast<float>(targetHeight)});
}

void SpriteBatch::PushClip(const PixelRect& rect) { _clips.push_back(_clips.back().Intersect(rect)); }

void SpriteBatch::PopClip() {
  if (_clips.size() > 1) _clips.pop_back();  // the target clip stays; an extra pop is harmless
}

void SpriteBatch::AddRect(const PixelRect& r, TextureHandle texture, glm::u8vec4 color, const UvRect& uv) {
  AddGradientRect(r, texture, color, color, uv);
}

void SpriteBatch::AddGradientRect(const PixelRect& r, TextureHandle texture, glm::u8vec4 top, glm::u8vec4 bottom,
                                  const UvRect& uv) {
  const SpriteVertex q[4] = {
      {{r.x, r.y}, {uv.u0, uv.v0}, top},
      {{r.x + r.width, r.y}, {uv.u1, uv.v0}, top},
      {{r.x + r.width, r.y + r.height}, {uv.u1, uv.v1}, bottom},
      {{r.x, r.y + r.height}, {uv.u0, uv.v1}, bottom},
  };
  AddQuad(q, texture);
}

// The cull uses the bounding box of the corners, so a rotated quad may be kept although only its
// box touches the clip.
void SpriteBatch::AddQuad(const SpriteVertex (&c)[4], TextureHandle texture) {
  const PixelRect& clip = _clips.back();
  float x0 = c[0].position.x, x1 = x0, y0 = c[0].position.y, y1 = y0;
  for (const SpriteVertex& v : c) {
    x0 = std::min(x0, v.position.x);
    x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y);
    y1 = std::max(y1, v.position.y);
  }
  // Quads wholly outside the clip (scrolled away) cost nothing, and do not split a run.
  if (!PixelRect{x0, y0, x1 - x0, y1 - y0}.Overlaps(clip)) return;
  const auto quad = static_cast<std::uint32_t>(QuadCount());
  // Only the last run is compared, which preserves draw order: textures A, B, A make three runs.
  if (_runs.empty() || _runs.back().texture != texture || _runs.back().clip.x != clip.x ||
      _runs.back().clip.y != clip.y || _runs.back().clip.width != clip.width ||
      _runs.back().clip.height != clip.height) {
    _runs.push_back({texture, clip, quad, 0});
  }
  ++_runs.back().quadCount;
  _vertices.insert(_vertices.end(), std::begin(c), std::end(c));
}

}  // namespace engine::render
