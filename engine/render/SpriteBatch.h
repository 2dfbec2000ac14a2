#pragma once
// The interface pass: textured, coloured quads in target pixels (origin top-left, y down),
// grouped into runs that share a texture and a clip rect; the renderer issues one draw call per
// run. UVs follow the same convention: (0, 0) is the top-left texel of the image.
#include <cstdint>
#include <glm/ext/vector_uint4_sized.hpp>
#include <glm/vec2.hpp>
#include <vector>

#include "engine/render/Handles.h"

namespace engine::render {

struct SpriteVertex {
  glm::vec2 position;  // target pixels
  glm::vec2 uv;
  glm::u8vec4 color;  // straight alpha, multiplied with the texture
};

struct PixelRect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // top-left corner and size
  bool Overlaps(const PixelRect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
  PixelRect Intersect(const PixelRect& o) const;
};

struct UvRect {
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;  // top-left and bottom-right
};

struct SpriteRun {
  TextureHandle texture;  // null means plain white
  PixelRect clip;         // scissor rect in target pixels
  std::uint32_t firstQuad = 0;
  std::uint32_t quadCount = 0;
};

class SpriteBatch {
 public:
  // Clears the batch; the whole target is the first clip rect.
  void Begin(int targetWidth, int targetHeight);
  // Clips further quads to `rect` intersected with the current clip (nested scroll views).
  void PushClip(const PixelRect& rect);
  void PopClip();
  void AddRect(const PixelRect& rect, TextureHandle texture, glm::u8vec4 color, const UvRect& uv = {});
  // Vertical two-colour gradient: `top` at the top edge, `bottom` at the bottom edge.
  void AddGradientRect(const PixelRect& rect, TextureHandle texture, glm::u8vec4 top, glm::u8vec4 bottom,
                       const UvRect& uv = {});
  // Any four corners, clockwise on screen from the top-left (rotated elements, glyph quads).
  void AddQuad(const SpriteVertex (&corners)[4], TextureHandle texture);

  const std::vector<SpriteVertex>& Vertices() const { return _vertices; }  // four per quad
  const std::vector<SpriteRun>& Runs() const { return _runs; }
  std::size_t QuadCount() const { return _vertices.size() / 4; }
  int TargetWidth() const { return _width; }
  int TargetHeight() const { return _height; }

 private:
  std::vector<SpriteVertex> _vertices;
  std::vector<SpriteRun> _runs;
  std::vector<PixelRect> _clips;
  int _width = 0, _height = 0;
};

}  // namespace engine::render
