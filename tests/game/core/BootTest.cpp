// Start-up decisions of the boot object and the loading screen's pacing.
#include <gtest/gtest.h>

#include <string>

#include "engine/store/KeyValueStore.h"
#include "game/core/ArchiveData.h"
#include "game/core/GameServices.h"
#include "game/core/LoadingGame.h"
#include "game/core/LoadingOnces.h"

namespace {

using engine::KeyValueStore;

// Gives each test fresh services and an empty in-memory store, so the archive's settings and the
// once-only marks start unset and nothing reaches a real store.
class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameServices::Reset();
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
  }
  void TearDown() override { KeyValueStore::SetDefault(nullptr); }
};

// Two system names lead to simplified Chinese and share the localisation name "Chinese". A name
// without a translation, such as Korean, and an empty one both fall back to English.
TEST_F(BootTest, DeviceLanguageNamesPickTheGameLanguageAndTheLocalisationName) {
  struct Case {
    const char* system;
    GameLanguage game;
    const char* localisation;
  } cases[] = {
      {"Chinese", GameLanguage::ChineseSimplified, "Chinese"},
      {"ChineseSimplified", GameLanguage::ChineseSimplified, "Chinese"},
      {"ChineseTraditional", GameLanguage::ChineseTraditional, "ChineseTraditional"},
      {"Japanese", GameLanguage::Japanese, "Japanese"},
      {"Portuguese", GameLanguage::Portuguese, "Portuguese"},
      {"English", GameLanguage::English, "English"},
      {"Korean", GameLanguage::English, "English"},
      {"", GameLanguage::English, "English"},
  };
  for (const Case& c : cases) {
    auto pick = LoadingOnces::PickLanguage(c.system);
    EXPECT_EQ(pick.game, c.game) << c.system;
    EXPECT_EQ(pick.localisation, c.localisation) << c.system;
  }
}

TEST_F(BootTest, OnlyInterfaceLevelsAbove25LowerTheQuality) {
  // The level is read from the two characters after the hyphen: 26 lowers the quality and 25 does
  // not. Short, hyphenless or non-numeric text counts as no level and leaves the quality alone.
  struct Case {
    const char* os;
    bool lower;
  } cases[] = {
      {"Android OS 8.0.0 / API-26 (OPR6)", true},
      {"Android OS 7.1.1 / API-25 (NMF26)", false},
      {"Android OS 6.0 / API-23", false},
      {"API-99", false},  // the rule wants a character after the two digits
      {"API-99 ", true},
      {"A-26", false},  // too short after the hyphen
      {"API-2", false},
      {"API-x7 and more", false},
      {"Linux", false},
      {"ab", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadingOnces::IsChangeLevel(c.os), c.lower) << c.os;
}

TEST_F(BootTest, OldSystemsStartWithTheHigherSensitivityOnceAndALaterChoiceStays) {
  LoadingOnces::ChangeSensivityBySystemVersion("Android OS 6.0 / API-23 (MRA58K)");
  EXPECT_FLOAT_EQ(ArchiveData::GetInstance().GetSensivityValue(), 0.3f);
  // The mark is kept in the store beside the settings. It makes the second call below do nothing,
  // so the player's own 0.5 is not put back to 0.3.
  EXPECT_EQ(KeyValueStore::Default().GetInt("IsChangedSensivity"), 1);
  ArchiveData::GetInstance().SetSensivityValue(0.5f);
  LoadingOnces::ChangeSensivityBySystemVersion("Android OS 6.0 / API-23 (MRA58K)");
  EXPECT_FLOAT_EQ(ArchiveData::GetInstance().GetSensivityValue(), 0.5f);
}

TEST_F(BootTest, NewerOrUnreadableSystemsKeepTheDefaultSensitivityButSpendTheOnce) {
  // One level above the limit and two texts that give no number: "De" is not numeric and "x" is
  // too short. All keep the default of 0.2, yet the mark is still written.
  for (const char* os : {"Android OS 9 / API-28 (PPR1)", "Debian GNU/Linux 12", "x"}) {
    // A new store for each pass; otherwise the mark left by the first system would make the later
    // calls return without reading their text.
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
    LoadingOnces::ChangeSensivityBySystemVersion(os);
    EXPECT_FLOAT_EQ(ArchiveData::GetInstance().GetSensivityValue(), 0.2f) << os;
    EXPECT_EQ(KeyValueStore::Default().GetInt("IsChangedSensivity"), 1) << os;
  }
  // Without a hyphen the first two characters are read.
  KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
  // The leading "19" is taken as the level, which is low enough for the higher sensitivity.
  LoadingOnces::ChangeSensivityBySystemVersion("19 something");
  EXPECT_FLOAT_EQ(ArchiveData::GetInstance().GetSensivityValue(), 0.3f);
}

// One letter is collected per mission, so the string shows the offer at missions 3 and 6 and at no
// other up to 7.
TEST_F(BootTest, TheRatingScreenIsOfferedEveryThirdMissionUntilAnswered) {
  LoadingOnces boot;
  std::string offered;
  for (int mission = 1; mission <= 7; ++mission) {
    boot.InGamePlayTimes = mission;
    offered += boot.IsCanShowRatePlane() ? 'y' : 'n';
  }
  EXPECT_EQ(offered, "nnynnyn");
  // The answer is stored only in the archive; nobody sets the boot object's own flag here, so it
  // has to pick the answer up from there.
  ArchiveData::GetInstance().SetRateUs();
  boot.InGamePlayTimes = 20;
  EXPECT_FALSE(boot.IsCanShowRatePlane());
  EXPECT_TRUE(boot.isLocalPlayerRateUs);
}

// The arguments are the banner flag, the load progress, the seconds shown and the least seconds to
// show. Without a banner the time has no say: 0.5 still waits after 10 s, 0.9 opens at 0 s, and
// the bar is simply the progress.
TEST(LoadingPace, WithoutABannerTheSceneOpensAtNinetyPercent) {
  EXPECT_TRUE(LoadingGame::KeepWaiting(false, 0.5f, 10.0f, 5.0f));
  EXPECT_FALSE(LoadingGame::KeepWaiting(false, 0.9f, 0.0f, 5.0f));
  EXPECT_FLOAT_EQ(LoadingGame::BarValue(false, 0.6f, 0.1f, 5.0f), 0.6f);
}

// Both conditions must hold before the scene opens: progress of 0.9 and the full five seconds.
// Missing either one, as at 4.9 s or at progress 0.5, keeps the screen up.
TEST(LoadingPace, WithABannerTheScreenStaysFiveSecondsAndTheBarFollowsBoth) {
  EXPECT_TRUE(LoadingGame::KeepWaiting(true, 0.9f, 4.9f, 5.0f));
  EXPECT_TRUE(LoadingGame::KeepWaiting(true, 0.5f, 9.0f, 5.0f));
  EXPECT_FALSE(LoadingGame::KeepWaiting(true, 0.9f, 5.0f, 5.0f));
  // The bar is the progress scaled by the share of time passed: 0.9 * 2.5 / 5 = 0.45. Past five
  // seconds the share stops at 1, so 8 s gives 0.9 and no more.
  EXPECT_FLOAT_EQ(LoadingGame::BarValue(true, 0.9f, 2.5f, 5.0f), 0.45f);
  EXPECT_FLOAT_EQ(LoadingGame::BarValue(true, 0.9f, 8.0f, 5.0f), 0.9f);
}

}  // namespace
