#pragma once
// Small value types of the interface: rectangles and 2D affine maps in canvas space, where
// x grows to the right and y grows upwards (as everywhere in the engine). Screen pixels of a
// canvas use the same orientation with the origin at the bottom-left corner of the window.
#include <algorithm>
#include <cstdint>
#include <glm/common.hpp>
#include <glm/vec2.hpp>

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // bottom-left corner and size
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  glm::vec2 min() const { return {x, y}; }
  glm::vec2 max() const { return {x + width, y + height}; }
  glm::vec2 size() const { return {width, height}; }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(glm::vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  bool Overlaps(const Rect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
  Rect Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
  }
  static Rect MinMax(glm::vec2 mn, glm::vec2 mx) { return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y}; }
  bool operator==(const Rect&) const = default;
};

// Columns ax, ay and translation t: p' = ax * p.x + ay * p.y + t.
struct UiMatrix {
  glm::vec2 ax{1, 0}, ay{0, 1}, t{0, 0};
  glm::vec2 Apply(glm::vec2 p) const { return ax * p.x + ay * p.y + t; }
  glm::vec2 ApplyVector(glm::vec2 v) const { return ax * v.x + ay * v.y; }
  UiMatrix operator*(const UiMatrix& o) const { return {ApplyVector(o.ax), ApplyVector(o.ay), Apply(o.t)}; }
  // False when the map is degenerate (scale 0): nothing maps back.
  bool Invert(UiMatrix& out) const {
    float det = ax.x * ay.y - ay.x * ax.y;
    if (det == 0.0f) return false;
    float inv = 1.0f / det;
    out.ax = glm::vec2(ay.y, -ax.y) * inv;
    out.ay = glm::vec2(-ay.x, ax.x) * inv;
    out.t = -(out.ax * t.x + out.ay * t.y);
    return true;
  }
  // Axis-aligned bounds of a local rect after mapping.
  Rect Bounds(const Rect& r) const {
    glm::vec2 c[4] = {Apply({r.x, r.y}), Apply({r.x, r.yMax()}), Apply({r.xMax(), r.yMax()}), Apply({r.xMax(), r.y})};
    glm::vec2 mn = c[0], mx = c[0];
    for (auto& p : c) {
      mn = glm::min(mn, p);
      mx = glm::max(mx, p);
    }
    return Rect::MinMax(mn, mx);
  }
};

}  // namespace engine
