/*
 * Shapes and paints are closures evaluated per point: combinators wrap other closures, and
 * Image::Fill calls the finished shape at each pixel centre, turns its distance into coverage and
 * blends the paint's colour in. Pixels stay premultiplied from one drawing call to the next, so
 * later calls lie over earlier ones; colours become straight again in At and SavePng. Distances
 * must stay in pixels for the edge ramp to be right, which is why Place rescales its result.
 */
#include "Painter.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <stb/stb_image_write.h>

#include "engine/text/TextLayout.h"

namespace paint {
namespace {
constexpr float kPi = 3.14159265358979f;
vec2 Dir(float deg) { return {std::cos(deg * kPi / 180), std::sin(deg * kPi / 180)}; }
}  // namespace

Color Hex(std::uint32_t rgb, float alpha) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}
// Blends the four channels alike and doesn't clamp t; the gradients clamp before calling. Sample
// also uses it on premultiplied pixels.
Color Mix(Color a, Color b, float t) { return a + (b - a) * t; }
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

Sdf Circle(vec2 c, float r) {
  return [=](vec2 p) { return glm::length(p - c) - r; };
}

Sdf Ellipse(vec2 c, vec2 radii) {
  // Scaled-circle distance is close enough for the gentle ellipses we draw.
  return [=](vec2 p) {
    const vec2 q = (p - c) / radii;
    const float k = glm::length(q);
    // The shorter radius scales the result, so distance along the longer axis comes out too small:
    // with radii 24 and 28, Grow by 6 adds 6 across but 7 lengthwise. Neither radius may be zero.
    return (k - 1.0f) * std::min(radii.x, radii.y);
  };
}

Sdf Box(vec2 c, vec2 half, float radius) {
  return [=](vec2 p) {
    // Shrinking the box by radius and subtracting radius at the end rounds the corners while the
    // outer size stays the same. Keep radius within the smaller half extent. For half {10, 6},
    // radius 2 and a point 12 right of the centre, q is (4, -4) and the result 4 - 2 = 2.
    const vec2 q = glm::abs(p - c) - half + vec2(radius);
    return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
  };
}

Sdf Segment(vec2 a, vec2 b, float radius) {
  return [=](vec2 p) {
    const vec2 pa = p - a, ba = b - a;
    // Clamping to the ends gives round caps. The ends must differ, or this divides zero by zero.
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - radius;
  };
}

