/*
 * Exercises the in-memory image type: PNG saving and loading, pixel access in two formats, halving
 * for mip levels, and the procedural generators. Images are built by hand or by a generator,
 * passed through one operation, and compared by single texels or by whole pixel buffers. The log
 * sink and the random seed are shared beyond a single test, so the tests that depend on them set
 * them explicitly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/TextureData.h"

using namespace engine::render;

namespace {
TEST(TextureDataTest, PngRoundTripKeepsPixelsAndRowOrder) {
  TextureData img = TextureData::Solid(3, 2, {10, 20, 30, 255});
  img.Set(0, 0, {255, 0, 0, 255});  // top-left
  // Opposite corners differ in colour and alpha, so swapped rows, mirrored columns or lost
  // transparency would all show up in the buffer comparison.
  img.Set(2, 1, {0, 0, 255, 128});  // bottom-right, half transparent
  const std::string path = (std::filesystem::path(::testing::TempDir()) / "roundtrip.png").string();
  ASSERT_TRUE(img.SavePng(path));
  const TextureData back = TextureData::LoadPng(path);
  ASSERT_EQ(back.width, 3);
  ASSERT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, img.pixels);

  img.FlipRows();
  EXPECT_EQ(img.At(0, 1), glm::u8vec4(255, 0, 0, 255));
  EXPECT_EQ(img.At(2, 0), glm::u8vec4(0, 0, 255, 128));
}

TEST(TextureDataTest, BadFilesGiveEmptyImagesNotCrashes) {
  engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
  EXPECT_TRUE(TextureData::LoadPng("/nonexistent/nothing.png").IsEmpty());
  const std::uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(TextureData::Decode(junk, sizeof junk).IsEmpty());
  EXPECT_FALSE(TextureData{}.SavePng((std::filesystem::path(::testing::TempDir()) / "empty.png").string()));
  EXPECT_FALSE(TextureData::Solid(2, 2, {}).SavePng("/nonexistent/dir/x.png"));
  engine::Log::SetSink(nullptr);
}

TEST(TextureDataTest, R8ReadsAsGrey) {
  TextureData t;
  t.width = t.height = 2;
  t.format = PixelFormat::R8;
  // One byte per pixel, row by row: At(1, 0) reads index 1, which is 64, and At(1, 1) reads index
  // 1 + 1 * 2 = 3, which is 255. Alpha reads as opaque.
  t.pixels = {0, 64, 128, 255};
  EXPECT_EQ(t.At(1, 1), glm::u8vec4(255, 255, 255, 255));
  EXPECT_EQ(t.At(1, 0), glm::u8vec4(64, 64, 64, 255));
}

// Mip levels: sizes follow OpenGL's chain (halved, never 0), texels are the 2x2 mean, and an odd
// edge folds onto itself instead of reading past the row.
TEST(TextureDataTest, HalfSizeAveragesAndFollowsTheMipChain) {
  struct Case {
    int w, h, ow, oh;
  };
  // Each side is halved rounding down but stays at least 1: 5x3 gives 2x1, and 1x7 gives 1x3.
  for (const Case c : {Case{4, 4, 2, 2}, Case{5, 3, 2, 1}, Case{1, 7, 1, 3}, Case{1, 1, 1, 1}}) {
    const TextureData half = TextureData::Solid(c.w, c.h, {200, 100, 50, 255}).HalfSize();
    EXPECT_EQ(half.width, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(half.height, c.oh) << c.w << "x" << c.h;
    ASSERT_EQ(half.pixels.size(), std::size_t(c.ow * c.oh * 4));
    EXPECT_EQ(half.At(c.ow - 1, c.oh - 1), glm::u8vec4(200, 100, 50, 255));
  }
  TextureData img = TextureData::Solid(3, 2, {0, 0, 0, 0});
  img.Set(0, 0, {255, 0, 0, 255});
  img.Set(1, 1, {0, 255, 0, 255});
  img.Set(2, 0, {0, 0, 255, 255});
  img.Set(2, 1, {0, 0, 255, 255});
  const TextureData half = img.HalfSize();
  ASSERT_EQ(half.width, 1);
  // Red is set in one of the four texels, 255 / 4 = 63.75, rounded to 64. Alpha is set in two, 510
  // / 4 = 127.5, rounded to 128.
  EXPECT_EQ(half.At(0, 0), glm::u8vec4(64, 64, 0, 128));  // the odd column 2 is left to the next level

  TextureData r8;
  r8.width = 2;
  r8.height = 1;
  r8.format = PixelFormat::R8;
  r8.pixels = {10, 21};
  const TextureData r8Half = r8.HalfSize();
  ASSERT_EQ(r8Half.pixels.size(), 1u);
  // The mean of 10 and 21 is 15.5, so this fails if the average is truncated instead of rounded.
  EXPECT_EQ(r8Half.pixels[0], 16);
  EXPECT_TRUE(TextureData{}.HalfSize().IsEmpty());
}

// Seeded runs must paint identical maps, and every generator must fill the whole image.
TEST(ProceduralTest, GeneratorsAreSeededAndFillTheImage) {
  using Gen = TextureData (*)();
  const std::pair<const char*, Gen> gens[] = {
      {"checker",
       [] {
         return Procedural::Checker(64, 4, {0, 0, 0, 255}, {255, 255, 255, 255});
       }},
      {"noise",
       [] {
         return Procedural::Noise(64, 4, {0, 0, 0, 255}, {255, 255, 255, 255});
       }},
      {"brick",
       [] {
         return Procedural::Brick(64, 8, {170, 90, 70, 255}, {200, 200, 190, 255});
       }},
      {"planks",
       [] {
         return Procedural::Planks(64, 4, {190, 140, 80, 255});
       }},
      {"metal",
       [] {
         return Procedural::MetalPlate(64, {200, 200, 200, 255});
       }},
      {"concrete",
       [] {
         return Procedural::Concrete(64, 4, {160, 160, 150, 255});
       }},
  };
  for (const auto& [name, gen] : gens) {
    engine::Random::Seed(7);
    const TextureData a = gen();
    // Seeding again puts the generator back to the same starting state; without it the second
    // image would continue the first one's random sequence.
    engine::Random::Seed(7);
    const TextureData b = gen();
    ASSERT_EQ(a.width, 64) << name;
    ASSERT_EQ(a.pixels.size(), 64u * 64u * 4u) << name;
    EXPECT_EQ(a.pixels, b.pixels) << name;
    int distinct = 0;
    // Counts the texels whose red differs from the first texel's; the step of 4 moves one RGBA
    // pixel at a time.
    for (std::size_t i = 4; i < a.pixels.size(); i += 4) distinct += a.pixels[i] != a.pixels[0];
    EXPECT_GT(distinct, 0) << name << " is a flat colour";
  }
}
}  // namespace
