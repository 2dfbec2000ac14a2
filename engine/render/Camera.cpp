/*
 * Turns camera settings into a projection matrix, orders cameras by depth and tests world boxes
 * against the view volume. DrawQueue::Select runs that box test on whole cells first, then on
 * single items.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

namespace engine::render {

glm::mat4 ProjectionMatrix(const CameraParams& c, float aspect) {
  aspect = aspect > 0.0f ? aspect : 1.0f;
  const float nearClip = std::max(c.nearClip, 1e-4f);
  // Keeping far beyond near stops the depth range from collapsing to zero, which both projections
  // divide by.
  const float farClip = std::max(c.farClip, nearClip + 1e-3f);
  if (c.projection == Projection::Orthographic) {
    const float h = c.orthographicSize, w = h * aspect;
    return glm::ortho(-w, w, -h, h, nearClip, farClip);
  }
  const float fov = std::clamp(c.fieldOfView, 1.0f, 179.0f);
  return glm::perspective(glm::radians(fov), aspect, nearClip, farClip);
}

void SortByDepth(std::vector<const CameraParams*>& cameras) {
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const CameraParams* a, const CameraParams* b) { return a->depth < b->depth; });
}

Frustum Frustum::FromMatrix(const glm::mat4& m) {
  Frustum f;
  // A point is inside when -w <= x, y, z <= w in clip space, so each plane is the w row plus or
  // minus another row.
  const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
  f.planes[0] = row3 + row0;
  f.planes[1] = row3 - row0;
  f.planes[2] = row3 + row1;
  f.planes[3] = row3 - row1;
  f.planes[4] = row3 + row2;
  f.planes[5] = row3 - row2;
  for (glm::vec4& p : f.planes) p /= glm::length(glm::vec3(p));
  return f;
}

bool Frustum::Intersects(const Bounds& b) const {
  const glm::vec3 c = b.Center(), e = b.Extents();
  for (const glm::vec4& p : planes) {
    // r is the box's reach along the plane normal. A box outside near a frustum corner can still
    // pass, so true means "maybe visible".
    const float r = e.x * std::abs(p.x) + e.y * std::abs(p.y) + e.z * std::abs(p.z);
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  }
  return true;
}

}  // namespace engine::render