Sdf Polygon(std::vector<vec2> v) {
  return [v = std::move(v)](vec2 p) {
    // Holds the squared distance to the nearest edge, so one square root at the end is enough. The
    // list must not be empty, and neighbouring points must differ.
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    const std::size_t n = v.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
      const vec2 e = v[j] - v[i], w = p - v[i];
      const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
      d = std::min(d, glm::dot(b, b));
      const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
      // Flips the sign when the edge crosses the horizontal ray from p, whichever way the outline
      // winds. An odd number of crossings means inside.
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

Sdf Star(vec2 c, float outer, float inner, int points, float rot) {
  std::vector<vec2> v;
  for (int i = 0; i < points * 2; ++i)
    v.push_back(c + Dir(rot + 180.0f * static_cast<float>(i) / static_cast<float>(points)) * (i % 2 ? inner : outer));
  return Polygon(std::move(v));
}

Sdf Ring(vec2 c, float r, float width) {
  return [=](vec2 p) { return std::abs(glm::length(p - c) - r) - width * 0.5f; };
}

Sdf Arc(vec2 c, float r, float width, float from, float to, bool) {
  // Wraps the sweep into 0 up to 360, so -45 to 45 gives 90. Ends a full turn apart give 0; use
  // Ring for a closed circle.
  const float span = std::fmod(to - from + 720.0f, 360.0f);
  const vec2 e0 = c + Dir(from) * r, e1 = c + Dir(to) * r;
  return [=](vec2 p) {
    const vec2 d = p - c;
    const float a = std::atan2(d.y, d.x) * 180.0f / kPi;
    const float t = std::fmod(a - from + 720.0f, 360.0f);
    if (t <= span) return std::abs(glm::length(d) - r) - width * 0.5f;
    return std::min(glm::length(p - e0), glm::length(p - e1)) - width * 0.5f;
  };
}

Sdf Halfplane(vec2 point, vec2 n) {
  // Unit length makes the dot product a true distance, so a zero normal is not allowed.
  const vec2 nn = glm::normalize(n);
  return [=](vec2 p) { return glm::dot(p - point, nn); };
}

Sdf Union(Sdf a, Sdf b) {
  return [=](vec2 p) { return std::min(a(p), b(p)); };
}
Sdf Union(std::vector<Sdf> parts) {
  return [parts = std::move(parts)](vec2 p) {
    // An empty list stays this far away and covers nothing.
    float d = 1e9f;
    for (const Sdf& s : parts) d = std::min(d, s(p));
    return d;
  };
}
Sdf Intersect(Sdf a, Sdf b) {
  // The edge is exact, but outside a corner the distance is too small, so Grow leaves such corners
  // sharp instead of rounding them. Subtract behaves alike.
  return [=](vec2 p) { return std::max(a(p), b(p)); };
}
Sdf Subtract(Sdf a, Sdf b) {
  return [=](vec2 p) { return std::max(a(p), -b(p)); };
}
Sdf Grow(Sdf a, float by) {
  return [=](vec2 p) { return a(p) - by; };
}
Sdf Outline(Sdf a, float width) {
  return [=](vec2 p) { return std::abs(a(p)) - width * 0.5f; };
}
Sdf Move(Sdf a, vec2 by) {
  return [=](vec2 p) { return a(p - by); };
}
Sdf Rotate(Sdf a, vec2 pivot, float degrees) {
  // Turns the query point back by the angle, which turns the shape forward, clockwise on screen:
  // 90 degrees brings the top to the right.
  const float cs = std::cos(-degrees * kPi / 180), sn = std::sin(-degrees * kPi / 180);
  return [=](vec2 p) {
    const vec2 d = p - pivot;
    return a(pivot + vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs));
  };
}
Sdf Place(Sdf unit, vec2 origin, float size) {
  const float k = size / 100.0f;
  // Multiplying by k turns unit distances back into pixels. At size 80 a unit distance of 5 is 4
  // pixels; without this, soft edges and later Grow amounts would scale with the icon.
  return [=](vec2 p) { return unit((p - origin) / k) * k; };
}

Paint Solid(Color c) {
  return [=](vec2) { return c; };
}
Paint VerticalGradient(float y0, Color top, float y1, Color bottom) {
  return [=](vec2 p) { return Mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}
Paint RadialGradient(vec2 c, float r, Color inner, Color outer) {
  return [=](vec2 p) { return Mix(inner, outer, std::clamp(glm::length(p - c) / r, 0.0f, 1.0f)); };
}

Image::Image(int w, int h) : _w(w), _h(h), _px(static_cast<std::size_t>(w) * h, glm::vec4(0)) {}

void Image::Fill(const Sdf& shape, const Paint& paintAt, float softness) {
  const float soft = std::max(1.0f, softness);
  for (int y = 0; y < _h; ++y)
    for (int x = 0; x < _w; ++x) {
      const vec2 p(x + 0.5f, y + 0.5f);
      const float d = shape(p);
      // Half coverage on the edge, full at soft / 2 inside, none at soft / 2 outside. A softness
      // below 1 has been raised to 1.
      const float cover = std::clamp(0.5f - d / soft, 0.0f, 1.0f);
      if (cover <= 0) continue;
      const Color c = paintAt(p);
      const float a = c.a * cover;
      glm::vec4& dst = _px[static_cast<std::size_t>(y) * _w + x];
      // Source-over on premultiplied values: the colour is multiplied by its alpha here, once.
      dst = glm::vec4(glm::vec3(c) * a, a) + dst * (1.0f - a);
    }
}

void Image::Draw(const Image& o, int ox, int oy, float opacity) {
  for (int y = 0; y < o._h; ++y)
    for (int x = 0; x < o._w; ++x) {
      const int tx = ox + x, ty = oy + y;
      if (tx < 0 || ty < 0 || tx >= _w || ty >= _h) continue;
      const glm::vec4 s = o._px[static_cast<std::size_t>(y) * o._w + x] * opacity;
      glm::vec4& dst = _px[static_cast<std::size_t>(ty) * _w + tx];
      dst = s + dst * (1.0f - s.a);
    }
}

void Image::Text(engine::TextSystem& text, const std::string& utf8, vec2 at, float size, Color color, bool bold,
                 bool centred) {
  engine::TextLayout layout(text);
  engine::TextSettings settings;
  settings.fontSize = size;
  settings.style = bold ? engine::FontStyle::Bold : engine::FontStyle::Regular;
  settings.horizontalOverflow = engine::HorizontalOverflow::Overflow;
  settings.verticalOverflow = engine::VerticalOverflow::Overflow;
  settings.color = color;
  engine::TextMesh mesh;
  layout.Layout(utf8, settings, {0, 0}, mesh);
  const float shift = centred ? -mesh.size.x * 0.5f : 0.0f;
  const engine::GlyphAtlas& atlas = text.Atlas();
  // Glyph pixels are copied one to one from the atlas at rounded positions, without scaling,
  // reading one coverage byte per pixel. Just the quad's top colour is used.
  for (const engine::GlyphQuad& q : mesh.quads) {
    const engine::AtlasPage& page = atlas.Page(q.page);
    const int sx = static_cast<int>(std::lround(q.uvMin.x * page.width));
    const int sy = static_cast<int>(std::lround(q.uvMin.y * page.height));
    const int w = static_cast<int>(std::lround(q.max.x - q.min.x));
    const int h = static_cast<int>(std::lround(q.max.y - q.min.y));
    const int dx = static_cast<int>(std::lround(at.x + shift + q.min.x));
    const int dy = static_cast<int>(std::lround(at.y + q.min.y));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int tx = dx + x, ty = dy + y;
        if (tx < 0 || ty < 0 || tx >= _w || ty >= _h) continue;
        const float a = q.colorTop.a * page.pixels[static_cast<std::size_t>(sy + y) * page.width + sx + x] / 255.0f;
        glm::vec4& dst = _px[static_cast<std::size_t>(ty) * _w + tx];
        dst = glm::vec4(glm::vec3(q.colorTop) * a, a) + dst * (1.0f - a);
      }
  }
}

glm::vec4 Image::Sample(float x, float y) const {
  // Pixel centres lie at .5, so Sample(0.5, 0.5) returns the first pixel and x = 1 mixes the first
  // two equally.
  x = std::clamp(x - 0.5f, 0.0f, static_cast<float>(_w - 1));
  y = std::clamp(y - 0.5f, 0.0f, static_cast<float>(_h - 1));
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, _w - 1), y1 = std::min(y0 + 1, _h - 1);
  const float fx = x - x0, fy = y - y0;
  auto px = [&](int a, int b) { return _px[static_cast<std::size_t>(b) * _w + a]; };
  return Mix(Mix(px(x0, y0), px(x1, y0), fx), Mix(px(x0, y1), px(x1, y1), fx), fy);
}

