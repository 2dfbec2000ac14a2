// The player record, the match selection and the game's settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Random.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConfig.h"
#include "game/core/GameConst.h"
#include "game/core/GameServices.h"
#include "game/core/ResourceManager.h"
#include "engine/core/Resources.h"
#include "game/core/GameLanguage.h"

namespace {

using engine::KeyValueStore;

// Each test starts from a fresh install: an empty store and an empty bus.
class PlayerRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameServices::Reset();
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
    engine::Resources::SetRoot(VELMAR_RESOURCES_DIR);  // the match choice checks its scene
  }
  // Tests register listeners that live on their own stack, so the bus is emptied before a later
  // event could reach a dead object. The default store and the language are process-wide and would
  // otherwise leak into the next test.
  void TearDown() override {
    Bus().Clear();
    KeyValueStore::SetDefault(nullptr);
    GameLanguageSetting::Set(GameLanguage::English);
  }
  static EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
  static KeyValueStore& Store() { return KeyValueStore::Default(); }

  // Bound when gtest constructs the fixture, which is before SetUp calls GameServices::Reset, so
  // the tests rely on this instance staying valid across that reset.
  ArchiveData& archive = ArchiveData::GetInstance();
};

// Hears the two events the record raises.
struct RecordEvents {
  // The old balances in the order heard. Keeping them all, not just the last, lets a test notice a
  // second, unwanted event.
  std::vector<int> money;
  int grenades = 0;
  void OnMoney(int old) { money.push_back(old); }
  void OnGrenades() { ++grenades; }
};

TEST_F(PlayerRecordTest, FreshInstallDefaults) {
  EXPECT_EQ(archive.GetPlayerMoney(), 0);
  EXPECT_EQ(archive.GetGrenadeNum(), 1);
  EXPECT_EQ(archive.GetSignInDay(), 1);
  EXPECT_EQ(archive.GetLastSignInTimeStamp(), 0);
  EXPECT_EQ(archive.GetLastFreeLuckDrawDay(), -1);
  EXPECT_EQ(archive.GetGameType(), GameType::Normal);
  EXPECT_TRUE(archive.GetIsNeedCrossHair());
  EXPECT_FALSE(archive.GetRateUs());
  // An unset try weapon reads as the text "null", while an unset last used weapon reads as an
  // empty string; callers have to test for the right one.
  EXPECT_EQ(archive.GetPlayerTryWeaponName(), "null");
  EXPECT_EQ(archive.GetPlayerLastUsedWeaponName(), "");
  EXPECT_EQ(archive.GetChooseMapName(), "");
  EXPECT_EQ(archive.GetChooseMapName(GameType::Defuse), "");
  // A map never played is already at level 1, whereas its unlock flag starts at 0.
  EXPECT_EQ(archive.GetMapLevel("ChooseMapBtn3"), 1);
  EXPECT_EQ(archive.GetIsUnLockedNum("ChooseMapBtn5"), 0);
  EXPECT_EQ(archive.GetHeadshotNum() + archive.GetKillNum() + archive.GetDefuseBombNum(), 0);
  EXPECT_EQ(archive.GetSelfCountryCode(), "");
  EXPECT_FLOAT_EQ(archive.GetSensivityValue(), 0.2f);
  EXPECT_TRUE(archive.GetMusicIsOn());
  EXPECT_TRUE(archive.GetSoundIsOn());
  EXPECT_EQ(archive.GetIsNeedDownLoadLeaderboard(), 0);
  EXPECT_EQ(archive.GetLocalSavedVersion(), 0);
  EXPECT_EQ(archive.GetSelfHeadSpriteIndex(), -1);
  EXPECT_EQ(archive.GetSelfName(), "");
  EXPECT_FALSE(archive.GetHadShowModeAnimation());
}

