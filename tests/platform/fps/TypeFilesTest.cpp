// Item and unit type files: a count that is not a whole number in range is a broken file, not
// a cast (1e300 into an int is undefined).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/AssetError.h"
#include "engine/core/Resources.h"
#include "platform/fps/Fps.h"
#include "platform/fps/Inventory.h"

namespace fs = std::filesystem;

TEST(TypeFiles, MaxCountMustBeAWholeNumberInRange) {
  fs::path root = fs::temp_directory_path() / ("velmar-typefiles-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Items");
  const char* bad[] = {"1e300", "2.5", "\"3\"", "4294967297"};
  for (int i = 0; i < 4; ++i)
    std::ofstream(root / "Items" / ("Bad" + std::to_string(i) + ".unit.json"))
        << R"({"displayName": "Rounds", "maxCount": )" << bad[i] << "}";
  std::ofstream(root / "Items/Good.unit.json") << R"({"displayName": "Rounds", "maxCount": 300})";
  platform::fps::RegisterComponents();
  engine::Resources::SetRoot(root);
  for (int i = 0; i < 4; ++i) {
    try {
      engine::Resources::LoadOrThrow<platform::fps::UnitType>("Items/Bad" + std::to_string(i));
      ADD_FAILURE() << "accepted maxCount " << bad[i];
    } catch (const engine::AssetError& e) {
      EXPECT_EQ(e.place, "/maxCount") << bad[i] << ": " << e.what();
    }
  }
  auto good = engine::Resources::LoadOrThrow<platform::fps::UnitType>("Items/Good");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->maxCount, 300);
  engine::Resources::UnloadAll();
  fs::remove_all(root);
}
