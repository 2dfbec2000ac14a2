/*
 * Turns the command line into an AppOptions and runs the frame loop from it. The engine's options
 * sit in one table that pairs each description with the function storing its value, while module
 * options collect in a registry as CommandLineOption objects are constructed. Parse and Usage read
 * both sources. Parse checks a value before storing it, so the storing functions don't check
 * again, and module values end up as text in `extra`, where Extra looks them up. Run then takes
 * only the frame budget and the virtual frame time from the result.
 */
#include "engine/core/Application.h"
#include "engine/core/Parse.h"

#include <algorithm>
#include <charconv>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {
namespace {
// Succeeds only when the whole string is the number: "12x" stops at the x and fails, as do an
// empty string, a leading space or plus sign, and a value too large for T.
template <class T> bool ParseNumber(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// An engine option: its description for the parser and --help, and where its value goes.
struct EngineOption {
  OptionSpec option;
  // Runs only after CheckValue has accepted the value, which is why the functions below ignore the
  // result of their own parsing.
  void (*apply)(AppOptions& o, const std::string& value);
};

// Every call returns the same table, and Parse relies on that: it recognises an engine option by
// its address in here, so this must not return a copy.
const std::vector<EngineOption>& EngineOptions() {
  static const std::vector<EngineOption> options = {
      {{.name = "headless", .help = "no window and no sound card; a virtual clock drives the frames"},
       [](AppOptions& o, const std::string&) { o.headless = true; }},
      {{.name = "frames",
        .placeholder = "N",
        .help = "run N frames, then exit 0",
        .value = OptionValue::WholeNumber,
        .min = 0,
        .max = 1LL << 40},
       [](AppOptions& o, const std::string& v) { ParseNumber(v, o.frames); }},
      {{.name = "frame-time",
        .placeholder = "S",
        .help = "seconds per frame of the virtual clock (default 0.016667)",
        .value = OptionValue::Text,
        .check = [](const std::string& v) -> std::string {
          float f = 0;
          // Zero is refused and one is accepted; a NaN fails both comparisons and is refused too.
          return ParseFloat(v, f) && f > 0.0f && f <= 1.0f ? "" : "needs seconds between 0 and 1";
        }},
       [](AppOptions& o, const std::string& v) { ParseFloat(v, o.frameTime); }},
      {{.name = "seed",
        .placeholder = "N",
        .help = "seed every random draw of the run",
        .value = OptionValue::Text,
        .check = [](const std::string& v) -> std::string {
          // Checked as text because the WholeNumber kind parses into a long long, which can't hold
          // the upper half of this range. A minus sign fails, since T is unsigned.
          std::uint64_t seed;
          return ParseNumber(v, seed) ? "" : "needs a whole number from 0 to 18446744073709551615";
        }},
       [](AppOptions& o, const std::string& v) {
         // Parsed into a local because o.seed is optional: assigning it marks the seed as given,
         // so `--seed 0` differs from no seed at all.
         std::uint64_t seed = 0;
         ParseNumber(v, seed);
         o.seed = seed;
       }},
      {{.name = "scene", .placeholder = "NAME", .help = "start in scene NAME", .value = OptionValue::Text},
       [](AppOptions& o, const std::string& v) { o.scene = v; }},
      {{.name = "script",
        .placeholder = "FILE",
        .help = "run an automation script (see docs/automation.md)",
        .value = OptionValue::Text},
       [](AppOptions& o, const std::string& v) { o.script = v; }},
      {{.name = "language",
        .placeholder = "L",
        .help = "English, ChineseSimplified, ChineseTraditional, Japanese, Portuguese or a locale (pt_BR)",
        .value = OptionValue::Text,
        .check = [](const std::string& v) -> std::string {
          return Device::ParseLanguage(v) == SystemLanguage::Unknown ? "is not a language the game knows" : "";
        }},
       [](AppOptions& o, const std::string& v) { o.language = v; }},
      {{.name = "stats", .help = "print frame times, draw calls and resources at exit; F3 shows them"},
       [](AppOptions& o, const std::string&) { o.stats = true; }},
      {{.name = "stats-out",
        .placeholder = "FILE",
        .help = "write the same figures as JSON to FILE at exit",
        .value = OptionValue::Text},
       [](AppOptions& o, const std::string& v) { o.statsOut = v; }},
      {{.name = "screenshot",
        .placeholder = "FILE",
        .help = "write a PNG of frame N of --frames N, or of the first fully drawn frame, then exit",
        .value = OptionValue::Text},
       [](AppOptions& o, const std::string& v) { o.screenshot = v; }},
      {{.name = "data-dir",
        .placeholder = "DIR",
        .help = "keep the player record and identifiers in DIR",
        .value = OptionValue::Text},
       [](AppOptions& o, const std::string& v) { o.dataDir = v; }},
      {{.name = "resources", .placeholder = "DIR", .help = "load resources from DIR", .value = OptionValue::Text},
       [](AppOptions& o, const std::string& v) { o.resources = v; }},
      {{.name = "screen",
        .placeholder = "WxH",
        .help = "the screen size a headless run reports, the window size otherwise (default 1334x750)",
        .value = OptionValue::Text,
        .check = [](const std::string& v) -> std::string {
          auto x = v.find('x');
          int w = 0, h = 0;
          // The test for a missing x must come first, since the substr calls depend on its
          // position. With "1334x750" x is 4, giving 1334 and 750; "1x2x3" fails because "2x3" is
          // not a number.
          bool ok = x != std::string::npos && ParseNumber(v.substr(0, x), w) && ParseNumber(v.substr(x + 1), h) &&
                    w >= 16 && h >= 16 && w <= 16384 && h <= 16384;
          return ok ? "" : "needs WIDTHxHEIGHT in pixels, each from 16 to 16384";
        }},
       [](AppOptions& o, const std::string& v) {
         auto x = v.find('x');
         ParseNumber(v.substr(0, x), o.screenWidth);
         ParseNumber(v.substr(x + 1), o.screenHeight);
       }},
      {{.name = "verbose", .help = "write the debug log"}, [](AppOptions& o, const std::string&) { o.verbose = true; }},
      {{.name = "help", .help = "this text, then exit 0"}, [](AppOptions& o, const std::string&) { o.help = true; }},
  };
  return options;
}

// The vector is built on the first call, so a CommandLineOption constructed during another file's
// static initialisation finds it ready. Adding an option may move the elements, so none may be
// added while Parse holds pointers to them.
std::vector<OptionSpec>& Registry() {
  static std::vector<OptionSpec> declared;  // filled by static initialisers: a function-local static
  return declared;
}

// Edits between two names, a swap of neighbours counting as one ("levle" is one from "level").
size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits between the first i characters of a and the first j of b. The
  // first row and column compare against an empty string, which costs one edit per character.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The last two characters are swapped, so add one edit to the result before both. For
      // "levle" and "level" at i = j = 5 that is d[3][3] + 1 = 1, where two replacements would
      // cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The known name a misspelt one most likely meant: a few edits away, or the only one it begins.
std::string Nearest(const std::string& name, const std::vector<const OptionSpec*>& known) {
  std::string best;
  // One above the largest distance allowed, because the test below is strict: two edits for names
  // of up to eight characters, three from nine. On a tie the option listed first wins.
  size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
  std::vector<std::string> prefixed;
  for (const OptionSpec* s : known) {
    size_t d = Distance(name, s->name);
    if (d < bestDistance) bestDistance = d, best = s->name;
    // Catches shortened names that are too many edits away: "lang" is four from "language". Under
    // three characters a beginning says too little to suggest anything.
    if (name.size() >= 3 && s->name.rfind(name, 0) == 0) prefixed.push_back(s->name);
  }
  if (best.empty() && prefixed.size() == 1) best = prefixed[0];
  return best;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : separator) + s;
  return out;
}

// Why `value` is refused for `option`; empty when it is accepted.
std::string CheckValue(const OptionSpec& option, const std::string& value) {
  std::string why;
  switch (option.value) {
    case OptionValue::WholeNumber: {
      long long n = 0;
      // Both bounds are inclusive, and a number that overflows long long is refused like any other
      // bad text.
      if (!ParseNumber(value, n) || n < option.min || n > option.max)
        why = "needs a whole number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
      break;
    }
    case OptionValue::OneOf:
      if (std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end())
        why = "needs one of " + Join(option.choices, ", ");
      break;
    default: break;
  }
  // The option's own check runs only once the check for its kind has passed, so it can count on a
  // well-formed value.
  if (why.empty() && option.check) why = option.check(value);
  return why.empty() ? "" : "--" + option.name + " " + why + ", not '" + value + "'";
}
}  // namespace