// The keys and value types are the saved format (and the cloud copy's): each setter must write
// exactly its key with its type.
TEST_F(PlayerRecordTest, EachSetterWritesItsKeyWithItsType) {
  using Value = std::variant<int, float, std::string>;
  // The type held in stored matters as much as its value: it decides which typed getter reads the
  // key back.
  struct Case {
    std::function<void(ArchiveData&)> set;
    std::string key;
    Value stored;
  };
  // Enums and booleans are saved as ints, so GameType::Defuse becomes 2 and false becomes 0. A
  // map's level is stored under the map's own name and its unlock flag under a prefixed one, which
  // keeps the two apart. The store is not cleared between rows; they stay independent because no
  // key occurs twice.
  const Case cases[] = {
      {[](ArchiveData& a) { a.SetPlayerMoney(1200); }, "PlayerMoney", 1200},
      {[](ArchiveData& a) { a.SetGrenadeNum(4); }, "VelmarGrenadeNum", 4},
      {[](ArchiveData& a) { a.SetSignInDay(5); }, "SignInTotalDays", 5},
      {[](ArchiveData& a) { a.SetLastSignInTimeStamp(1700000000); }, "SignInTime_Stamp", 1700000000},
      {[](ArchiveData& a) { a.SetLastFreeLuckDrawDay(45); }, "FreeLuckDrawDay", 45},
      {[](ArchiveData& a) { a.SetGameType(GameType::Defuse); }, "DefaultGameType", 2},
      {[](ArchiveData& a) { a.SetIsNeedCrossHair(0); }, "IsNeedCrossHair", 0},
      {[](ArchiveData& a) { a.SetRateUs(); }, "RateUsOrNo", 1},
      {[](ArchiveData& a) { a.SetPlayerTryWeaponName("Heronbolt"); }, "TryWeaponString", std::string("Heronbolt")},
      {[](ArchiveData& a) { a.SetPlayerLastUsedWeaponName("Ravelin"); }, "LastUsedWeaponDisplayName",
       std::string("Ravelin")},
      {[](ArchiveData& a) { a.SetMapLevel("ChooseMapBtn_Defuse2", 7); }, "ChooseMapBtn_Defuse2", 7},
      {[](ArchiveData& a) { a.SetIsUnLockedNum("ChooseMapBtn5", 1); }, "IsCostMapss_ChooseMapBtn5", 1},
      {[](ArchiveData& a) { a.SetHeadshotNum(9); }, "HeadshotNum", 9},
      {[](ArchiveData& a) { a.SetKillNum(31); }, "KillNum", 31},
      {[](ArchiveData& a) { a.SetDefuseBombNum(3); }, "DefuseBombNums", 3},
      {[](ArchiveData& a) { a.SetSelfCountryCode("BR"); }, "SelfCountryCode", std::string("BR")},
      {[](ArchiveData& a) { a.SetSensivityValue(0.3f); }, "Sensivity", 0.3f},
      {[](ArchiveData& a) { a.SetMusicIsOn(false); }, "IsMusicOn", 0},
      {[](ArchiveData& a) { a.SetSoundIsOn(false); }, "IsSoundOn", 0},
      {[](ArchiveData& a) { a.SetIsNeedDownLoadLeaderboard(1); }, "IsNeedDownLoadLeaderboard", 1},
      {[](ArchiveData& a) { a.SetLocalSavedVersion(12); }, "SavedDataVersion", 12},
      {[](ArchiveData& a) { a.SetSelfHeadSpriteIndex(3); }, "SelfHeadIndex", 3},
      {[](ArchiveData& a) { a.SetSelfName("Kestrel"); }, "SelfName", std::string("Kestrel")},
      {[](ArchiveData& a) { a.SetHadShownModeAnimation(); }, "HadShownModeAnimation", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    c.set(archive);
    // Each fallback below is a value that no row stores, so a setter that wrote to another key
    // fails here instead of passing on the default.
    if (auto* i = std::get_if<int>(&c.stored)) {
      EXPECT_EQ(Store().GetInt(c.key, -99999), *i);
    } else if (auto* f = std::get_if<float>(&c.stored)) {
      // Compared exactly, since the float is only stored and read back, with no arithmetic in
      // between.
      EXPECT_EQ(Store().GetFloat(c.key, -1.0f), *f);
    } else {
      EXPECT_EQ(Store().GetString(c.key, "<absent>"), std::get<std::string>(c.stored));
    }
  }
  // Booleans read back as 1 = true only.
  Store().SetInt("IsMusicOn", 2);
  EXPECT_FALSE(archive.GetMusicIsOn());
}

TEST_F(PlayerRecordTest, UseMoneyClampsNotifiesWithTheOldBalanceAndCountsAVersion) {
  // An empty eventOld means that no event may be heard; otherwise it is the balance from before
  // the change, not the new one.
  struct Case {
    int balance, use;
    bool trigger;
    int stored;
    std::optional<int> eventOld;
  };
  // In the first row 200 - 500 would be -300 and is stored as 0. In the last, 2147483000 + 5000 is
  // 2147488000, above the int maximum, so the purse stops at 2147483647.
  const Case cases[] = {
      {200, 500, true, 0, 200},     // never below zero
      {200, -150, false, 350, {}},  // a negative amount adds coins, no event asked
      {1000, 1000, true, 0, 1000},
      {2147483000, -5000, false, 2147483647, {}},  // a reward cannot wrap a full purse
  };
  RecordEvents heard;
  Bus().AddEventListener(EventStringEnum::OnMoneyNumChanged, &heard, &RecordEvents::OnMoney);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.balance << " - " << c.use);
    // Cleared before SetPlayerMoney rather than after it, so the checks below also require that
    // plain setter to raise no money event.
    heard.money.clear();
    archive.SetPlayerMoney(c.balance);
    // Read after the balance is set up, so that the difference of one is UseMoney's alone.
    const int version = archive.GetLocalSavedVersion();
    archive.UseMoney(c.use, c.trigger);
    EXPECT_EQ(archive.GetPlayerMoney(), c.stored);
    EXPECT_EQ(archive.GetLocalSavedVersion(), version + 1);
    if (c.eventOld) {
      // Comparing whole vectors demands exactly one event as well as the right old balance.
      EXPECT_EQ(heard.money, std::vector<int>{*c.eventOld});
    } else {
      EXPECT_TRUE(heard.money.empty());
    }
  }
}

