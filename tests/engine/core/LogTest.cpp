/*
 * Checks the module name at the head of a log line: how ModuleOf derives it from a source path,
 * and that Error puts it before the formatted text handed to the sink.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"

using namespace engine;

TEST(Log, ModuleComesFromTheSourceFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/src/velmar/engine/render/Renderer.cpp", "render"},
      {"../engine/store/KeyValueStore.cpp", "store"},
      {"/src/velmar/platform/tween/TweenAnimation.h", "tween"},
      {"/src/velmar/game/battle/GameManager.cpp", "battle"},
      {"/src/velmar/game/core/EventManager.cpp", "game"},
      {"/home/me/game/velmar/engine/audio/AudioSystem.cpp", "audio"},  // a checkout under a "game" folder
      {"/src/velmar/tools/gen_sprites/main.cpp", "main"},
      {"Solo.cpp", "Solo"},
  };
  for (auto& [file, module] : cases) EXPECT_EQ(Log::ModuleOf(file), module) << file;
}

namespace {
// Lets the captureless sink reach the test's local vector; it is valid only while that vector
// lives.
std::vector<std::string>* gLines = nullptr;
}

TEST(Log, EveryLineStartsWithItsModule) {
  std::vector<std::string> lines;
  gLines = &lines;
  Log::SetSink([](LogLevel, std::string_view m) { gLines->emplace_back(m); });
  Log::Error("disk {} is full", 3);
  Log::Error("plain");
  // Removes the sink before `lines` dies, since a later log line would write through a dangling
  // gLines.
  Log::SetSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "core: disk 3 is full");  // this file is under tests/engine/core
  EXPECT_EQ(lines[1], "core: plain");
}
