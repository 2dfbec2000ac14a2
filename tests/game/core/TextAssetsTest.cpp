// The two text assets the game ships: well formed, complete in every language, and consistent
// with what the game expects of them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "engine/core/AssetError.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"

namespace {

const char* const kLanguages[] = {"chinese_Des", "english_Des", "chinese_Des_Tra", "japanese_Des", "portuguese_Des"};

nlohmann::json Load(const std::string& path) {
  std::ifstream in(std::string(VELMAR_RESOURCES_DIR) + "/" + path);
  EXPECT_TRUE(in) << path;
  return nlohmann::json::parse(in);  // throws, and so fails the test, on malformed text
}

// Every language present as a string the loading screen would show (it blanks 3 characters or fewer).
void ExpectAllLanguages(const nlohmann::json& record, const std::string& where) {
  for (const char* member : kLanguages) {
    ASSERT_TRUE(record.contains(member) && record[member].is_string()) << where << " lacks " << member;
    EXPECT_GT(record[member].get<std::string>().size(), 3u) << where << " " << member;
  }
}

TEST(TextAssets, TipsAreCompleteAndTheFirstExplainsDefusing) {
  nlohmann::json doc = Load("Tips/Tips.json");
  ASSERT_TRUE(doc.is_object() && doc.size() == 1 && doc["tips"].is_array());
  const nlohmann::json& tips = doc["tips"];
  EXPECT_GE(tips.size(), 14u);
  GameConst gc;
  for (std::size_t i = 0; i < tips.size(); ++i) {
    ExpectAllLanguages(tips[i], "tip " + std::to_string(i));
    gc.AddTipsMessage({tips[i]["chinese_Des"], tips[i]["chinese_Des_Tra"], tips[i]["english_Des"],
                       tips[i]["japanese_Des"], tips[i]["portuguese_Des"]});
  }
  EXPECT_EQ(gc.TipsMessages().size(), tips.size()) << "two tips are identical";

  // The defuse mode's first levels always show tip 0.
  const std::string first = tips[0]["english_Des"];
  EXPECT_NE(first.find("efuse"), std::string::npos) << first;
  EXPECT_NE(first.find("800"), std::string::npos) << first;
}

TEST(TextAssets, EveryWeaponHasOneDescriptionUnderAResourceSafeName) {
  nlohmann::json doc = Load("WeaponDescription/WeaponDescription.json");
  ASSERT_TRUE(doc.is_object() && doc.size() == 1 && doc["weapons"].is_array());
  std::set<std::string> names;
  for (const nlohmann::json& w : doc["weapons"]) {
    ASSERT_TRUE(w.contains("weaponName") && w["weaponName"].is_string());
    const std::string name = w["weaponName"];
    ExpectAllLanguages(w, name);
    EXPECT_TRUE(names.insert(name).second) << name << " is described twice";
    // The name is also a resource file name ("UIWeapon/" + name).
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
              std::string::npos)
        << name;
  }
  EXPECT_GE(names.size(), 12u);
  EXPECT_TRUE(names.count("Grenade")) << "the grenade record is looked up by this name";
}

}  // namespace

// A broken text asset stops the start with its file and place; anything else it threw would end
// the process instead (a number too large for a double did).
TEST(TextAssets, MalformedTextIsAnAssetErrorWithItsPlace) {
  const std::string langs =
      R"("chinese_Des":"a","english_Des":"b","chinese_Des_Tra":"c","japanese_Des":"d","portuguese_Des":"e")";
  struct Case {
    bool weapons;
    std::string text;
    const char* place;
  } cases[] = {
      {false, R"({"tips":[{"english_Des":1e400}]})", ""},
      {false, R"({"tips":[)", "line 1, column 10"},
      {false, R"({"tips":{}})", ""},
      {false, R"({"tips":[{}, 3]})", "/tips/0"},
      {false, "{\"tips\":[{" + langs + "}, 3]}", "/tips/1"},
      {true, "{\"weapons\":[{\"weaponName\":7," + langs + "}]}", "/weapons/0/weaponName"},
  };
  for (const Case& c : cases) {
    try {
      if (c.weapons)
        ResourceManager::ParseWeaponMessages(c.text, "W.json");
      else
        ResourceManager::ParseTips(c.text, "T.json");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const engine::AssetError& e) {
      EXPECT_EQ(e.file, c.weapons ? "W.json" : "T.json");
      EXPECT_EQ(e.place, c.place) << c.text << ": " << e.what();
    }
  }
  // Numbers and other non-strings in a tip are shown as their JSON text.
  auto tips = ResourceManager::ParseTips("{\"tips\":[{" + langs + R"(,"english_Des":800}]})", "T.json");
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].english_Des, "800");
}
