#pragma once
// The frame's submitted draws and the per-camera selection: layer mask, frustum, then order
// (opaque near to far so depth testing rejects hidden pixels early, transparent far to near so
// blending composes correctly). Pure CPU, so it is tested and measured without a GPU.
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <utility>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Handles.h"
#include "engine/render/Material.h"
#include "engine/render/MeshData.h"

namespace engine::render {

struct DrawItem {
  MeshHandle mesh;
  Material material;
  glm::mat4 model{1.0f};        // object to world
  std::uint32_t layerBit = 1u;  // 1 << layer; a camera draws it when its mask has this bit
};

struct QueuedDraw {
  DrawItem item;
  Bounds worldBounds;
  std::int32_t cell = -1;  // the cell it was submitted in, or -1
};

// Indices into DrawQueue::Items(), in drawing order. Reused frame to frame to avoid allocation.
struct DrawList {
  std::vector<std::uint32_t> opaque;
  std::vector<std::uint32_t> transparent;
  std::vector<std::pair<float, std::uint32_t>> scratch;
  std::vector<std::uint8_t> cellVisible;
  int cellsCulled = 0;  // cells the last Select rejected whole
};

class DrawQueue {
 public:
  void Clear() {
    _items.clear();
    _cells.clear();
    _openCell = -1;
  }
  // Items added between BeginCell and EndCell belong to a cell with this world box (it must hold
  // them all): one test against the box rejects them all for a frustum that misses it.
  void BeginCell(const Bounds& worldBounds);
  void EndCell() { _openCell = -1; }
  std::size_t CellCount() const { return _cells.size(); }
  // `localBounds` is the mesh's own box; the queue keeps the moved box for culling.
  void Add(const DrawItem& item, const Bounds& localBounds);
  // `frustum` may be null to skip frustum culling (shadow casters behind the camera still count).
  // `ordered` false leaves the lists in submission order: a depth-only pass ends with the same
  // depths in any order, and sorting thousands of casters a frame bought it nothing.
  void Select(std::uint32_t cullingMask, const glm::mat4& view, const Frustum* frustum, DrawList& out,
              bool ordered = true) const;
  const std::vector<QueuedDraw>& Items() const { return _items; }

 private:
  std::vector<QueuedDraw> _items;
  std::vector<Bounds> _cells;
  std::int32_t _openCell = -1;
};

}  // namespace engine::render
