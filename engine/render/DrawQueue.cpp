#include "engine/render/DrawQueue.h"

#include <algorithm>

namespace engine::render {

void DrawQueue::Add(const DrawItem& item, const Bounds& localBounds) {
  _items.push_back({item, localBounds.Transformed(item.model), _openCell});
}

void DrawQueue::BeginCell(const Bounds& worldBounds) {
  _cells.push_back(worldBounds);
  _openCell = static_cast<std::int32_t>(_cells.size() - 1);
}

void DrawQueue::Select(std::uint32_t cullingMask, const glm::mat4& view, const Frustum* frustum, DrawList& out,
                       bool ordered) const {
  out.opaque.clear();
  out.transparent.clear();
  out.scratch.clear();
  out.cellVisible.assign(_cells.size(), 1);
  out.cellsCulled = 0;
  if (frustum)
    for (std::size_t c = 0; c < _cells.size(); ++c)
      if (!frustum->Intersects(_cells[c])) {
        out.cellVisible[c] = 0;
        ++out.cellsCulled;
      }
  const glm::vec4 zRow(view[0][2], view[1][2], view[2][2], view[3][2]);
  for (std::uint32_t i = 0; i < _items.size(); ++i) {
    const QueuedDraw& q = _items[i];
    if ((q.item.layerBit & cullingMask) == 0) continue;
    if (q.cell >= 0 && !out.cellVisible[static_cast<std::size_t>(q.cell)]) continue;
    if (frustum && !frustum->Intersects(q.worldBounds)) continue;
    // The camera looks down -Z, so distance in front of it is -z in view space.
    const float distance = -glm::dot(zRow, glm::vec4(q.worldBounds.Center(), 1.0f));
    // Transparent keys are negated so one ascending sort serves both lists.
    out.scratch.emplace_back(q.item.material.transparent ? -distance : distance, i);
  }
  // Ties break on submission order so the result never flickers between frames.
  if (ordered) std::sort(out.scratch.begin(), out.scratch.end());
  for (const auto& [key, i] : out.scratch) {
    (void)key;
    (_items[i].item.material.transparent ? out.transparent : out.opaque).push_back(i);
  }
}

}  // namespace engine::render
