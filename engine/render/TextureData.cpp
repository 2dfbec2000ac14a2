/*
 * Makes and edits images in CPU memory: it decodes and writes picture files through stb, flips and
 * halves pixel data, and paints procedural surfaces. Pixels sit row by row without padding, and At
 * and Set turn a coordinate into a byte offset. The painters start from a square white image and
 * compute each pixel from its position. Checker is fully determined by its arguments, while the
 * others also draw from Random, so their output and the generator's later values depend on the
 * order of calls.
 */
#include "engine/render/TextureData.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace engine::render {
namespace {

// Tileable value noise: a lattice of random values, smoothly interpolated, wrapping at the edges.
class ValueNoise {
 public:
  // Makes one random draw per lattice point, so the number of draws grows with the square of the
  // cell count.
  explicit ValueNoise(int cells) : _cells(std::max(cells, 1)), _lattice(static_cast<std::size_t>(_cells * _cells)) {
    for (float& v : _lattice) v = Random::Value();
  }
  // u, v in cells; wraps.
  float Sample(float u, float v) const {
    const float fu = std::floor(u), fv = std::floor(v);
    const int x0 = Wrap(static_cast<int>(fu)), y0 = Wrap(static_cast<int>(fv));
    const int x1 = Wrap(x0 + 1), y1 = Wrap(y0 + 1);
    float tx = u - fu, ty = v - fv;
    // Smoothstep flattens the slope at lattice lines so cell borders do not show as creases; 0.25
    // becomes about 0.156.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = At(x0, y0) + (At(x1, y0) - At(x0, y0)) * tx;
    const float b = At(x0, y1) + (At(x1, y1) - At(x0, y1)) * tx;
    return a + (b - a) * ty;
  }

 private:
  // The remainder of a negative number is negative in C++, hence the second step: with 4 cells, -1
  // wraps to 3 and 4 wraps to 0.
  int Wrap(int i) const { return ((i % _cells) + _cells) % _cells; }
  float At(int x, int y) const { return _lattice[static_cast<std::size_t>(y * _cells + x)]; }
  int _cells;
  std::vector<float> _lattice;
};

// Two octaves over a texture of `size` pixels; result roughly 0..1.
float Fbm(const ValueNoise& coarse, const ValueNoise& fine, int coarseCells, int fineCells, int x, int y, int size) {
  const float fx = static_cast<float>(x) / static_cast<float>(size);
  const float fy = static_cast<float>(y) / static_cast<float>(size);
  return 0.65f * coarse.Sample(fx * coarseCells, fy * coarseCells) +
         0.35f * fine.Sample(fx * fineCells, fy * fineCells);
}

// Scales brightness and leaves alpha alone. Factors above 1 lighten until a channel saturates: 200
// times 1.3 is stored as 255.
glm::u8vec4 Shade(glm::u8vec4 c, float f) {
  auto ch = [f](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * f, 0.0f, 255.0f));
  };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

glm::u8vec4 Mix(glm::u8vec4 a, glm::u8vec4 b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

TextureData Blank(int size) {
  size = std::max(size, 1);
  TextureData t;
  t.width = t.height = size;
  t.pixels.assign(static_cast<std::size_t>(size * size * 4), 255);
  return t;
}
}  // namespace

