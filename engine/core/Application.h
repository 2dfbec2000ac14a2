#pragma once
// Command line, start-up order and the main loop. A headless run uses a virtual clock: every
// frame is `frameTime` seconds long whatever the machine's speed, so runs replay exactly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct AppOptions {
  bool headless = false;
  float frameTime = 1.0f / 60.0f;      // seconds per frame of the virtual clock
  long long frames = -1;               // run this many frames then exit 0; -1: until quit
  std::optional<std::uint64_t> seed;   // every random draw of the run follows it
  std::string scene;                   // start in this scene instead of the game's first
  std::string script;                  // automation script to run
  std::string language;                // overrides the locale
  std::string screenshot;              // written after the last frame (windowed runs)
  std::string dataDir;                 // overrides the persistent-data folder
  std::string resources;               // overrides the resources folder
  int screenWidth = 1334;              // what a headless run reports as its screen, pixels
  int screenHeight = 750;
  std::vector<std::pair<std::string, std::string>> extra;  // --key value the game reads itself
  bool help = false;
  bool verbose = false;
  bool stats = false;                  // print the run's figures at exit (and show them, windowed)
  std::string statsOut;                // write the run's figures as JSON here at exit

  // Parses argv; on a malformed command line returns nothing and fills `error`.
  static std::optional<AppOptions> Parse(int argc, char** argv, std::string& error);
  static std::string Usage(const std::string& program);
  const std::string* Extra(std::string_view key) const;
};

class Application {
 public:
  // Runs frames until Device::Quit, the frame budget, or `stop` returns true. Returns the exit code.
  // `beginFrame` runs before each frame (window events); `endFrame` after it (swap, pacing).
  struct Loop {
    std::function<float()> measureFrame;  // seconds since the last frame; null: virtual clock
    std::function<void()> beginFrame;
    std::function<void()> endFrame;
  };
  static int Run(const AppOptions& options, const Loop& loop);
};

}  // namespace engine