// The grenade setter raises its event itself, unlike the money setter, and does so for a clamped
// value too: -3 is stored as 0 and still counts as one of the two events.
TEST_F(PlayerRecordTest, GrenadeCountNeverNegativeAndAlwaysAnnounced) {
  RecordEvents heard;
  Bus().AddEventListener(EventStringEnum::OnGrenadeNumChanged, &heard, &RecordEvents::OnGrenades);
  archive.SetGrenadeNum(-3);
  EXPECT_EQ(archive.GetGrenadeNum(), 0);
  archive.SetGrenadeNum(12);
  EXPECT_EQ(archive.GetGrenadeNum(), 12);
  EXPECT_EQ(heard.grenades, 2);
}

TEST_F(PlayerRecordTest, ChosenMapIsKeptPerMode) {
  archive.SetChooseMapName("ChooseMapBtn3", GameType::Normal);
  archive.SetChooseMapName("ChooseMapBtn_Defuse2", GameType::Defuse);
  EXPECT_EQ(Store().GetString("ChooseMapNameDefuse"), "ChooseMapBtn_Defuse2");
  // Defuse was written last, so a single key shared by the modes would return the defuse map here.
  EXPECT_EQ(archive.GetChooseMapName(), "ChooseMapBtn3");
  EXPECT_EQ(archive.GetChooseMapName(GameType::Normal), "ChooseMapBtn3");
  EXPECT_EQ(archive.GetChooseMapName(GameType::Defuse), "ChooseMapBtn_Defuse2");
  EXPECT_EQ(archive.GetChooseMapName(GameType::Zombie), "");
}

