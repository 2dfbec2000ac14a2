/*
 * Tests text layout with the real default fonts: line breaking, anchors, rich text, gradients,
 * shadows, truncation and glyph lookup. One text system is loaded for the whole suite, and each
 * layout object works on it, filling a mesh of lines and glyph quads that the tests inspect.
 * Expected positions and wrap widths are mostly derived from measured text, so few checks depend
 * on exact font metrics.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/text/TextLayout.h"

namespace engine {
namespace {

class TextLayoutTest : public ::testing::Test {
 protected:
  // Runs once before the first test, so the fonts are loaded a single time; the matching teardown
  // deletes the system after the last test.
  static void SetUpTestSuite() {
    system_ = new TextSystem();
    ASSERT_TRUE(system_->LoadDefaultFonts());
  }
  static void TearDownTestSuite() { delete system_; }

  // The text of each laid-out line, joined by '|'.
  std::string Lines(std::string_view text, float width, TextSettings settings = {}) {
    TextLayout layout(*system_);
    TextMesh mesh;
    // Vertical overflow keeps every line in the mesh, so only the width decides what this returns.
    settings.verticalOverflow = VerticalOverflow::Overflow;
    layout.Layout(text, settings, {width, 1000}, mesh);
    std::string out;
    for (const TextLine& line : mesh.lines) {
      // The bar is added only when something precedes it, so an empty first line leaves no trace,
      // while later empty lines show as "||" or a trailing bar.
      if (!out.empty()) out += '|';
      // Lines are byte ranges of the original text, so spaces and newlines dropped at a break lie
      // between two ranges and do not appear.
      out += text.substr(line.beginByte, line.endByte - line.beginByte);
    }
    return out;
  }
  float Width(std::string_view text, TextSettings settings = {}) {
    return TextLayout(*system_).Measure(text, settings).x;
  }

  static TextSystem* system_;
};
TextSystem* TextLayoutTest::system_ = nullptr;

TEST_F(TextLayoutTest, WrapsLatinByWordsAndCjkByCharacter) {
  // The limit is measured from the text that should fit, plus one unit of slack so that rounding
  // cannot force an early break.
  EXPECT_EQ(Lines("tick tock tick tock tick", Width("tick tock") + 1), "tick tock|tick tock|tick");
  // Wide enough for the longer word alone but not for both.
  EXPECT_EQ(Lines("tick  tock", std::max(Width("tick"), Width("tock")) + 1), "tick|tock")
      << "spaces at the break vanish";
  EXPECT_EQ(Lines("Defuse the bomb", 0), "Defuse the bomb") << "no width: no wrap";
  EXPECT_EQ(Lines("one\ntwo\n\nthree", 500), "one|two||three");
  // A final newline opens one more, empty line.
  EXPECT_EQ(Lines("end\n", 500), "end|");
  // A word longer than the line is split where it overflows rather than overflowing.
  EXPECT_EQ(Lines("mmmmmmmmmm", Width("mmmm") + 1), "mmmm|mmmm|mm");

  const float three = Width("敵を倒");
  // Nine characters at three per line give three lines; the cases below reuse this width to show
  // how punctuation moves the breaks.
  EXPECT_EQ(Lines("敵を倒せ爆弾を解除", three + 1), "敵を倒|せ爆弾|を解除");
  EXPECT_EQ(Lines("击败所有敌人", Width("击败") + 1), "击败|所有|敌人");
  // Kinsoku: the full stop may not open a line, so it takes the character before it along.
  EXPECT_EQ(Lines("敵を倒。爆弾", three + 1), "敵を|倒。爆|弾");
  // An opening bracket may not end a line, a closing one may not open it.
  EXPECT_EQ(Lines("敵を「爆弾」", three + 1), "敵を|「爆|弾」");
  // Latin inside Chinese breaks only between words or next to the ideographs.
  EXPECT_EQ(Lines("使用AK47击败", Width("使用AK47") + 1), "使用AK47|击败");
}

TEST_F(TextLayoutTest, AlignsInAllNineAnchors) {
  const glm::vec2 rect{400, 200};
  TextLayout layout(*system_);
  TextMesh mesh;
  // Anchors count row by row: a % 3 is the column and a / 3 the row. Anchor 5 is column 2, row 1,
  // so its left is 400 - width and its top is (200 - height) / 2.
  for (int a = 0; a < 9; ++a) {
    TextSettings settings;
    settings.alignment = static_cast<TextAnchor>(a);
    layout.Layout("Mission", settings, rect, mesh);
    ASSERT_EQ(mesh.lines.size(), 1u);
    const TextLine& line = mesh.lines[0];
    const float expectedLeft = (a % 3) * (rect.x - line.width) / 2;
    const float expectedTop = (a / 3) * (rect.y - mesh.size.y) / 2;
    EXPECT_NEAR(line.left, expectedLeft, 0.01f) << "anchor " << a;
    EXPECT_NEAR(line.top, expectedTop, 1.0f) << "anchor " << a;
    float minX = 1e9f, maxY = 0;
    for (const GlyphQuad& q : mesh.quads) {
      minX = std::min(minX, q.min.x);
      maxY = std::max(maxY, q.max.y);
    }
    // The tolerance is wider than for the line itself because a glyph's ink need not start exactly
    // at the line's left edge.
    EXPECT_NEAR(minX, expectedLeft, 3.0f) << "anchor " << a;
    EXPECT_LE(maxY, expectedTop + mesh.size.y + 1) << "anchor " << a;
  }
}

TEST_F(TextLayoutTest, RichTextSizesColoursAndLineHeights) {
  TextLayout layout(*system_);
  TextMesh mesh;
  TextSettings settings;
  settings.color = {1, 1, 1, 0.5f};
  layout.Layout("ab<size=48><color=#FF8000>C</color></size>\nd", settings, {500, 500}, mesh);
  // Quads are for a, b, C and d in that order; tags and the newline produce none, so index 2 is
  // the enlarged C.
  ASSERT_EQ(mesh.quads.size(), 4u);
  EXPECT_EQ(mesh.lines.size(), 2u);
  EXPECT_EQ(mesh.quads[0].colorTop, settings.color);
  // The hex pair 80 is 128 of 255.
  EXPECT_NEAR(mesh.quads[2].colorTop.g, 128 / 255.0f, 1e-3);
  EXPECT_FLOAT_EQ(mesh.quads[2].colorTop.a, 0.5f) << "tag colours follow the text's alpha";
  EXPECT_GT(mesh.quads[2].max.y - mesh.quads[2].min.y, 1.7f * (mesh.quads[1].max.y - mesh.quads[1].min.y));
  // The big glyph makes its line taller than the plain line below it.
  EXPECT_GT(mesh.lines[0].bottom - mesh.lines[0].top, 1.8f * (mesh.lines[1].bottom - mesh.lines[1].top));
  EXPECT_GE(mesh.lines[1].top, mesh.lines[0].bottom - 0.5f);

  settings.richText = false;
  layout.Layout("<b>x", settings, {500, 500}, mesh);
  EXPECT_EQ(mesh.quads.size(), 4u) << "markup is plain text when rich text is off";
}

TEST_F(TextLayoutTest, GradientShadowAndTruncation) {
  TextLayout layout(*system_);
  TextMesh mesh;
  TextSettings settings;
  settings.gradient = true;
  settings.gradientTop = {1, 0.9f, 0.2f, 1};
  settings.gradientBottom = {0.8f, 0.3f, 0, 1};
  settings.shadow = true;
  settings.shadowOffset = {2, 3};
  layout.Layout("Ab<color=red>c</color>", settings, {300, 100}, mesh);
  // Three glyphs are drawn twice. The shadows come first, as quads 0 to 2, and the faces follow as
  // 3 to 5, so shadow i belongs to face i + 3.
  ASSERT_EQ(mesh.quads.size(), 6u);
  ASSERT_EQ(mesh.shadowQuadCount, 3u);
  EXPECT_EQ(mesh.quads[3].colorTop, settings.gradientTop);
  EXPECT_EQ(mesh.quads[3].colorBottom, settings.gradientBottom);
  EXPECT_EQ(mesh.quads[5].colorTop, mesh.quads[5].colorBottom) << "tagged glyphs stay flat";
  EXPECT_EQ(mesh.quads[0].min, mesh.quads[3].min + glm::vec2(2, 3));
  EXPECT_EQ(mesh.quads[0].colorTop, settings.shadowColor);

  TextSettings plain;
  plain.fontSize = 20;
  layout.Layout("one\ntwo\nthree\nfour\nfive", plain, {300, 60}, mesh);
  // lineCount still counts all five lines, while the lines list holds just the two that fit into
  // 60 units.
  EXPECT_EQ(mesh.lineCount, 5);
  EXPECT_TRUE(mesh.truncated);
  EXPECT_EQ(mesh.lines.size(), 2u);
  EXPECT_LE(mesh.size.y, 60.0f);
  layout.Layout("one\ntwo", plain, {300, 5}, mesh);
  EXPECT_EQ(mesh.lines.size(), 1u) << "the first line always shows";
  plain.verticalOverflow = VerticalOverflow::Overflow;
  layout.Layout("one\ntwo\nthree\nfour\nfive", plain, {300, 60}, mesh);
  EXPECT_EQ(mesh.lines.size(), 5u);
  // With overflow allowed the reported height is that of the whole text, beyond the 60 units of
  // the rectangle.
  EXPECT_GT(mesh.size.y, 100.0f);
}

TEST_F(TextLayoutTest, UvsPointAtTheGlyphBitmapAndMissingGlyphsAreFlagged) {
  TextLayout layout(*system_);
  TextMesh mesh;
  TextSettings settings;
  settings.pixelsPerUnit = 2;
  layout.Layout("W\xF4\x8F\xBF\xBD", settings, {200, 100}, mesh);  // W and U+10FFFD
  EXPECT_TRUE(mesh.hasMissingGlyphs);
  // Only the W is certain to have a quad, and it comes first.
  ASSERT_GE(mesh.quads.size(), 1u);
  // The glyph is looked up at the rasterised size of 48 pixels; with 2 pixels per unit its quad is
  // half as wide as its bitmap.
  const Glyph* w = system_->GetGlyph(FontStyle::Regular, 48, U'W');
  const AtlasPage& page = system_->Atlas().Page(w->page);
  EXPECT_FLOAT_EQ(mesh.quads[0].uvMin.x, static_cast<float>(w->atlasX) / page.width);
  EXPECT_FLOAT_EQ(mesh.quads[0].max.x - mesh.quads[0].min.x, w->width / 2.0f) << "rasterised at twice the size";
  // The mesh records the atlas epoch its texture coordinates belong to.
  EXPECT_EQ(mesh.atlasEpoch, system_->Atlas().Epoch());
}

}  // namespace
}  // namespace engine
