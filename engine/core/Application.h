#pragma once
// Command line, start-up order and the main loop. A headless run uses a virtual clock: every
// frame is `frameTime` seconds long whatever the machine's speed, so runs replay exactly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/CommandLineOption.h"

namespace engine {

struct AppOptions {
  bool headless = false;
  float frameTime = 1.0f / 60.0f;     // seconds per frame of the virtual clock
  long long frames = -1;              // run this many frames then exit 0; -1: until quit
  std::optional<std::uint64_t> seed;  // every random draw of the run follows it
  std::string scene;                  // start in this scene instead of the game's first
  std::string script;                 // automation script to run
  std::string language;               // overrides the locale
  std::string screenshot;             // written after frame `frames`, or the first fully drawn one
  std::string dataDir;                // overrides the persistent-data folder
  std::string resources;              // overrides the resources folder
  int screenWidth = 1334;             // what a headless run reports as its screen, pixels
  int screenHeight = 750;
  // The declared module options given (CommandLineOption.h); a switch reads "1".
  std::vector<std::pair<std::string, std::string>> extra;
  bool help = false;
  bool verbose = false;
  bool stats = false;    // print the run's figures at exit (and show them, windowed)
  std::string statsOut;  // write the run's figures as JSON here at exit

  // Parses argv against the engine's options and every declared module option. An unknown or
  // misspelt option, a missing value, a bad value or an option given twice returns nothing and
  // puts the one-line reason in `error`.
  static std::optional<AppOptions> Parse(int argc, char** argv, std::string& error);
  // The same against the engine's options and `moduleOptions` alone (tests).
  static std::optional<AppOptions> Parse(int argc, char** argv, const std::vector<OptionSpec>& moduleOptions,
                                         std::string& error);
  static std::string Usage(const std::string& program);
  static std::string Usage(const std::string& program, const std::vector<OptionSpec>& moduleOptions);
  // A module option's value, nullptr when not given. Reading a name nobody declared is a fault
  // of the program: it is logged and reads as not given.
  const std::string* Extra(std::string_view key) const;
};

// What the game's process returns; docs/automation.md lists them for users.
enum ExitCode : int {
  kExitDone = 0,            // finished: quit, the frame budget, the script's last line
  kExitExpectation = 1,     // a script expectation failed
  kExitUsage = 2,           // a bad command line or script
  kExitBrokenResource = 3,  // a malformed resource of the build
  kExitNoWindow = 4,        // no window or no OpenGL 3.3 context
  kExitScreenshot = 5,      // the --screenshot file could not be written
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