TEST_F(PlayerRecordTest, MapLockRule) {
  // openedBefore is the sum of the normal-mode levels of all maps below mapIndex; the map's own
  // level is not part of it.
  struct Case {
    int mapIndex;
    std::vector<int> levels;  // normal-mode levels of maps 1, 2, ...
    bool unlockedExplicitly;
    bool locked;
    int openedBefore;
  };
  // From map 5 on, a map stays locked while that sum is under half of 40 levels for each lower
  // map, unless its unlock flag is set. For map 6 the bound is 40 * 5 / 2 = 100, which 40 + 40 +
  // 20 + 0 + 0 just reaches. If the two stored zeros were read as the unset level 1, the sum would
  // be 102.
  const Case cases[] = {
      {4, {1, 1, 1}, false, false, 3},  // the four maps of the game never lock
      {1, {}, false, false, 0},
      {5, {10, 10, 10, 9}, false, true, 39},    // 39 < 40 * 4 / 2
      {5, {20, 20, 20, 20}, false, false, 80},  // exactly half opens it
      {5, {20, 20, 20, 19}, false, true, 79},
      {5, {1, 1, 1, 1}, true, false, 4},           // bought open
      {6, {40, 40, 20, 0, 0}, false, false, 100},  // a level of 0 stored counts as 0
  };
  // One object serves every row while the store changes beneath it, so the sum has to be read
  // afresh on each call, not cached.
  GameConst& gc = GameConst::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapIndex);
    // Without this, levels and unlock flags from one row would count in the next.
    Store().DeleteAll();
    for (std::size_t i = 0; i < c.levels.size(); ++i)
      archive.SetMapLevel("ChooseMapBtn" + std::to_string(i + 1), c.levels[i]);
    archive.SetMapLevel("ChooseMapBtn_Defuse1", 40);  // other modes never count
    if (c.unlockedExplicitly) archive.SetIsUnLockedNum("ChooseMapBtn" + std::to_string(c.mapIndex), 1);
    EXPECT_EQ(gc.DownMapIndexUnlockLevelNum(c.mapIndex), c.openedBefore);
    EXPECT_EQ(gc.CheckIsLocked(c.mapIndex), c.locked);
  }
}

// The members are filled by position: simplified Chinese, traditional Chinese, English, Japanese,
// Portuguese. Each text starts with a mark of its own language, so a swapped pair shows up in a
// comparison.
TipsMessage Tip(const std::string& tag) { return {{"简" + tag, "繁" + tag, "en " + tag, "日" + tag, "pt " + tag}}; }

TEST_F(PlayerRecordTest, TipsInTheCurrentLanguageAndTheDefuseRule) {
  GameConst gc;
  // With no tips loaded the answer is an empty text, so drawing from an empty list must be
  // handled.
  EXPECT_EQ(gc.GetTipMessage(), "");
  gc.AddTipsMessage(Tip("defuse"));
  gc.AddTipsMessage(Tip("head"));
  gc.AddTipsMessage(Tip("cover"));
  gc.AddTipsMessage(Tip("head"));  // the same tip twice is kept once
  ASSERT_EQ(gc.TipsMessages().size(), 3u);
  EXPECT_EQ(gc.TipsMessages()[1].english_Des, "en head");

  // The last entry is a value outside the supported languages and falls back to English.
  const std::pair<GameLanguage, std::string> languages[] = {
      {GameLanguage::English, "en defuse"},           {GameLanguage::ChineseSimplified, "简defuse"},
      {GameLanguage::ChineseTraditional, "繁defuse"}, {GameLanguage::Japanese, "日defuse"},
      {GameLanguage::Portuguese, "pt defuse"},        {static_cast<GameLanguage>(9), "en defuse"},
  };
  // Begin returns a value that tests true when it refuses the choice, so ASSERT_FALSE means the
  // match was accepted. Level 2 is the highest defuse level that is held to the first tip.
  ASSERT_FALSE(gc.match.Begin("Scene1", GameType::Defuse, 2));
  // A fixed seed makes the random draws below repeat from run to run.
  engine::Random::Seed(5);
  for (const auto& [language, text] : languages) {
    GameLanguageSetting::Set(language);
    // With three tips, an even random pick would give the first one 20 times running less than
    // once in a billion tries, so passing shows that the tip is fixed.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(gc.GetTipMessage(), text);
  }

  // From level 3 on, and in the normal mode, every tip comes up.
  GameLanguageSetting::Set(GameLanguage::English);
  for (auto [type, level] : {std::pair{GameType::Defuse, 3}, std::pair{GameType::Normal, 1}}) {
    ASSERT_FALSE(gc.match.Begin("Scene1", type, level));
    std::set<std::string> seen;
    // In 200 even draws from three tips, missing one is practically impossible, and the seed keeps
    // the outcome the same on every run.
    for (int i = 0; i < 200; ++i) seen.insert(gc.GetTipMessage());
    EXPECT_EQ(seen, (std::set<std::string>{"en defuse", "en head", "en cover"}));
  }
}

