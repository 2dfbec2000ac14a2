// Weapon records: reading a record file, the catalogue's promises, and the shipped catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/AssetError.h"
#include "game/weapons/WeaponCatalogue.h"

namespace {
using engine::AssetError;
using engine::Resources;
using nlohmann::json;

TEST(WeaponRecord, MissingKeysKeepTheirDefaults) {
  // An empty object is an acceptable record, so the values checked here come from the defaults.
  // The second argument is the file name that an AssetError would carry.
  auto w = ReadWeaponItem(json::object(), "Blank.weapon.json");
  EXPECT_EQ(w->weaponIndex, 0);
  EXPECT_EQ(w->signInRewardWakes, 1);
  EXPECT_EQ(w->price, 100);
  EXPECT_TRUE(w->isGun);
  EXPECT_FALSE(w->isGrenade || w->owned || w->isCanTryWeapon || w->isCanSignInReward);
  EXPECT_EQ(w->grenadeBeSoldNum_Money, 10);
  EXPECT_EQ(w->bulletNum, 0);
  EXPECT_EQ(w->weaponType, WeaponType::Rifle);
  EXPECT_FALSE(w->type.has_value());
  // Without an item type, WeaponName() gives an empty string instead of failing.
  EXPECT_EQ(w->WeaponName(), "");
}

TEST(WeaponRecord, BadRecordsNameTheirPlace) {
  struct Case {
    const char* record;
    const char* place;
    const char* says;
  };
  // `place` is a path into the record and is empty when the record as a whole is wrong. A missing
  // key is reported at the object that lacks it, so an absent DisplayName gives "/type", while an
  // unwanted key is named itself, as in "/type/Colour".
  const Case cases[] = {
      {R"({"price": "cheap"})", "/price", "whole number"},
      {R"({"prise": 500})", "/prise", "unknown field"},
      {R"({"weaponType": "Shotgun"})", "/weaponType", "unknown weapon class"},
      {R"({"type": {"Icon": "Shop/WhiteGun/X"}})", "/type", "DisplayName"},
      {R"({"type": {"DisplayName": "X", "Colour": 3}})", "/type/Colour", "unknown key"},
      {R"({"_bulletType": "Shells"})", "/_bulletType", "expected an object or null"},
      {R"([1, 2])", "", "weapon record object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // The exception is caught by hand because its file, place and text are checked separately. If
    // the read returns normally, ADD_FAILURE marks the test as failed and the loop still goes on
    // to the next case.
    try {
      ReadWeaponItem(json::parse(c.record), "X.weapon.json");
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      EXPECT_EQ(e.file, "X.weapon.json");
      EXPECT_EQ(e.place, c.place);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

std::shared_ptr<WeaponItem> Record(int index, const std::string& name, bool grenade = false) {
  auto w = std::make_shared<WeaponItem>();
  w->weaponIndex = index;
  w->isGrenade = grenade;
  // An empty name leaves `type` unset, which is how the "no type" case gets its record.
  if (!name.empty()) w->type = WeaponItemType{name, "icon"};
  w->path = "Data/" + (name.empty() ? "Nameless" : name);
  return w;
}

TEST(WeaponCatalogueRules, ProblemsAreFound) {
  struct Case {
    const char* what;
    WeaponList weapons;
    const char* says;  // nullptr: no problem
  };
  // Each broken list departs from the sound one in a single respect. Four records must use the
  // indices 0 to 3, so 4 falls outside the range; "twice" uses 0, 1, 1, 3 and must be reported for
  // the shared 1.
  const Case cases[] = {
      {"sound", {Record(0, "A"), Record(1, "B"), Record(2, "C"), Record(3, "G", true)}, nullptr},
      {"too few", {Record(0, "A"), Record(1, "B"), Record(2, "G", true)}, "at least 4"},
      {"gap", {Record(0, "A"), Record(1, "B"), Record(2, "C"), Record(4, "G", true)}, "outside 0 ... 3"},
      {"twice", {Record(0, "A"), Record(1, "B"), Record(1, "C"), Record(3, "G", true)}, "weaponIndex 1 is used by"},
      {"same name", {Record(0, "A"), Record(1, "A"), Record(2, "C"), Record(3, "G", true)}, "'A' is used by"},
      {"no type", {Record(0, "A"), Record(1, ""), Record(2, "C"), Record(3, "G", true)}, "no item type"},
      {"no grenade", {Record(0, "A"), Record(1, "B"), Record(2, "C"), Record(3, "D")}, "0 grenade records"},
      {"two grenades",
       {Record(0, "A"), Record(1, "B", true), Record(2, "C"), Record(3, "G", true)},
       "2 grenade records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto problems = WeaponCatalogue::Problems(c.weapons);
    if (!c.says) {
      // The streamed text is evaluated only when the check fails, so front() is reached only when
      // the list has an entry.
      EXPECT_TRUE(problems.empty()) << problems.front();
      continue;
    }
    bool found = false;
    // A match in any entry will do, because one mistake can break more than one rule and the order
    // of the problems is not part of this test.
    for (auto& p : problems) found |= p.find(c.says) != std::string::npos;
    EXPECT_TRUE(found) << (problems.empty() ? "no problem reported" : problems.front());
  }
}

// The records the game ships with.
class ShippedCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root has to be set before Load, which reads the records from below it.
    Resources::SetRoot(VELMAR_RESOURCES_DIR);
    weapons = WeaponCatalogue::Load();
  }
  void TearDown() override { Resources::UnloadAll(); }
  WeaponList weapons;
};

TEST_F(ShippedCatalogue, KeepsTheCataloguePromises) {
  EXPECT_NO_THROW(WeaponCatalogue::ValidateOrThrow());
  std::vector<std::string> names;
  for (auto& w : weapons) names.push_back(w->WeaponName());
  // The whole list is compared in order, so adding, renaming or moving a shipped weapon fails here
  // until the names are updated too.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Glintfang", "Needlejack", "Ravelin", "Rookhammer", "Stormjay", "Emberline",
                                      "Hailwright", "Hedgebreaker", "Longreed", "Heronbolt", "Grenade", "Cinderhorn"}));
}

TEST_F(ShippedCatalogue, MakesSenseToTheShopSignInAndTrials) {
  // This is an ASSERT because the code below indexes positions 0 to 2 directly and would run past
  // the end of a shorter list.
  ASSERT_GE(weapons.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(weapons[i]->price, 0) << weapons[i]->WeaponName() << " is a starter";

  // Names every screen looks up: the description, the silhouette and the icon without which
  // the weapon in hand is not recognised.
  std::ifstream in(std::string(VELMAR_RESOURCES_DIR) + "/WeaponDescription/WeaponDescription.json");
  std::set<std::string> described;
  // If the file cannot be opened, the stream yields nothing and parse throws, which fails the
  // test.
  const json descriptions = json::parse(in);
  for (auto& d : descriptions.at("weapons")) described.insert(d.at("weaponName").get<std::string>());

  std::set<int> shopKeys, signInKeys;
  int trials = 0;
  for (auto& w : weapons) {
    SCOPED_TRACE(w->path);
    EXPECT_TRUE(described.count(w->WeaponName())) << "no description";
    EXPECT_FALSE(w->type->Icon.empty());
    EXPECT_FALSE(w->whiteGunSprite.empty());
    EXPECT_TRUE(shopKeys.insert(w->weaponInShopIndex).second) << "shop order key used twice";
    // The sign-in key is compared among reward weapons only. Its default is 1, so other records
    // may share a value without harm.
    if (w->isCanSignInReward) {
      EXPECT_TRUE(signInKeys.insert(w->signInRewardWakes).second) << "sign-in order key used twice";
    }
    if (w->weaponIndex >= 3) {
      EXPECT_GT(w->price, 0);
      // The bool adds 0 or 1, counting the weapons that can be tried. The grenade does not count,
      // nor do the three starters, which the player has anyway.
      trials += w->isCanTryWeapon && !w->isGrenade;
    }
    // A knife needs no ammunition. The grenade must have a bullet type like the guns, but its
    // bulletNum is not checked.
    if (w->weaponType != WeaponType::Knife) {
      EXPECT_TRUE(w->_bulletType.has_value()) << "nothing to top up with";
      if (!w->isGrenade) {
        EXPECT_GT(w->bulletNum, 0);
      }
    }
  }
  EXPECT_GT(trials, 0);
  EXPECT_FALSE(signInKeys.empty());

  // The shop never shows its third position (browsing jumps from 1 to 3), so the weapon there
  // must be one nobody buys.
  WeaponList shop = weapons;
  // A copy is sorted, so `weapons` keeps its catalogue order.
  std::sort(shop.begin(), shop.end(), [](auto& a, auto& b) { return a->weaponInShopIndex < b->weaponInShopIndex; });
  // Indices 0 to 2 are the starters, which have no price, so hiding one of them costs the player
  // nothing.
  EXPECT_LT(shop[2]->weaponIndex, 3) << shop[2]->WeaponName() << " would be unreachable in the shop";

  auto grenade = std::find_if(weapons.begin(), weapons.end(), [](auto& w) { return w->isGrenade; });
  // Stops the test before the end iterator could be dereferenced below.
  ASSERT_NE(grenade, weapons.end());
  EXPECT_EQ((*grenade)->WeaponName(), "Grenade") << "the grenade is looked up by that name";
  EXPECT_EQ((*grenade)->name, "Grenade") << "the trial offer checks the record's asset name";
  EXPECT_EQ((*grenade)->weaponType, WeaponType::Grenade);
  EXPECT_GT((*grenade)->grenadeBeSoldNum_Money, 0);
  int snipers = 0;
  for (auto& w : weapons) snipers += w->weaponType == WeaponType::Sniper;
  EXPECT_EQ(snipers, 2);
}

}  // namespace
