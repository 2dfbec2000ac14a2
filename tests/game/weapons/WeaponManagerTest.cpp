// Weapon ownership: the stored "weapon" string, its lenient reading and what gets written back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/AssetError.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/weapons/WeaponManager.h"

namespace {
namespace fs = std::filesystem;
using engine::GameObject;
using engine::KeyValueStore;
using engine::LogLevel;
using engine::Resources;
using engine::World;

// A global, because CaptureErrors is a free function with no fixture to write to. SetUp empties
// it, so each test sees only its own errors.
std::vector<std::string> g_errors;
void CaptureErrors(LogLevel level, std::string_view message) {
  if (level == LogLevel::Error) g_errors.emplace_back(message);
}

// The fixture's five records lie in "Data/" in an order unlike their weaponIndex order:
// Alpha 4, Bravo 0, Charlie 3 (the grenade), Delta 1, Echo 2; Echo and Alpha are sign-in rewards.
class Ownership : public ::testing::Test {
 public:
  // Public because test bodies are classes derived from Ownership and also name
  // `&Ownership::OnUpload`. C++ does not let a derived class form that pointer through the base's
  // name when the member is protected.
  void OnUpload() { ++uploads; }

 protected:
  void SetUp() override {
    World::Get().Reset();
    // A fresh in-memory store makes each test begin as a new player, with no "weapon" key.
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
    Resources::SetRoot(VELMAR_WEAPON_FIXTURES_DIR);
    uploads = 0;
    Bus().AddEventListener(EventStringEnum::OnUploadPlayerRecord, this, &Ownership::OnUpload);
    g_errors.clear();
    engine::Log::SetSink(CaptureErrors);
  }
  void TearDown() override {
    // The world goes first, while the store is still in place, because a started manager stores
    // its weapons on leaving the scene.
    World::Get().Reset();
    engine::Log::SetSink(nullptr);
    Bus().RemoveEventListener(EventStringEnum::OnUploadPlayerRecord, this, &Ownership::OnUpload);
    Resources::UnloadAll();
    KeyValueStore::SetDefault(nullptr);
  }
  // A scene's holder, started (ownership restored) unless asked otherwise.
  WeaponManager* MakeManager(bool start = true, bool clearSwitch = false) {
    auto* m = GameObject::Create("WeaponManager")->AddComponent<WeaponManager>();
    // The switch must be set before the first frame, since that frame starts the manager and
    // restores ownership.
    m->isClearWeaponTest = clearSwitch;
    if (start) World::Get().RunFrame(0.02f);
    return m;
  }
  // A new run: the scene is gone and the records are read afresh.
  void Restart() {
    // The store is kept, so after a restart ownership can come only from the stored string.
    World::Get().Reset();
    Resources::SetRoot(Resources::Root());
  }
  // Shows the raw flags by catalogue position. WeaponString() can differ, because it writes the
  // three starters as owned whatever their flags say.
  static std::string Owned(const WeaponManager& m) {
    std::string s;
    for (auto& w : m.weapons) s += w->owned ? '1' : '0';
    return s;
  }
  static std::vector<std::string> Names(const WeaponList& list) {
    std::vector<std::string> out;
    for (auto& w : list) out.push_back(w->WeaponName());
    return out;
  }
  static std::string Stored() { return KeyValueStore::Default().GetString("weapon", "<none>"); }
  int uploads = 0;
  static EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
};

TEST_F(Ownership, NewPlayerOwnsTheStartersAndTheStringIsStored) {
  // If the kit counted as given already, the later check that it is given would prove nothing.
  ASSERT_FALSE(WeaponManager::StarterKitGiven());
  WeaponManager* m = MakeManager();
  EXPECT_EQ(WeaponManager::Instance, m);
  EXPECT_EQ(Owned(*m), "11100");
  EXPECT_EQ(Stored(), "11100");
  EXPECT_EQ(uploads, 0) << "setting up a new player is a local save";
  EXPECT_TRUE(WeaponManager::StarterKitGiven());
  EXPECT_EQ(KeyValueStore::Default().GetInt("isAddGre", 0), 1);
  EXPECT_EQ(Names(m->signInRewardWeaponList), (std::vector<std::string>{"Echo", "Alpha"}))
      << "sign-in rewards come in catalogue order";
}

TEST_F(Ownership, CatalogueFollowsWeaponIndexNotFileOrder) {
  KeyValueStore::Default().SetString("weapon", "00001");
  WeaponManager* m = MakeManager();
  EXPECT_EQ(Names(m->weapons), (std::vector<std::string>{"Bravo", "Delta", "Echo", "Charlie", "Alpha"}));
  EXPECT_EQ(Owned(*m), "00001");
  EXPECT_TRUE(m->weapons[4]->owned) << "position 4 is Alpha, the first file in the folder";
  m->weapons[3]->owned = true;
  // The flags are now "00011", but positions 0 to 2 are written as '1' regardless, which gives
  // "11111".
  EXPECT_EQ(m->WeaponString(), "11111");
}

TEST_F(Ownership, StoredStringsAreReadLenientlyAndWrittenInFull) {
  struct Case {
    const char* stored;
    const char* read;   // owned flags while the game runs
    const char* saved;  // what the next save writes
  };
  // Reading and writing follow different rules. With "11", the missing positions read as not
  // owned, giving "11000"; saving then fills in the third starter, Echo, giving "11100".
  const Case cases[] = {
      {"10100", "10100", "11100"},       // a starter stored as '0' is not owned now, but written as owned
      {"11x01", "11101", "11101"},       // anything but '0' counts as owned
      {"11", "11000", "11100"},          // shorter than the catalogue: weapons added later
      {"1110111111", "11101", "11101"},  // longer: the extra characters disappear
      {"00000", "00000", "11100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    KeyValueStore::Default().SetString("weapon", c.stored);
    WeaponManager* m = MakeManager();
    EXPECT_EQ(Owned(*m), c.read);
    m->Save2File(false);
    EXPECT_EQ(Stored(), c.saved);
    Restart();
    EXPECT_EQ(Owned(*MakeManager()), c.saved) << "the next start reads back what was written";
    // The scene is cleared before the next case sets its string, so the departing manager cannot
    // write over it.
    Restart();
  }
}

TEST_F(Ownership, PurchaseIsStoredUploadedAndSurvivesARestart) {
  WeaponManager* m = MakeManager();
  // Position 3 is Charlie, which a new player does not own, so "11100" becomes "11110".
  m->weapons[3]->owned = true;
  m->Save2File(true);
  EXPECT_EQ(Stored(), "11110");
  EXPECT_EQ(uploads, 1);
  m->Save2File(false);
  EXPECT_EQ(uploads, 1);

  // Nobody listening for the upload (no cloud save yet): the local copy still happens.
  Bus().RemoveEventListener(EventStringEnum::OnUploadPlayerRecord, this, &Ownership::OnUpload);
  m->weapons[4]->owned = true;
  m->Save2File(true);
  EXPECT_EQ(Stored(), "11111");

  Restart();
  EXPECT_EQ(Owned(*MakeManager()), "11111");
}

TEST_F(Ownership, CloudRestoreIsFollowedByInitWeapon) {
  WeaponManager* m = MakeManager();
  KeyValueStore::Default().SetString("weapon", "11001");
  // The running manager does not notice a change in the store until InitWeapon reads it again.
  // Flags must move both ways: from "11100" to "11001", Echo is lost and Alpha gained.
  m->InitWeapon();
  EXPECT_EQ(Owned(*m), "11001");
  // Echo and Alpha are the two rewards; appending on the second call would give four entries.
  EXPECT_EQ(m->signInRewardWeaponList.size(), 2u) << "rebuilt, not appended to";
}

TEST_F(Ownership, ClearSwitchResetsToANewPlayerOnEveryStart) {
  KeyValueStore::Default().SetString("weapon", "11111");
  // The full set in the store is thrown away before it can count, leaving the three starters.
  EXPECT_EQ(Owned(*MakeManager(true, true)), "11100");
  EXPECT_EQ(Stored(), "11100");
}

TEST_F(Ownership, LeavingTheSceneStoresOnlyRestoredOwnership) {
  KeyValueStore::Default().SetString("weapon", "11111");
  WeaponManager* m = MakeManager(false);
  m->gameObject()->SetActive(false);  // gone before its first frame: flags never read from the record
  EXPECT_EQ(Stored(), "11111") << "an unstarted holder must not overwrite the player's weapons";

  m->gameObject()->SetActive(true);
  World::Get().RunFrame(0.02f);
  // Taking Alpha away changes the expected string from "11111" to "11110", so the check shows that
  // deactivation really wrote.
  m->weapons[4]->owned = false;
  m->gameObject()->SetActive(false);
  EXPECT_EQ(Stored(), "11110");
  engine::Destroy(m->gameObject());
  World::Get().RunFrame(0.02f);
  EXPECT_EQ(WeaponManager::Instance, nullptr);
}

TEST_F(Ownership, DamagedCatalogueLeavesTheStoredStringAlone) {
  // The process id keeps test processes that run at the same time out of each other's folders. The
  // shipped fixtures stay untouched because only the copy is damaged.
  fs::path root = fs::temp_directory_path() / ("velmar-weapons-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::copy(VELMAR_WEAPON_FIXTURES_DIR, root, fs::copy_options::recursive);
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // record is read.
  std::ofstream(root / "Data/Delta.weapon.json") << R"({"weaponIndex": 1, "price": "cheap"})";
  Resources::SetRoot(root);
  KeyValueStore::Default().SetString("weapon", "11011");

  WeaponManager* m = MakeManager();
  // Delta is dropped and the others are kept. The later positions move up by one, so position 1 no
  // longer means Delta.
  ASSERT_EQ(m->weapons.size(), 4u);
  bool named = false;
  for (auto& e : g_errors)
    named |= e.find("Delta.weapon.json") != std::string::npos && e.find("/price") != std::string::npos;
  EXPECT_TRUE(named) << "the broken record is reported with its file and field";
  try {
    WeaponCatalogue::ValidateOrThrow();
    ADD_FAILURE() << "start-up check accepted a broken record";
  } catch (const engine::AssetError& e) {
    EXPECT_NE(e.file.find("Delta.weapon.json"), std::string::npos) << e.what();
  }

  // Tries the ways a string could be written: a save with upload, a clear and the end of the
  // scene. All must leave "11011" alone, and no upload may be sent either.
  m->weapons[1]->owned = true;
  m->Save2File(true);
  m->ClearWeapon();
  World::Get().Reset();
  EXPECT_EQ(Stored(), "11011") << "records no longer line up with positions; writing would misplace purchases";
  EXPECT_EQ(uploads, 0);
  fs::remove_all(root);
}

TEST_F(Ownership, EmptyCatalogueNeitherStoresNorSetsUpAStarterKit) {
  // This folder is never created, so no records are found. Nothing may be stored then, or the next
  // start with a full catalogue would no longer see a new player.
  Resources::SetRoot(fs::temp_directory_path() / "velmar-weapons-none");
  WeaponManager* m = MakeManager();
  EXPECT_TRUE(m->weapons.empty());
  EXPECT_EQ(Stored(), "<none>");
  EXPECT_FALSE(WeaponManager::StarterKitGiven());
}

}  // namespace