CommandLineOption::CommandLineOption(OptionSpec option) : _name(option.name) {
  Registry().push_back(std::move(option));
}

const std::vector<OptionSpec>& CommandLineOption::Declared() { return Registry(); }

std::optional<AppOptions> AppOptions::Parse(int argc, char** argv, std::string& error) {
  return Parse(argc, argv, CommandLineOption::Declared(), error);
}

std::optional<AppOptions> AppOptions::Parse(int argc, char** argv, const std::vector<OptionSpec>& moduleOptions,
                                            std::string& error) {
  // Engine options go in first and the search takes the first match, so a module option with the
  // same name as an engine one is never reached.
  std::vector<const OptionSpec*> known;
  for (const EngineOption& e : EngineOptions()) known.push_back(&e.option);
  for (const OptionSpec& s : moduleOptions) known.push_back(&s);

  AppOptions o;
  std::vector<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h") arg = "--help";
    // A bare "--" is refused as well; there are no positional arguments.
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
      error = "unexpected argument '" + arg + "' (options start with --)";
      return std::nullopt;
    }
    // "--name=value" and "--name value" both work.
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    // Splits at the first equals sign, so "--script=a=b" gives the value "a=b". "--script=" gives
    // an empty value, which still counts as given.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    auto found = std::find_if(known.begin(), known.end(), [&](const OptionSpec* s) { return s->name == name; });
    if (found == known.end()) {
      std::string nearest = Nearest(name, known);
      error = "unknown option --" + name + (nearest.empty() ? "" : " (did you mean --" + nearest + "?)");
      return std::nullopt;
    }
    const OptionSpec& option = **found;
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      error = "--" + name + " is given twice";
      return std::nullopt;
    }
    seen.push_back(name);
    if (option.value == OptionValue::None) {
      if (value) {
        error = "--" + name + " takes no value";
        return std::nullopt;
      }
      value = "1";
    } else if (!value) {
      // A value that looks like the next option is a forgotten value, not a value.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).rfind("--", 0) == 0) {
        error = "--" + name + " needs a value (" + option.placeholder + ")";
        return std::nullopt;
      }
      // Takes the next argument and steps past it so the loop doesn't read it as an option. A
      // value that itself starts with "--" has to be written as --name=value.
      value = argv[++i];
    }
    if (std::string why = CheckValue(option, *value); !why.empty()) {
      error = why;
      return std::nullopt;
    }
    // Matches by address, not name: an option that is not an element of the engine's table came
    // from a module.
    auto engine = std::find_if(EngineOptions().begin(), EngineOptions().end(),
                               [&](const EngineOption& e) { return &e.option == &option; });
    if (engine != EngineOptions().end())
      engine->apply(o, *value);
    else
      o.extra.emplace_back(name, *value);
  }
  return o;
}

