#include <gtest/gtest.h>

#include <string>

#include "engine/render/SpriteBatch.h"

using namespace engine::render;

namespace {
const TextureHandle kA{0, 1}, kB{1, 1};
const glm::u8vec4 kWhite{255, 255, 255, 255};

// Quads by texture letter: 'a', 'b', '-' (untextured); runs come back as the same letters.
std::string Runs(const SpriteBatch& b) {
  std::string s;
  for (const SpriteRun& r : b.Runs()) {
    s += r.texture == kA ? 'a' : r.texture == kB ? 'b' : '-';
    s += std::to_string(r.quadCount);
  }
  return s;
}

TEST(SpriteBatchTest, OneRunPerStretchOfSharedTexture) {
  struct Case {
    const char* quads;
    const char* runs;
  };
  const Case cases[] = {
      {"", ""}, {"aaaa", "a4"}, {"aab", "a2b1"}, {"abab", "a1b1a1b1"}, {"--aa-", "-2a2-1"},
  };
  for (const Case& c : cases) {
    SpriteBatch b;
    b.Begin(800, 600);
    float x = 0;
    for (const char* q = c.quads; *q; ++q, x += 10)
      b.AddRect({x, 0, 8, 8}, *q == 'a' ? kA : *q == 'b' ? kB : TextureHandle{}, kWhite);
    EXPECT_EQ(Runs(b), c.runs) << "quads " << c.quads;
    EXPECT_EQ(b.Vertices().size(), std::string(c.quads).size() * 4);
  }
}

TEST(SpriteBatchTest, ClipRectsSplitRunsNestAndDropHiddenQuads) {
  SpriteBatch b;
  b.Begin(800, 600);
  b.AddRect({0, 0, 10, 10}, kA, kWhite);
  b.PushClip({100, 100, 200, 200});
  b.AddRect({110, 110, 10, 10}, kA, kWhite);  // same texture, new clip: a new run
  b.AddRect({500, 500, 10, 10}, kA, kWhite);  // scrolled out of view: dropped
  b.AddRect({120, 120, 10, 10}, kA, kWhite);  // joins the clipped run despite the dropped one
  b.PushClip({250, 50, 200, 100});            // nested: intersection is 250..300 x 100..150
  b.AddRect({260, 110, 10, 10}, kA, kWhite);
  const PixelRect nested = b.Runs().back().clip;
  b.PopClip();
  b.PopClip();
  b.PopClip();  // one pop too many must not lose the target clip
  b.AddRect({20, 0, 10, 10}, kA, kWhite);
  EXPECT_EQ(Runs(b), "a1a2a1a1");
  EXPECT_FLOAT_EQ(nested.x, 250);
  EXPECT_FLOAT_EQ(nested.y, 100);
  EXPECT_FLOAT_EQ(nested.width, 50);
  EXPECT_FLOAT_EQ(nested.height, 50);
  EXPECT_FLOAT_EQ(b.Runs().back().clip.width, 800);
  EXPECT_EQ(b.QuadCount(), 5u);
}

TEST(SpriteBatchTest, GradientRunsTopToBottomAndUvsFollowCorners) {
  SpriteBatch b;
  b.Begin(100, 100);
  b.AddGradientRect({10, 20, 30, 40}, kA, {255, 0, 0, 255}, {0, 0, 255, 128}, {0.25f, 0.5f, 0.75f, 1.0f});
  const auto& v = b.Vertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].color, glm::u8vec4(255, 0, 0, 255));
  EXPECT_EQ(v[1].color, glm::u8vec4(255, 0, 0, 255));
  EXPECT_EQ(v[2].color, glm::u8vec4(0, 0, 255, 128));
  EXPECT_EQ(v[3].color, glm::u8vec4(0, 0, 255, 128));
  EXPECT_EQ(v[2].position, glm::vec2(40, 60));
  EXPECT_EQ(v[0].uv, glm::vec2(0.25f, 0.5f));
  EXPECT_EQ(v[2].uv, glm::vec2(0.75f, 1.0f));
}

TEST(SpriteBatchTest, BeginStartsEmpty) {
  SpriteBatch b;
  b.Begin(100, 100);
  b.PushClip({0, 0, 10, 10});
  b.AddRect({0, 0, 5, 5}, kA, kWhite);
  b.Begin(200, 100);
  EXPECT_EQ(b.QuadCount(), 0u);
  b.AddRect({150, 0, 5, 5}, kA, kWhite);  // outside the old clip, inside the new target
  EXPECT_EQ(Runs(b), "a1");
}
}  // namespace
