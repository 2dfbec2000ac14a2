// check_glyphs [--font-dir DIR] [PATH...]
// Fails (exit 1) when any string in the JSON assets under PATH (default: resources) holds a
// character that none of the game's fonts can draw, naming file, JSON path and code point.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GlyphCoverage.h"
#include "engine/text/FontLocator.h"

int main(int argc, char** argv) {
  std::vector<std::string> roots;
  engine::TextSystemDef def;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--font-dir" && i + 1 < argc) {
      def.fontDirectory = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      fmt::print("usage: check_glyphs [--font-dir DIR] [PATH...]\n");
      return 0;
    } else {
      roots.push_back(arg);
    }
  }
  if (roots.empty()) roots.push_back("resources");

  engine::TextSystem text(def);
  if (!text.LoadDefaultFonts() || text.FallbackChain(engine::FontStyle::Regular).size() < 2) {
    fmt::print(stderr, "check_glyphs: the Latin and CJK fonts must both be installed\n");
    return 2;
  }
  CoverageReport report;
  for (const std::string& root : roots) CheckTree(root, text, report);

  for (const std::string& error : report.errors) fmt::print(stderr, "{}\n", error);
  for (const Uncovered& u : report.uncovered) {
    std::string utf8;
    if (u.codepoint != 0xFFFD) {
      // Show the character itself next to its number when it is printable at all.
      const char32_t c = u.codepoint;
      if (c < 0x80)
        utf8 = static_cast<char>(c);
      else if (c < 0x800)
        utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else if (c < 0x10000)
        utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      else
        utf8 = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    fmt::print(stderr, "{}: {}: U+{:04X} {} has no glyph in any font\n", u.file, u.jsonPath,
               static_cast<unsigned>(u.codepoint), utf8.empty() ? "(invalid)" : "'" + utf8 + "'");
  }
  if (!report.errors.empty() || !report.uncovered.empty()) {
    fmt::print(stderr, "check_glyphs: {} uncovered character(s), {} unreadable file(s)\n", report.uncovered.size(),
               report.errors.size());
    return 1;
  }
  fmt::print("check_glyphs: {} strings in {} files, every character has a glyph\n", report.strings, report.files);
  return 0;
}
