#pragma once
// A small anti-aliased vector painter: shapes are signed distance functions in pixels, filled
// with a coverage ramp one pixel wide, composited premultiplied.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace engine {
class TextSystem;
}

namespace paint {

using glm::vec2;
using Color = glm::vec4;  // straight alpha, 0..1
Color Hex(std::uint32_t rgb, float alpha = 1.0f);
Color Mix(Color a, Color b, float t);
Color WithAlpha(Color c, float a);

// Negative inside, in the units of its coordinates.
using Sdf = std::function<float(vec2)>;
using Paint = std::function<Color(vec2)>;

Sdf Circle(vec2 c, float r);
Sdf Ellipse(vec2 c, vec2 radii);
Sdf Box(vec2 c, vec2 half, float radius = 0);
Sdf Segment(vec2 a, vec2 b, float radius);
Sdf Polygon(std::vector<vec2> points);
Sdf Star(vec2 c, float outer, float inner, int points, float rotationDeg = -90);
Sdf Ring(vec2 c, float r, float width);
// Ring part between two angles in degrees (0 = +x, growing clockwise since y is down).
Sdf Arc(vec2 c, float r, float width, float fromDeg, float toDeg, bool roundCaps = true);
Sdf Halfplane(vec2 point, vec2 outwardNormal);

Sdf Union(Sdf a, Sdf b);
Sdf Union(std::vector<Sdf> parts);
Sdf Intersect(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Grow(Sdf a, float by);        // negative shrinks
Sdf Outline(Sdf a, float width);  // a band of width centred on the edge
Sdf Move(Sdf a, vec2 by);
Sdf Rotate(Sdf a, vec2 pivot, float degrees);
// Shapes authored in a 0..100 box, placed at origin with size pixels.
Sdf Place(Sdf unitShape, vec2 origin, float size);

Paint Solid(Color c);
Paint VerticalGradient(float y0, Color top, float y1, Color bottom);
Paint RadialGradient(vec2 c, float r, Color inner, Color outer);

class Image {
 public:
  Image(int width, int height);
  int Width() const { return _w; }
  int Height() const { return _h; }
  // softness > 1 blurs the edge over that many pixels (glows, shadows).
  void Fill(const Sdf& shape, const Paint& paint, float softness = 1.0f);
  void Fill(const Sdf& shape, Color color, float softness = 1.0f) { Fill(shape, Solid(color), softness); }
  void Draw(const Image& other, int x, int y, float opacity = 1.0f);
  // Resampled into the rectangle; border (l, b, r, t) > 0 keeps those edges unstretched (9-slice).
  void DrawScaled(const Image& src, float x, float y, float w, float h, glm::vec4 border = glm::vec4(0),
                  float opacity = 1.0f);
  glm::vec4 Sample(float x, float y) const;  // bilinear, premultiplied, clamped to the edge
  // Text through the game's own text module, top-left at (x, y), or centred on x when centred.
  void Text(engine::TextSystem& text, const std::string& utf8, vec2 at, float size, Color color, bool bold = false,
            bool centred = false);
  bool SavePng(const std::string& path) const;
  Color At(int x, int y) const;

 private:
  int _w, _h;
  std::vector<glm::vec4> _px;  // premultiplied
};

}  // namespace paint
