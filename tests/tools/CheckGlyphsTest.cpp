/*
 * Runs the glyph check with the real default fonts against a document built in memory, a temporary
 * folder and a fixture file. The fonts are loaded once for the suite and shared by its tests
 * through a static pointer. Expected results are exact counts and JSON paths, so a change to the
 * fixtures means changing the numbers too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "GlyphCoverage.h"

namespace {

class CheckGlyphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    text_ = new engine::TextSystem();
    ASSERT_TRUE(text_->LoadDefaultFonts());
  }
  static void TearDownTestSuite() { delete text_; }
  static engine::TextSystem* text_;
};
engine::TextSystem* CheckGlyphs::text_ = nullptr;

TEST_F(CheckGlyphs, AllFiveLanguagesPassAndStrangersAreNamed) {
  const auto doc = nlohmann::json::parse(R"({
    "tips": [{
      "english_Des": "Headshots pay <color=yellow>300</color> coins!",
      "chinese_Des": "爆头击杀可获得300金币！",
      "chinese_Des_Tra": "爆頭擊殺可獲得300金幣！",
      "japanese_Des": "ヘッドショットで300コイン獲得！「狙撃」",
      "portuguese_Des": "Tiros na cabeça dão 300 moedas — ação!\n"
    }],
    "Canvas": {"children": [{"a/b": {"text": "ok\u0001"}}, {"text": "bad \udbff\udffd here"}]},
    "count": 3
  })");
  CoverageReport report;
  CheckDocument(doc, "fixture.json", *text_, report);
  ASSERT_EQ(report.uncovered.size(), 1u);
  EXPECT_EQ(report.uncovered[0].file, "fixture.json");
  EXPECT_EQ(report.uncovered[0].jsonPath, "/Canvas/children/1/text");
  EXPECT_EQ(report.uncovered[0].codepoint, 0x10FFFDu);
  EXPECT_EQ(report.strings, 7);
}

TEST_F(CheckGlyphs, WalksFoldersAndReportsBrokenFiles) {
  const auto dir = std::filesystem::temp_directory_path() / "velmar-check-glyphs";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "UIInterface" / "Common");
  std::ofstream(dir / "UIInterface" / "Common" / "Tips.json") << R"({"text": "准备好了吗？"})";
  std::ofstream(dir / "broken.json") << R"({"text": )";
  // 0xC3 opens a two-byte sequence but 0x28 cannot continue it, so the file fails as invalid
  // UTF-8.
  std::ofstream(dir / "bad-utf8.json") << "{\"text\": \"\xC3\x28\"}";
  std::ofstream(dir / "notes.txt") << "\xF4\x8F\xBF\xBD";  // not JSON: ignored
  CoverageReport report;
  CheckTree(dir, *text_, report);
  // The two broken files are counted along with Tips.json; notes.txt is passed over for its
  // extension.
  EXPECT_EQ(report.files, 3);
  EXPECT_TRUE(report.uncovered.empty());
  EXPECT_EQ(report.errors.size(), 2u);

  CoverageReport fixture;
  // Here the root is a file, not a folder, which takes the single-file branch of CheckTree.
  CheckTree(std::filesystem::path(VELMAR_TOOLS_FIXTURES) / "uncovered.json", *text_, fixture);
  ASSERT_EQ(fixture.uncovered.size(), 1u);
  EXPECT_EQ(fixture.uncovered[0].jsonPath, "/tips/0/japanese_Des");
  std::filesystem::remove_all(dir);
}

}  // namespace