TEST_F(PlayerRecordTest, ModeNamesByLanguage) {
  struct Case {
    GameLanguage language;
    GameType type;
    std::string_view text;
  };
  // The last two rows pin the fallback: a mode or language without a text of its own gives the
  // English defuse name, even when the mode asked for is Normal.
  const Case cases[] = {
      {GameLanguage::English, GameType::Normal, "Normal Mode"},
      {GameLanguage::English, GameType::Defuse, "Defuse Mode"},
      {GameLanguage::ChineseSimplified, GameType::Normal, "普通模式"},
      {GameLanguage::ChineseSimplified, GameType::Defuse, "爆破模式"},
      {GameLanguage::ChineseTraditional, GameType::Normal, "普通模式"},
      {GameLanguage::ChineseTraditional, GameType::Defuse, "爆破模式"},
      {GameLanguage::Japanese, GameType::Normal, "通常モード"},
      {GameLanguage::Japanese, GameType::Defuse, "解除モード"},
      {GameLanguage::Portuguese, GameType::Normal, "Modo Comum"},
      {GameLanguage::Portuguese, GameType::Defuse, "Modo de explosão"},
      {GameLanguage::Japanese, GameType::Zombie, "Defuse Mode"},
      {static_cast<GameLanguage>(0), GameType::Normal, "Defuse Mode"},
  };
  GameConst gc;
  for (const Case& c : cases) {
    GameLanguageSetting::Set(c.language);
    EXPECT_EQ(gc.GetGameTypeStringDes(c.type), c.text);
  }
}

TEST_F(PlayerRecordTest, MatchSelectionStartsFromItsDefaults) {
  GameConst gc;
  EXPECT_EQ(gc.currentGameType, GameType::Normal);
  EXPECT_EQ(gc.GetSceneName(), "Scene1");
  EXPECT_EQ(gc.enemyMaxCount, 12);
  EXPECT_EQ(gc.currentMapLevel, 1);
  EXPECT_EQ(gc.killPerEnemyReward, 150);
  EXPECT_EQ(gc.headShotPerEnemyReward, 300);
  EXPECT_EQ(gc.defuseRewardNum, 800);

  EXPECT_EQ(gc.CurrentMapName(), "");

  WeaponMessage first{{"一", "一", "first", "一", "primeiro"}, "Ravelin"};
  // The copy keeps the weapon name "Ravelin", which is the key, and changes just the English text.
  // The first record under a name wins, so adding the second neither replaces it nor makes another
  // entry.
  WeaponMessage second = first;
  second.english_Des = "second";
  gc.AddWeaponMessageDeci(first);
  gc.AddWeaponMessageDeci(second);
  ASSERT_EQ(gc.WeaponMessageDeci().size(), 1u);
  EXPECT_EQ(gc.WeaponMessageDeci().find("Ravelin")->second.english_Des, "first");
}

TEST_F(PlayerRecordTest, RateLinkIsASettingWithAStoreDefault) {
  unsetenv("VELMAR_RATE_GAME_URL");
  // An empty string clears the link set in code, which lets the environment variable and then the
  // built-in default be seen.
  GameConfig::SetRateGameAndroidUrl("");
  EXPECT_EQ(GameConfig::RateGameAndroidUrl(), "market://search?q=pub:Orvane%20Games");
  // The variable is looked up at the time of the call, so a change made after the first read takes
  // effect.
  setenv("VELMAR_RATE_GAME_URL", "market://details?id=com.example.velmar", 1);
  EXPECT_EQ(GameConfig::RateGameAndroidUrl(), "market://details?id=com.example.velmar");
  setenv("VELMAR_RATE_GAME_URL", "file:///etc/passwd", 1);  // not a store link: the default stands
  EXPECT_EQ(GameConfig::RateGameAndroidUrl(), "market://search?q=pub:Orvane%20Games");
  GameConfig::SetRateGameAndroidUrl("https://example.org/velmar");
  EXPECT_EQ(GameConfig::RateGameAndroidUrl(), "https://example.org/velmar");
  // A refused link leaves the previous one in place; it does not clear it, as an empty string
  // would.
  GameConfig::SetRateGameAndroidUrl("javascript:alert(1)");
  EXPECT_EQ(GameConfig::RateGameAndroidUrl(), "https://example.org/velmar");
  // The fixture restores neither the link nor the environment, so the test has to put both back
  // itself.
  GameConfig::SetRateGameAndroidUrl("");
  unsetenv("VELMAR_RATE_GAME_URL");
}

}  // namespace

