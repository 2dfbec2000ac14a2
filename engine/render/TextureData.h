#pragma once
// CPU-side images: PNG load/save and the procedural textures the low-poly maps are painted with.
// Rows are stored top row first, as PNG files and the interface expect.
#include <cstdint>
#include <glm/ext/vector_uint4_sized.hpp>
#include <string>
#include <vector>

namespace engine::render {

enum class PixelFormat : std::uint8_t {
  RGBA8,  // 4 bytes per pixel
  R8,     // 1 byte per pixel; drawn as coverage (font atlas pages)
};

struct TextureData {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::RGBA8;
  std::vector<std::uint8_t> pixels;  // width * height * BytesPerPixel(), rows tightly packed

  int BytesPerPixel() const { return format == PixelFormat::R8 ? 1 : 4; }
  bool IsEmpty() const { return width <= 0 || height <= 0 || pixels.empty(); }
  // RGBA 0..255 of one pixel; R8 images answer (v, v, v, 255).
  glm::u8vec4 At(int x, int y) const;
  void Set(int x, int y, glm::u8vec4 c);

  static TextureData Solid(int width, int height, glm::u8vec4 color);
  // Empty result (and an error logged) when the file is missing or not an image.
  static TextureData LoadPng(const std::string& path);
  // Decodes a PNG (or any image stb knows) already in memory.
  static TextureData Decode(const std::uint8_t* bytes, std::size_t size);
  // False (and an error logged) when the image is empty or the file cannot be written.
  bool SavePng(const std::string& path) const;
  // Flips rows in place; OpenGL reads the bottom row first.
  void FlipRows();
  // The next mip level: each side halved (never below 1), every texel the mean of the 2x2 it
  // covers (an odd last row or column is averaged with itself). Built here because the driver's
  // own mip generation compiles a shader on first use, which costs a first frame tens of ms.
  TextureData HalfSize() const;
};

// Procedural textures. Every random draw goes through engine::Random, so a seeded run paints
// the same pixels. Colours are the base tones; the generators add their own shading.
namespace Procedural {
TextureData Checker(int size, int cells, glm::u8vec4 a, glm::u8vec4 b);
// Smooth value noise between `dark` and `light`; `scale` is the number of noise cells per side.
TextureData Noise(int size, int scale, glm::u8vec4 dark, glm::u8vec4 light);
// `rows` courses of bricks, each course offset by half a brick; mortar lines 1/16 of a course.
TextureData Brick(int size, int rows, glm::u8vec4 brick, glm::u8vec4 mortar);
// Vertical planks with grain and dark gaps; crates and floors.
TextureData Planks(int size, int planks, glm::u8vec4 wood);
// Brushed plate with a rim and rivets in the corners.
TextureData MetalPlate(int size, glm::u8vec4 metal);
// Speckled slabs with seams every 1/`slabs` of the texture.
TextureData Concrete(int size, int slabs, glm::u8vec4 base);
}  // namespace Procedural

}  // namespace engine::render