// Does no bounds check, so x and y must lie inside the image. A single-channel pixel reads back as
// opaque grey.
glm::u8vec4 TextureData::At(int x, int y) const {
  const std::size_t i = static_cast<std::size_t>(y * width + x) * BytesPerPixel();
  if (format == PixelFormat::R8) return {pixels[i], pixels[i], pixels[i], 255};
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void TextureData::Set(int x, int y, glm::u8vec4 c) {
  const std::size_t i = static_cast<std::size_t>(y * width + x) * BytesPerPixel();
  // A single-channel image keeps just the red component; the others are dropped.
  if (format == PixelFormat::R8) {
    pixels[i] = c.r;
    return;
  }
  std::memcpy(&pixels[i], &c, 4);
}

TextureData TextureData::Solid(int width, int height, glm::u8vec4 color) {
  TextureData t;
  t.width = std::max(width, 1);
  t.height = std::max(height, 1);
  t.pixels.resize(static_cast<std::size_t>(t.width * t.height * 4));
  for (std::size_t i = 0; i < t.pixels.size(); i += 4) std::memcpy(&t.pixels[i], &color, 4);
  return t;
}

TextureData TextureData::Decode(const std::uint8_t* bytes, std::size_t size) {
  TextureData t;
  int w = 0, h = 0, n = 0;
  // The final 4 makes stb expand any source to RGBA, whatever channel count it reports in n. That
  // is why the copy below takes w * h * 4 bytes.
  stbi_uc* data = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, 4);
  // Failure is silent here, unlike in LoadPng, and returns the texture as it was constructed.
  if (!data) return t;
  t.width = w;
  t.height = h;
  t.pixels.assign(data, data + static_cast<std::size_t>(w * h * 4));
  stbi_image_free(data);
  return t;
}

TextureData TextureData::LoadPng(const std::string& path) {
  TextureData t;
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    Log::Error("cannot load the texture '{}': {}", path, stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return t;
  }
  t.width = w;
  t.height = h;
  t.pixels.assign(data, data + static_cast<std::size_t>(w * h * 4));
  // The pixels have been copied into the vector by now, and stb's buffer must be released with its
  // own function.
  stbi_image_free(data);
  return t;
}

bool TextureData::SavePng(const std::string& path) const {
  if (IsEmpty()) {
    Log::Error("refusing to write an empty picture to '{}'", path);
    return false;
  }
  const int comp = BytesPerPixel();
  // The bytes per pixel double as the PNG channel count, and the stride relies on rows being
  // packed tightly.
  if (!stbi_write_png(path.c_str(), width, height, comp, pixels.data(), width * comp)) {
    Log::Error("cannot write the picture '{}'", path);
    return false;
  }
  return true;
}

void TextureData::FlipRows() {
  const std::size_t row = static_cast<std::size_t>(width * BytesPerPixel());
  std::vector<std::uint8_t> tmp(row);
  // Stopping at half the height swaps each pair once; going further would undo the flip. With an
  // odd height the middle row stays put.
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = &pixels[static_cast<std::size_t>(y) * row];
    std::uint8_t* b = &pixels[static_cast<std::size_t>(height - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

// Averages 2x2 blocks into a new image of the same format. A side of 1 stays 1, with the clamped
// indices reading the same row or column twice. An odd side above 1 loses its last line: width 5
// gives 2, built from columns 0 to 3.
TextureData TextureData::HalfSize() const {
  TextureData out;
  if (IsEmpty()) return out;
  out.width = std::max(width / 2, 1);
  out.height = std::max(height / 2, 1);
  out.format = format;
  const int bpp = BytesPerPixel();
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * bpp);
  const std::size_t row = static_cast<std::size_t>(width) * bpp;
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* r0 = &pixels[static_cast<std::size_t>(std::min(2 * y, height - 1)) * row];
    const std::uint8_t* r1 = &pixels[static_cast<std::size_t>(std::min(2 * y + 1, height - 1)) * row];
    std::uint8_t* o = &out.pixels[static_cast<std::size_t>(y) * out.width * bpp];
    for (int x = 0; x < out.width; ++x) {
      const std::size_t a = static_cast<std::size_t>(std::min(2 * x, width - 1)) * bpp;
      const std::size_t b = static_cast<std::size_t>(std::min(2 * x + 1, width - 1)) * bpp;
      // Adding 2 before dividing by 4 rounds to nearest: 10, 10, 11 and 11 sum to 42 and give 11,
      // where plain truncation would give 10.
      for (int c = 0; c < bpp; ++c)
        o[x * bpp + c] = static_cast<std::uint8_t>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
    }
  }
  return out;
}

namespace Procedural {

TextureData Checker(int size, int cells, glm::u8vec4 a, glm::u8vec4 b) {
  TextureData t = Blank(size);
  cells = std::max(cells, 1);
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      // Multiplying before dividing spreads any remainder over the cells: 10 pixels in 4 cells
      // come out 3, 2, 3 and 2 wide.
      const int cx = x * cells / t.width, cy = y * cells / t.height;
      t.Set(x, y, ((cx + cy) & 1) ? b : a);
    }
  return t;
}

TextureData Noise(int size, int scale, glm::u8vec4 dark, glm::u8vec4 light) {
  TextureData t = Blank(size);
  scale = std::max(scale, 1);
  const ValueNoise coarse(scale), fine(scale * 4);
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) t.Set(x, y, Mix(dark, light, Fbm(coarse, fine, scale, scale * 4, x, y, t.width)));
  return t;
}

