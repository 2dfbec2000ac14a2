/*
 * Turns a SystemFont into a file path by trying sources in order and returning the first that
 * names an existing regular file. A fixed table supplies the family and weight for the fontconfig
 * query, the file name for folder lookups and the last-resort path. Nothing is cached, so each
 * search repeats the lookups.
 */
#include "engine/text/FontLocator.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <strings.h>

#include "engine/core/Log.h"

namespace engine {
namespace {

struct Known {
  const char* family;
  bool bold;
  const char* file;
  const char* path;
};

// The enum value is the row index, so the rows must stay in the order of SystemFont and each new
// enumerator needs its own row.
const Known& Describe(SystemFont font) {
  static const Known table[] = {
      {"DejaVu Sans", false, "DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"DejaVu Sans", true, "DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"Droid Sans Fallback", false, "DroidSansFallbackFull.ttf",
       "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
  };
  return table[static_cast<int>(font)];
}

bool IsFile(const std::string& path) {
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// fontconfig always answers with its best substitute; only an exact family match counts,
// otherwise a Latin-only face could end up as the CJK fallback.
std::string AskFontconfig(const Known& known) {
  if (!FcInit()) return {};
  std::string result;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(known.family));
  FcPatternAddInteger(pattern, FC_WEIGHT, known.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions are needed before FcFontMatch: they apply the configured rules and fill in
  // the properties left open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult fcResult = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &fcResult)) {
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int weight = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        strcasecmp(reinterpret_cast<const char*>(family), known.family) == 0) {
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      // An absent weight stays 0 and counts as not bold. The family test alone is not enough,
      // because fontconfig may offer the regular face when the bold one is not installed.
      const bool isBold = weight >= FC_WEIGHT_DEMIBOLD;
      // The string belongs to match, so it is copied before the pattern is destroyed.
      if (isBold == known.bold) result = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  // fontconfig may answer from its cache, so the file is checked on disk.
  return IsFile(result) ? result : std::string{};
}

}  // namespace

std::string_view SystemFontFileName(SystemFont font) { return Describe(font).file; }

std::string FindSystemFont(SystemFont font, std::string_view overrideDir) {
  const Known& known = Describe(font);
  std::string dir(overrideDir);
  if (dir.empty()) {
    if (const char* env = std::getenv("VELMAR_FONT_DIR")) dir = env;
  }
  if (!dir.empty()) {
    const std::string candidate = (std::filesystem::path(dir) / known.file).string();
    if (IsFile(candidate)) return candidate;
    // A folder without the font is no failure; the search goes on with the system's fonts.
    Log::Warning("font folder {} has no {}; using the system font", dir, known.file);
  }
  if (std::string found = AskFontconfig(known); !found.empty()) return found;
  if (IsFile(known.path)) return known.path;
  return {};
}

}  // namespace engine
