#include "engine/core/Application.h"
#include "engine/core/Parse.h"

#include <charconv>

#include "engine/core/Device.h"
#include "engine/core/World.h"

namespace engine {
namespace {
template <class T> bool ParseNumber(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::optional<AppOptions> AppOptions::Parse(int argc, char** argv, std::string& error) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      if (!ParseNumber(v, o.frames) || o.frames < 0) {
        error = "--frames needs a whole number of frames, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      std::uint64_t seed;
      if (!ParseNumber(v, seed)) {
        error = "--seed needs a whole number, not '" + v + "'";
        return std::nullopt;
      }
      o.seed = seed;
    } else if (a == "--frame-time") {
      if (!value(v)) return std::nullopt;
      if (!ParseFloat(v, o.frameTime) || o.frameTime <= 0.0f || o.frameTime > 1.0f) {
        error = "--frame-time needs seconds between 0 and 1, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--scene") {
      if (!value(o.scene)) return std::nullopt;
    } else if (a == "--script") {
      if (!value(o.script)) return std::nullopt;
    } else if (a == "--language") {
      if (!value(o.language)) return std::nullopt;
      if (Device::ParseLanguage(o.language) == SystemLanguage::Unknown) {
        error = "--language: unknown language '" + o.language + "'";
        return std::nullopt;
      }
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return std::nullopt;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return std::nullopt;
    } else if (a == "--screen") {
      if (!value(v)) return std::nullopt;
      auto x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) || w < 16 ||
          h < 16 || w > 16384 || h > 16384) {
        error = "--screen needs WIDTHxHEIGHT in pixels, not '" + v + "'";
        return std::nullopt;
      }
      o.screenWidth = w;
      o.screenHeight = h;
    } else if (a == "--resources") {
      if (!value(o.resources)) return std::nullopt;
    } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::string key = a.substr(2);
      if (!value(v)) return std::nullopt;
      o.extra.emplace_back(key, v);
    } else {
      error = "unexpected argument '" + a + "'";
      return std::nullopt;
    }
  }
  return o;
}

const std::string* AppOptions::Extra(std::string_view key) const {
  for (auto& [k, v] : extra)
    if (k == key) return &v;
  return nullptr;
}

std::string AppOptions::Usage(const std::string& program) {
  return "usage: " + program + R"( [options]
  --headless           no window and no sound card; a virtual clock drives the frames
  --frames N           run N frames, then exit 0
  --frame-time S       seconds per frame of the virtual clock (default 0.016667)
  --seed N             seed every random draw of the run
  --scene NAME         start in scene NAME
  --script FILE        run an automation script (see docs/automation.md)
  --language L         play in language L (English, ChineseSimplified, ChineseTraditional,
                       Japanese, Portuguese, or a locale such as pt_BR)
  --screenshot FILE    write a PNG of the last frame, then exit
  --data-dir DIR       keep the player record and identifiers in DIR
  --resources DIR      load resources from DIR
  --screen WxH         the screen size a headless run reports, the window size otherwise (default 1334x750)
  --verbose            write the debug log
  --help               this text
)";
}

int Application::Run(const AppOptions& options, const Loop& loop) {
  World& world = World::Get();
  for (long long frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
    if (Device::quitRequested()) break;
    if (loop.beginFrame) loop.beginFrame();
    if (Device::quitRequested()) break;
    float dt = loop.measureFrame ? loop.measureFrame() : options.frameTime;
    world.RunFrame(dt);
    if (loop.endFrame) loop.endFrame();
  }
  return Device::exitCode();
}

}  // namespace engine
