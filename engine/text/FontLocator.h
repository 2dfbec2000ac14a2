#pragma once
// Finds font files: an explicit folder first (the API or VELMAR_FONT_DIR), then fontconfig, then
// the paths Debian installs fonts-dejavu-core and fonts-droid-fallback to.
#include <string>
#include <string_view>

namespace engine {

enum class SystemFont { LatinRegular, LatinBold, CjkFallback };

// The file a SystemFont resolves to; empty when none is found. overrideDir wins when it holds
// the font's usual file name; an empty overrideDir falls back to VELMAR_FONT_DIR.
std::string FindSystemFont(SystemFont font, std::string_view overrideDir = {});
// The usual file name of a SystemFont ("DejaVuSans.ttf" ...), for override folders.
std::string_view SystemFontFileName(SystemFont font);

}  // namespace engine
