#pragma once
// The frame's interface geometry on the CPU: quads in draw order, in target pixels with the
// origin at the top-left and y down (what the renderer's sprite pass takes), merged into runs
// that share a texture and a clip rect. One run is one draw call.
#include <cstdint>
#include <vector>

#include <glm/ext/vector_uint4_sized.hpp>
#include <glm/vec2.hpp>

namespace engine {

// What a quad samples. Images name their CPU texture; glyphs a page of a text system's atlas;
// External a renderer texture handle (render textures) packed as generation << 32 | index.
struct UiTextureKey {
  enum class Kind : std::uint8_t { White, Image, GlyphPage, External };
  Kind kind = Kind::White;
  const void* source = nullptr;  // Texture2D* or TextSystem*
  std::uint64_t id = 0;          // texture serial, atlas page or packed handle
  bool operator==(const UiTextureKey&) const = default;
};

struct UiVertex {
  glm::vec2 position;  // target pixels, origin top-left, y down
  glm::vec2 uv;        // (0, 0) is the top-left texel
  glm::u8vec4 color;   // straight alpha
};

struct UiClipRect {
  float x = 0, y = 0, width = 0, height = 0;  // target pixels, top-left corner and size
  bool operator==(const UiClipRect&) const = default;
};

struct UiRun {
  UiTextureKey texture;
  UiClipRect clip;
  std::uint32_t firstQuad = 0;
  std::uint32_t quadCount = 0;
};

class UiBatch {
 public:
  // Clears the batch (capacity is kept, so a steady frame allocates nothing).
  void Begin(int targetWidth, int targetHeight);
  // Quads wholly outside their clip are dropped and do not split a run.
  void AddQuad(const UiVertex (&corners)[4], const UiTextureKey& texture, const UiClipRect& clip);

  const std::vector<UiVertex>& vertices() const { return _vertices; }  // four per quad, clockwise from top-left
  const std::vector<UiRun>& runs() const { return _runs; }
  std::size_t quadCount() const { return _vertices.size() / 4; }
  int targetWidth() const { return _width; }
  int targetHeight() const { return _height; }

 private:
  std::vector<UiVertex> _vertices;
  std::vector<UiRun> _runs;
  int _width = 0, _height = 0;
};

}  // namespace engine
