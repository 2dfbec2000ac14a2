/*
 * Collects quads in draw order and opens a new run where the texture or clip differs from the run
 * before.
 */
#include "engine/ui/UiBatch.h"

#include <algorithm>

namespace engine {

void UiBatch::Begin(int targetWidth, int targetHeight) {
  _width = targetWidth;
  _height = targetHeight;
  _vertices.clear();
  _runs.clear();
}

void UiBatch::AddQuad(const UiVertex (&c)[4], const UiTextureKey& texture, const UiClipRect& clip) {
  float x0 = c[0].position.x, x1 = x0, y0 = c[0].position.y, y1 = y0;
  for (const UiVertex& v : c) {
    x0 = std::min(x0, v.position.x);
    x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y);
    y1 = std::max(y1, v.position.y);
  }
  // Tests the bounding box, so a rotated quad whose box overlaps the clip stays. Touching an edge
  // counts as outside.
  if (x1 <= clip.x || x0 >= clip.x + clip.width || y1 <= clip.y || y0 >= clip.y + clip.height) return;
  auto quad = static_cast<std::uint32_t>(quadCount());
  // Compared with the last run alone to keep draw order: textures A, B, A give three runs.
  if (_runs.empty() || !(_runs.back().texture == texture) || !(_runs.back().clip == clip))
    _runs.push_back({texture, clip, quad, 0});
  ++_runs.back().quadCount;
  _vertices.insert(_vertices.end(), std::begin(c), std::end(c));
}

}  // namespace engine