void Image::DrawScaled(const Image& src, float x, float y, float w, float h, glm::vec4 border, float opacity) {
  // border is (left, bottom, right, top) in source pixels, the order slicing metadata uses.
  const float l = border.x, b = border.y, r = border.z, t = border.w;
  const float sw = static_cast<float>(src._w), sh = static_cast<float>(src._h);
  // When the borders don't fit the target they shrink together. Borders 32 + 28 in a height of 56
  // give k = 0.933, and no middle remains.
  const float kx = (l + r) > 0 ? std::min(1.0f, w / (l + r)) : 1.0f;
  const float ky = (t + b) > 0 ? std::min(1.0f, h / (t + b)) : 1.0f;
  // Maps a target offset to a source one. For a 96-pixel source with borders 24 drawn 620 wide, 10
  // maps to 10, 310 to 48 and 610 to 86.
  auto mapAxis = [](float d, float size, float lo, float hi, float srcSize, float k) {
    lo *= k;
    hi *= k;
    if (lo + hi <= 0) return d / size * srcSize;
    if (d < lo) return d / k;
    if (d > size - hi) return srcSize - (size - d) / k;
    const float mid = size - lo - hi, srcMid = srcSize - (lo + hi) / k;
    return lo / k + (mid > 0 ? (d - lo) / mid * srcMid : 0.0f);
  };
  constexpr int kSs = 3;  // supersampling per axis keeps downscaled sprites smooth
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const int x1 = static_cast<int>(std::ceil(x + w)), y1 = static_cast<int>(std::ceil(y + h));
  for (int ty = std::max(0, y0); ty < std::min(_h, y1); ++ty)
    for (int tx = std::max(0, x0); tx < std::min(_w, x1); ++tx) {
      glm::vec4 acc(0);
      for (int sy = 0; sy < kSs; ++sy)
        for (int sx = 0; sx < kSs; ++sx) {
          const float dx = tx + (sx + 0.5f) / kSs - x, dy = ty + (sy + 0.5f) / kSs - y;
          // Skipped samples still count in the division by nine, so a pixel partly outside the
          // rectangle gets a partial edge.
          if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
          acc += src.Sample(mapAxis(dx, w, l, r, sw, kx), mapAxis(dy, h, t, b, sh, ky));
        }
      acc *= opacity / (kSs * kSs);
      glm::vec4& dst = _px[static_cast<std::size_t>(ty) * _w + tx];
      dst = acc + dst * (1.0f - acc.a);
    }
}

Color Image::At(int x, int y) const {
  const glm::vec4 p = _px[static_cast<std::size_t>(y) * _w + x];
  return p.a > 0 ? Color(glm::vec3(p) / p.a, p.a) : Color(0);
}

bool Image::SavePng(const std::string& path) const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(_w) * _h * 4);
  for (std::size_t i = 0; i < _px.size(); ++i) {
    const glm::vec4 p = _px[i];
    // PNG stores straight alpha. The threshold avoids dividing by almost nothing in empty pixels.
    const glm::vec3 straight = p.a > 1e-6f ? glm::vec3(p) / p.a : glm::vec3(0);
    const auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    bytes[i * 4 + 0] = q(straight.r);
    bytes[i * 4 + 1] = q(straight.g);
    bytes[i * 4 + 2] = q(straight.b);
    bytes[i * 4 + 3] = q(p.a);
  }
  return stbi_write_png(path.c_str(), _w, _h, 4, bytes.data(), _w * 4) != 0;
}

}  // namespace paint