// The pointer refers into `extra`, so it holds only while this AppOptions lives and that list is
// unchanged.
const std::string* AppOptions::Extra(std::string_view key) const {
  for (auto& [k, v] : extra)
    if (k == key) return &v;
  const auto& declared = CommandLineOption::Declared();
  if (std::none_of(declared.begin(), declared.end(), [&](const OptionSpec& s) { return s.name == key; }))
    Log::Error("the option --{} is read but no module declares it (CommandLineOption.h)", key);
  return nullptr;
}

std::string AppOptions::Usage(const std::string& program) { return Usage(program, CommandLineOption::Declared()); }

std::string AppOptions::Usage(const std::string& program, const std::vector<OptionSpec>& moduleOptions) {
  std::string out = "usage: " + program + " [options]\n";
  auto line = [&](const OptionSpec& s) {
    std::string left = "  --" + s.name + (s.placeholder.empty() ? "" : " " + s.placeholder);
    // Pads the left part to 25 characters so the help texts line up; a longer one still gets one
    // space.
    left.resize(std::max<size_t>(left.size() + 1, 25), ' ');
    out += left + s.help + "\n";
  };
  for (const EngineOption& e : EngineOptions()) line(e.option);
  std::vector<const OptionSpec*> sorted;
  for (const OptionSpec& s : moduleOptions) sorted.push_back(&s);
  // Registration order across source files is not fixed, so sorting by name keeps the text stable.
  // Pointers are sorted because the list itself is const.
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  for (const OptionSpec* s : sorted) line(*s);
  out +=
      "exit codes: 0 done, 1 a script expectation failed, 2 a bad command line or script, 3 a broken resource,\n"
      "            4 no window could be opened, 5 the screenshot could not be written (docs/automation.md)\n";
  return out;
}

int Application::Run(const AppOptions& options, const Loop& loop) {
  World& world = World::Get();
  // A negative budget means no limit, and 0 returns without running a frame.
  for (long long frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
    if (Device::quitRequested()) break;
    if (loop.beginFrame) loop.beginFrame();
    // Asked again because beginFrame may handle a request to quit; the frame is then dropped, and
    // endFrame is not called for it.
    if (Device::quitRequested()) break;
    float dt = loop.measureFrame ? loop.measureFrame() : options.frameTime;
    world.RunFrame(dt);
    if (loop.endFrame) loop.endFrame();
  }
  return Device::exitCode();
}

}  // namespace engine
