/*
 * Turns command lines into AppOptions and checks both outcomes: parsed values, or a refusal with
 * an exact reason. ParseLine builds an argv from a line of text and passes it to AppOptions::Parse
 * together with the kModules table, and the usage text is checked against that same table. The
 * last test uses the overloads that take no table, and declares its own option through a
 * CommandLineOption object instead.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/Application.h"

using namespace engine;

namespace {
// The game's own options as its modules declare them, so the table does not depend on what
// this test binary happens to link.
const std::vector<OptionSpec> kModules = {
    {.name = "level", .placeholder = "N", .help = "level", .value = OptionValue::WholeNumber, .min = 1, .max = 40},
    {.name = "mode",
     .placeholder = "MODE",
     .help = "mode",
     .value = OptionValue::OneOf,
     .choices = {"Normal", "Defuse"}},
    {.name = "fullscreen", .help = "fullscreen"},
};

// Splits the line at white space, so no value in a case can hold a space, and puts a program name
// first, where argv[0] belongs. When Parse refuses, the result is empty and the reason is in
// `error`.
std::optional<AppOptions> ParseLine(const std::string& line, std::string& error) {
  std::vector<std::string> words{"velmar-strike"};
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  // The pointers lead into the strings' own storage, so `words` must be complete before this loop:
  // a later push_back could move the strings and leave argv dangling.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return AppOptions::Parse(static_cast<int>(argv.size()), argv.data(), kModules, error);
}
}  // namespace

// Reasons are compared word for word, so rewording a message or changing a limit in kModules means
// changing the case too. A word starting with -- is not taken as a value, so "--frames --headless"
// lacks one, while "-1" is taken and then refused by the range.
TEST(CommandLine, RefusesWithOneLineReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"--levle 4", "unknown option --levle (did you mean --level?)"},
      {"--bogus 1", "unknown option --bogus"},
      {"--frmes 3", "unknown option --frmes (did you mean --frames?)"},
      {"--fullscr", "unknown option --fullscr (did you mean --fullscreen?)"},
      {"--frames", "--frames needs a value (N)"},
      {"--frames --headless", "--frames needs a value (N)"},
      {"--frames 12abc", "--frames needs a whole number from 0 to 1099511627776, not '12abc'"},
      {"--frames -1", "--frames needs a whole number from 0 to 1099511627776, not '-1'"},
      {"--seed x", "--seed needs a whole number from 0 to 18446744073709551615, not 'x'"},
      {"--frame-time 0", "--frame-time needs seconds between 0 and 1, not '0'"},
      {"--screen 10x10", "--screen needs WIDTHxHEIGHT in pixels, each from 16 to 16384, not '10x10'"},
      {"--language Klingon", "--language is not a language the game knows, not 'Klingon'"},
      {"--level 41", "--level needs a whole number from 1 to 40, not '41'"},
      {"--level four", "--level needs a whole number from 1 to 40, not 'four'"},
      {"--mode defuse", "--mode needs one of Normal, Defuse, not 'defuse'"},
      {"--headless=1", "--headless takes no value"},
      {"--frames 3 --frames 4", "--frames is given twice"},
      {"Scene1", "unexpected argument 'Scene1' (options start with --)"},
      {"--headless 7", "unexpected argument '7' (options start with --)"},
  };
  for (auto& [line, reason] : cases) {
    // Fresh for each case, so a reason left by the one before cannot match by accident.
    std::string error;
    EXPECT_FALSE(ParseLine(line, error)) << line;
    EXPECT_EQ(error, reason) << line;
    EXPECT_EQ(error.find('\n'), std::string::npos) << line;
  }
}

TEST(CommandLine, AcceptsEngineAndModuleOptions) {
  std::string error;
  // Covers both spellings of a value, "--level 3" and "--mode=Defuse".
  auto o = ParseLine(
      "--headless --frames 30 --seed 7 --screen 800x600 --scene Scene1 --level 3 --mode=Defuse --fullscreen", error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->frames, 30);
  EXPECT_EQ(o->seed, 7u);
  EXPECT_EQ(o->screenWidth, 800);
  EXPECT_EQ(o->screenHeight, 600);
  EXPECT_EQ(o->scene, "Scene1");
  ASSERT_TRUE(o->Extra("level"));
  // Module options come back as text, "3" rather than 3, unlike the engine's own typed fields; a
  // switch without a value reads as "1".
  EXPECT_EQ(*o->Extra("level"), "3");
  EXPECT_EQ(*o->Extra("mode"), "Defuse");
  EXPECT_EQ(*o->Extra("fullscreen"), "1");
}

TEST(CommandLine, HelpListsEveryOption) {
  std::string usage = AppOptions::Usage("velmar-strike", kModules);
  for (const char* name : {"--headless", "--frames N", "--frame-time S", "--seed N", "--scene NAME", "--script FILE",
                           "--language L", "--screenshot FILE", "--data-dir DIR", "--resources DIR", "--screen WxH",
                           "--verbose", "--help", "--level N", "--mode MODE", "--fullscreen", "exit codes:"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(CommandLine, DeclaredOptionIsAcceptedAndListed) {
  // Static, so it is constructed before the Parse below and outlives the test.
  static const CommandLineOption option{{.name = "test-only-switch", .help = "declared by this test"}};
  const char* argv[] = {"velmar-strike", "--test-only-switch"};
  std::string error;
  // The cast only drops const: these words are string literals, so Parse must not write to them.
  auto o = AppOptions::Parse(2, const_cast<char**>(argv), error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->Extra("test-only-switch"));
  EXPECT_NE(AppOptions::Usage("velmar-strike").find("--test-only-switch"), std::string::npos);
}