namespace {
TEST_F(PlayerRecordTest, MatchBeginsOnlyWithAPlayableChoice) {
  GameConst gc;
  // The accepted choice differs from the defaults in mode, level and map, so a refusal that reset
  // the state would be told apart from one that left it alone.
  ASSERT_FALSE(gc.match.Begin("Scene1", GameType::Defuse, 7, "ChooseMapBtn_Defuse1"));
  struct Refused {
    std::string scene;
    GameType mode;
    int level;
  };
  // Levels run from 1 to 40, so 0 and 41 lie just outside. Zombie is a real GameType but not a
  // playable one, and 7 is no named mode at all.
  const Refused refused[] = {
      {"Scene1", GameType::Normal, 0},         {"Scene1", GameType::Normal, 41},     {"Scene1", GameType::Zombie, 3},
      {"Scene1", static_cast<GameType>(7), 3}, {"NoSuchScene", GameType::Normal, 3},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.scene + " " + std::to_string(r.level));
    // The map name passed differs from the one in force, so a refusal that had already stored part
    // of the choice would show.
    EXPECT_TRUE(gc.match.Begin(r.scene, r.mode, r.level, "ChooseMapBtn2"));
    // A refused choice leaves the one before it, through every view.
    EXPECT_EQ(gc.currentGameType, GameType::Defuse);
    EXPECT_EQ(gc.currentMapLevel, 7);
    EXPECT_EQ(gc.GetSceneName(), "Scene1");
    EXPECT_EQ(gc.CurrentMapName(), "ChooseMapBtn_Defuse1");
  }
  ASSERT_FALSE(gc.match.Begin("Scene1", GameType::Normal, 40));
  EXPECT_EQ(gc.currentMapLevel, 40);
  EXPECT_EQ(gc.CurrentMapName(), "ChooseMapBtn_Defuse1") << "no map named: the map stays";

  EXPECT_EQ(MatchState::ParseLevel("12"), 12);
  // The whole text must be a number from 1 to 40. Trailing letters and leading blanks are refused,
  // where a lenient parser such as atoi would read 4 from "4x" and " 4".
  for (const char* bad : {"0", "41", "4x", "", "-1", " 4"}) EXPECT_FALSE(MatchState::ParseLevel(bad)) << bad;
  EXPECT_EQ(MatchState::ParseMode("Defuse"), GameType::Defuse);
  // Parsing follows the same rule as Begin: a mode that cannot be played is not accepted by name
  // either.
  EXPECT_FALSE(MatchState::ParseMode("Zombie"));
}
}  // namespace

namespace {
// Empty because the test asks just whether a listener is registered, and never raises the event.
void HeardMoney(int) {}

TEST_F(PlayerRecordTest, ServicesResetStartsTheGameAfresh) {
  // Used only up to the reset. Afterwards the instance is fetched again, so the test does not
  // depend on whether Reset reuses or replaces the object.
  GameConst& before = GameConst::GetInstance();
  ASSERT_FALSE(before.match.Begin("Scene1", GameType::Defuse, 5, "ChooseMapBtn_Defuse2"));
  before.match.SetControllerRunning(true);
  before.AddTipsMessage(Tip("old"));
  Bus().AddEventListener(EventStringEnum::OnMoneyNumChanged, &HeardMoney);
  GameLanguageSetting::Set(GameLanguage::Japanese);

  GameServices::Reset();
  const GameConst& gc = GameConst::GetInstance();
  EXPECT_EQ(gc.currentGameType, GameType::Normal);
  EXPECT_EQ(gc.currentMapLevel, 1);
  EXPECT_EQ(gc.GetSceneName(), "Scene1");
  EXPECT_EQ(gc.CurrentMapName(), "");
  EXPECT_FALSE(gc.match.ControllerRunning());
  EXPECT_TRUE(gc.TipsMessages().empty());
  EXPECT_FALSE(Bus().IsContainsEvent(EventStringEnum::OnMoneyNumChanged)) << "a fresh bus";
  EXPECT_EQ(GameLanguageSetting::Current(), GameLanguage::English);
  // Comparing addresses shows that GetInstance hands out the object held by the current services,
  // not a separate static one.
  EXPECT_EQ(&ResourceManager::GetInstance(), &GameServices::Get().resources);
}
}  // namespace
