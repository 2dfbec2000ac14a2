/*
 * Exercises text lookup from font files to atlas pixels: which font of a style's fallback chain
 * supplies a glyph, how font handles die, how a system font file is found and how glyph pages
 * grow. The text tests load the default fonts first, because chains and glyphs come from them.
 * GetGlyph hands out glyphs whose page and position refer to the system's GlyphAtlas, which one
 * test also drives directly with small pages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/text/FontLocator.h"
#include "engine/text/TextSystem.h"

namespace engine {
namespace {

TEST(TextSystem, LatinFromDejaVuAndCjkFromFallback) {
  TextSystem text;
  ASSERT_TRUE(text.LoadDefaultFonts());
  const auto& chain = text.FallbackChain(FontStyle::Regular);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_NE(text.FontPath(chain[0]).find("DejaVuSans.ttf"), std::string::npos);
  EXPECT_NE(text.FontPath(chain[1]).find("DroidSansFallback"), std::string::npos);
  EXPECT_NE(text.FontPath(text.FallbackChain(FontStyle::Bold)[0]).find("Bold"), std::string::npos);

  const Glyph* a = text.GetGlyph(FontStyle::Regular, 24, U'A');
  ASSERT_TRUE(a);
  // The first font in the chain that has the character wins: A comes from the Latin font, while 漢
  // below falls through to the second.
  EXPECT_EQ(a->font, chain[0].index);
  EXPECT_GT(a->advance, 0);
  EXPECT_GE(a->page, 0);
  // Simplified, Traditional, kana and Portuguese accents: every script of our texts is covered.
  for (char32_t cp : {U'击', U'擊', U'ア', U'ひ', U'ç', U'ã', U'。', U'！'}) {
    EXPECT_TRUE(text.Covers(FontStyle::Regular, cp)) << static_cast<unsigned>(cp);
    EXPECT_TRUE(text.Covers(FontStyle::Bold, cp)) << static_cast<unsigned>(cp);
  }
  const Glyph* han = text.GetGlyph(FontStyle::Regular, 24, U'漢');
  ASSERT_TRUE(han);
  EXPECT_EQ(han->font, chain[1].index);
  EXPECT_FALSE(han->missing);
  EXPECT_GT(han->width, 10);
  EXPECT_EQ(text.GetGlyph(FontStyle::Regular, 24, U'漢'), han) << "second lookup must hit the cache";

  // A private-use code point that no font in the chain has. GetGlyph still returns a glyph for it,
  // flagged missing, so callers test the flag and not the pointer.
  EXPECT_FALSE(text.Covers(FontStyle::Regular, 0x10FFFD));
  const Glyph* none = text.GetGlyph(FontStyle::Regular, 24, 0x10FFFD);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->missing);
  // A line break counts as covered although it has no shape to draw, so a coverage check over
  // multi-line text does not report it.
  EXPECT_TRUE(text.Covers(FontStyle::Regular, U'\n'));
}

TEST(TextSystem, KerningWhereTheFontHasIt) {
  TextSystem text;
  ASSERT_TRUE(text.LoadDefaultFonts());
  const Glyph* a = text.GetGlyph(FontStyle::Regular, 48, U'A');
  const Glyph* v = text.GetGlyph(FontStyle::Regular, 48, U'V');
  const Glyph* han = text.GetGlyph(FontStyle::Regular, 48, U'漢');
  EXPECT_LT(text.GetKerning(*a, *v, 48), 0.0f);
  // The two glyphs come from different fonts, so no kerning pair can join them and the result is
  // exactly zero.
  EXPECT_EQ(text.GetKerning(*a, *han, 48), 0.0f);
}

TEST(TextSystem, UnloadedFontHandleIsDeadAndLeavesTheChain) {
  TextSystem text;
  ASSERT_TRUE(text.LoadDefaultFonts());
  const FontHandle cjk = text.FallbackChain(FontStyle::Regular)[1];
  // Puts a glyph of the CJK font in the cache before the unload; the same lookup afterwards must
  // come back missing instead of returning the old entry.
  text.GetGlyph(FontStyle::Regular, 20, U'漢');
  text.UnloadFont(cjk);
  EXPECT_FALSE(text.IsAlive(cjk));
  EXPECT_EQ(text.FallbackChain(FontStyle::Regular).size(), 1u);
  EXPECT_FALSE(text.Covers(FontStyle::Regular, U'漢'));
  EXPECT_TRUE(text.GetGlyph(FontStyle::Regular, 20, U'漢')->missing);
  // The slot is reused with a new generation: the old handle stays dead.
  const FontHandle again = text.LoadFont(text.FontPath(text.FallbackChain(FontStyle::Regular)[0]));
  EXPECT_EQ(again.index, cjk.index);
  EXPECT_FALSE(text.IsAlive(cjk));
  EXPECT_TRUE(text.IsAlive(again));
  // A failed load also returns a handle, just one that is not alive.
  EXPECT_FALSE(text.IsAlive(text.LoadFont("/nonexistent/font.ttf")));
}

TEST(FontLocator, OverrideFolderWinsAndFallsBackWhenEmpty) {
  const auto dir = std::filesystem::temp_directory_path() / "velmar-font-override";
  // The folder name is fixed, so whatever an interrupted earlier run left there is removed first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string system = FindSystemFont(SystemFont::LatinRegular, {});
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(FindSystemFont(SystemFont::LatinRegular, dir.string()), system) << "empty folder falls back";
  std::filesystem::copy_file(system, dir / SystemFontFileName(SystemFont::LatinRegular));
  const std::string expected = (dir / "DejaVuSans.ttf").string();
  EXPECT_EQ(FindSystemFont(SystemFont::LatinRegular, dir.string()), expected);
  ::setenv("VELMAR_FONT_DIR", dir.c_str(), 1);
  EXPECT_EQ(FindSystemFont(SystemFont::LatinRegular), expected);
  ::unsetenv("VELMAR_FONT_DIR");
  EXPECT_NE(FindSystemFont(SystemFont::CjkFallback).find("DroidSansFallback"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(GlyphAtlas, GrowsThenOpensPagesAndTracksChanges) {
  GlyphAtlas atlas({.initialPageSize = 64, .maxPageSize = 128, .padding = 1});
  std::vector<std::uint8_t> box(20 * 20, 255);
  int page = -1, x = 0, y = 0;
  ASSERT_TRUE(atlas.Allocate(20, 20, page, x, y));
  atlas.Write(page, x, y, 20, 20, box.data(), 20);
  EXPECT_EQ(atlas.PageCount(), 1);
  EXPECT_EQ(atlas.Page(0).width, 64);
  // Pixels are stored row by row, so the offset is y * width + x. The row length is 64 here and
  // 128 once the page has grown.
  EXPECT_EQ(atlas.Page(0).pixels[static_cast<std::size_t>(y) * 64 + x], 255);
  const std::uint32_t epoch = atlas.Epoch();

  // Fill until the first page has to grow.
  std::vector<std::pair<int, int>> placed{{x, y}};
  while (atlas.Page(0).width == 64) {
    ASSERT_TRUE(atlas.Allocate(20, 20, page, x, y));
    atlas.Write(page, x, y, 20, 20, box.data(), 20);
    placed.emplace_back(x, y);
  }
  EXPECT_GT(atlas.Epoch(), epoch);
  EXPECT_EQ(atlas.Page(0).width, 128);
  // Growing keeps what was written where it was.
  for (auto [px, py] : placed) EXPECT_EQ(atlas.Page(0).pixels[static_cast<std::size_t>(py) * 128 + px], 255);
  while (atlas.PageCount() == 1) ASSERT_TRUE(atlas.Allocate(20, 20, page, x, y));
  EXPECT_EQ(page, 1);
  // A new page starts at the initial 64 again, not at the size the first one reached.
  EXPECT_EQ(atlas.Page(1).width, 64);

  atlas.ClearDirty(0);
  EXPECT_TRUE(atlas.Page(0).dirty.IsEmpty());
  const std::uint32_t version = atlas.Page(0).version;
  // The last argument is the source row length: a 2 x 2 patch is taken from the 20-wide box. The
  // dirty rect was just cleared, so it must now cover this patch alone.
  atlas.Write(0, 3, 5, 2, 2, box.data(), 20);
  EXPECT_GT(atlas.Page(0).version, version);
  EXPECT_EQ(atlas.Page(0).dirty.x, 3);
  EXPECT_EQ(atlas.Page(0).dirty.height, 2);
  EXPECT_FALSE(atlas.Allocate(200, 10, page, x, y)) << "larger than a page";
}

TEST(GlyphAtlas, TextSystemFillsItOnDemand) {
  TextSystem text(
      {.fontDirectory = {}, .atlas = {.initialPageSize = 64, .maxPageSize = 256, .padding = 1}, .hinting = true});
  ASSERT_TRUE(text.LoadDefaultFonts());
  const std::u32string sample = U"敵の増援が接近中爆弾を解除せよ弾薬補給完了狙撃銃手榴弾";
  for (char32_t cp : sample) text.GetGlyph(FontStyle::Regular, 32, cp);
  EXPECT_GT(text.Atlas().Page(0).width, 64);
  // A second pass, because the page can grow during the first: each glyph is checked against the
  // final page size.
  for (char32_t cp : sample) {
    const Glyph* g = text.GetGlyph(FontStyle::Regular, 32, cp);
    ASSERT_GE(g->page, 0);
    const AtlasPage& p = text.Atlas().Page(g->page);
    EXPECT_LE(g->atlasX + g->width, p.width);
    EXPECT_LE(g->atlasY + g->height, p.height);
  }
}

}  // namespace
}  // namespace engine