// At size 256 with 8 rows, a course is 32 pixels high, a brick 64 wide and a joint 2 thick. Joints
// lie along the top and left of each brick, and never get thinner than one pixel.
TextureData Brick(int size, int rows, glm::u8vec4 brick, glm::u8vec4 mortar) {
  TextureData t = Blank(size);
  rows = std::max(rows, 1);
  const int perRow = std::max(rows / 2, 1);  // bricks twice as wide as tall
  const float course = static_cast<float>(t.height) / rows;
  const float brickW = static_cast<float>(t.width) / perRow;
  const float joint = std::max(course / 16.0f, 1.0f);
  // The spare slot per row keeps the index within bounds should sx / brickW round up to perRow.
  std::vector<float> tint(static_cast<std::size_t>(rows * (perRow + 1)));
  for (float& v : tint) v = Random::Range(0.82f, 1.12f);
  const ValueNoise grit(16);
  for (int y = 0; y < t.height; ++y) {
    const int r = std::min(static_cast<int>(y / course), rows - 1);
    const float ly = y - r * course;
    const float shift = (r & 1) ? brickW * 0.5f : 0.0f;
    for (int x = 0; x < t.width; ++x) {
      // Wrapping the shifted position lets a brick cut by the right edge continue on the left with
      // the same tint. With 64-pixel bricks in a 256-pixel image, an odd row maps x = 240 to 16,
      // which is brick 0.
      const float sx = std::fmod(x + shift, static_cast<float>(t.width));
      const int c = static_cast<int>(sx / brickW);
      const float lx = sx - c * brickW;
      const float g = grit.Sample(x * 16.0f / t.width, y * 16.0f / t.height);
      if (ly < joint || lx < joint) {
        t.Set(x, y, Shade(mortar, 0.9f + 0.2f * g));
      } else {
        // A lighter top edge reads as a bevel even without a normal map.
        const float bevel = ly < joint * 2.5f ? 1.08f : (ly > course - joint * 1.5f ? 0.88f : 1.0f);
        t.Set(x, y, Shade(brick, tint[static_cast<std::size_t>(r * (perRow + 1) + c)] * bevel * (0.9f + 0.2f * g)));
      }
    }
  }
  return t;
}

