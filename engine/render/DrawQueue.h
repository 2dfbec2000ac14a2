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
  glm::mat4 model{1.0f};            // object to world
  std::uint32_t layerBit = 1u;      // 1 << layer; a camera draws it when its mask has this bit
  bool shadowOnly = false;          // drawn into the shadow map alone (merged caster geometry)
};

struct QueuedDraw {
  DrawItem item;
  Bounds worldBounds;
};

// Indices into DrawQueue::Items(), in drawing order. Reused frame to frame to avoid allocation.
struct DrawList {
  std::vector<std::uint32_t> opaque;
  std::vector<std::uint32_t> transparent;
  std::vector<std::pair<float, std::uint32_t>> scratch;
};

class DrawQueue {
 public:
  void Clear() { _items.clear(); }
  // `localBounds` is the mesh's own box; the queue keeps the moved box for culling.
  void Add(const DrawItem& item, const Bounds& localBounds);
  // `frustum` may be null to skip frustum culling (shadow casters behind the camera still count).
  void Select(std::uint32_t cullingMask, const glm::mat4& view, const Frustum* frustum, DrawList& out) const;
  const std::vector<QueuedDraw>& Items() const { return _items; }

 private:
  std::vector<QueuedDraw> _items;
};

}  // namespace engine::render