// Paints vertical boards, each with its own tint and stripe phase so that neighbours do not line
// up, then draws the battens over them.
TextureData Planks(int size, int planks, glm::u8vec4 wood) {
  TextureData t = Blank(size);
  planks = std::max(planks, 1);
  const float plankW = static_cast<float>(t.width) / planks;
  std::vector<float> tint(static_cast<std::size_t>(planks)), phase(static_cast<std::size_t>(planks));
  for (int i = 0; i < planks; ++i) {
    tint[i] = Random::Range(0.85f, 1.1f);
    phase[i] = Random::Range(0.0f, 6.28f);
  }
  const ValueNoise grain(8);
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const int p = std::min(static_cast<int>(x / plankW), planks - 1);
      const float lx = x - p * plankW;
      const float fy = static_cast<float>(y) / t.height;
      // Sampling 8 cells across but only 2 down stretches the noise into long streaks that follow
      // the boards.
      const float n = grain.Sample(x * 8.0f / t.width, fy * 2.0f);
      const float stripe = 0.5f + 0.5f * std::sin(lx * 0.9f + n * 9.0f + phase[p]);
      float f = tint[p] * (0.86f + 0.14f * stripe);
      if (lx < 1.5f)
        f *= 0.45f;  // gap between planks
      else if (lx > plankW - 1.5f)
        f *= 0.8f;  // shadowed edge
      t.Set(x, y, Shade(wood, f));
    }
  // Cross battens make a crate read as a crate.
  const int batten = std::max(t.height / 10, 2);
  // This pass replaces the board pixels instead of blending with them. At height 256 a batten is
  // 25 rows, so rows 24 and 231 become the dark inner edges.
  for (int y = 0; y < t.height; ++y) {
    const bool top = y < batten, bottom = y >= t.height - batten;
    if (!top && !bottom) continue;
    for (int x = 0; x < t.width; ++x) {
      const bool edge = (top && y == batten - 1) || (bottom && y == t.height - batten);
      t.Set(x, y, Shade(wood, edge ? 0.55f : 0.78f + 0.08f * grain.Sample(x * 8.0f / t.width, 0.3f)));
    }
  }
  return t;
}

TextureData MetalPlate(int size, glm::u8vec4 metal) {
  TextureData t = Blank(size);
  std::vector<float> brush(static_cast<std::size_t>(t.height));
  // One factor per row, shared by all its pixels, gives horizontal brush marks.
  for (float& b : brush) b = Random::Range(0.94f, 1.04f);
  const float rim = std::max(t.width / 24.0f, 1.0f);
  const float rivetR = std::max(t.width / 28.0f, 1.0f);
  const float inset = rim * 3.0f;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      float f = brush[static_cast<std::size_t>(y)];
      const float dl = static_cast<float>(x), dt = static_cast<float>(y);
      const float dr = t.width - 1.0f - x, db = t.height - 1.0f - y;
      // Comparing the nearest top or left distance with the nearest bottom or right one splits the
      // two mixed corners along a diagonal, like a mitred frame. Ties go to the lit side.
      if (std::min(dl, dt) < rim && std::min(dl, dt) <= std::min(dr, db))
        f *= 1.2f;  // lit bevel
      else if (std::min(dr, db) < rim)
        f *= 0.7f;  // shadowed bevel
      for (float cy : {inset, t.height - 1.0f - inset})
        for (float cx : {inset, t.width - 1.0f - inset}) {
          const float dx = x - cx, dy = y - cy;
          const float d2 = dx * dx + dy * dy;
          // Assigns f instead of scaling it, so a rivet hides the brushing and bevel beneath it.
          // The sign of dx + dy lights its upper-left half.
          if (d2 < rivetR * rivetR) f = (dx + dy < 0) ? 1.3f : 0.75f;
        }
      t.Set(x, y, Shade(metal, f));
    }
  return t;
}

TextureData Concrete(int size, int slabs, glm::u8vec4 base) {
  TextureData t = Blank(size);
  slabs = std::max(slabs, 1);
  const ValueNoise coarse(4), fine(32);
  const float slab = static_cast<float>(t.width) / slabs;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      float f = 0.88f + 0.18f * Fbm(coarse, fine, 4, 32, x, y, t.width);
      // Drawn afresh for each pixel, so about 4% of them get a speckle that is independent of the
      // smooth noise.
      if (Random::Value() < 0.04f) f *= Random::Range(0.8f, 1.1f);  // grit speckle
      const float lx = std::fmod(static_cast<float>(x), slab), ly = std::fmod(static_cast<float>(y), slab);
      // Darkens the first pixel row and column of each slab; 4 slabs in 256 pixels put joints at
      // 0, 64, 128 and 192.
      if (lx < 1.0f || ly < 1.0f) f *= 0.72f;
      t.Set(x, y, Shade(base, f));
    }
  return t;
}

}  // namespace Procedural
}  // namespace engine::render
