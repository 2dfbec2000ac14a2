/*
 * Opens the result screen as a battle would and checks what it pays, stores and shows. Each test
 * puts the mission's counts on a GameManager that never runs, pushes the window through the UI
 * controller and hands it the result. The effects are then read from the saved data, the texts and
 * the buttons. The managers and the save are shared singletons, so a test with several cases
 * resets the services and builds the scene again for each one; otherwise coins and levels would
 * carry over.
 */
#include "BattleFixture.h"

#include "engine/ui/Text.h"
#include "game/battle/Settlement.h"
#include "game/core/ArchiveData.h"
#include "game/core/GameLanguage.h"
#include "game/core/LoadingOnces.h"
#include "game/core/UIWindowManager.h"
#include "game/weapons/WeaponManager.h"

namespace {

// The result screen from its shipped template, pushed by a battle's window controller the way
// the match controller pushes it, over a controller that reports the mission's counts.
class SettlementTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    engine::GameObject* ui = engine::GameObject::Create("UIGameController");
    engine::GameObject* root = engine::GameObject::Create("UIRootMain");
    root->transform()->SetParent(ui->transform());
    root->AddComponent<GameUIRoot>();
    controller = ui->AddComponent<UIGameController>();
    // Counts only: the controller's object stays inactive, so it never wakes into a match.
    engine::GameObject* gmObj = engine::GameObject::Create("GameManager");
    gmObj->SetActive(false);
    gm = gmObj->AddComponent<GameManager>();
    // Set by hand, because an inactive object does not wake and so cannot register itself.
    GameManager::Instance = gm;
  }
  // The instance is cleared before the scene goes, so nobody is left holding a dead controller.
  // The language is global and returns to English for the next test.
  void TearDown() override {
    GameManager::Instance = nullptr;
    GameLanguageSetting::Set(GameLanguage::English);
    BattleTest::TearDown();
  }
  // The counts must be written before the window opens and the result is handed over. A failed
  // EXPECT does not stop the test, hence the null check here and the assertion in the callers.
  Settlement* Show(bool win, int kills, int headshots, int defused = 0) {
    gm->killEnemyNum = kills;
    gm->headshotNum = headshots;
    gm->defuseBombNum = defused;
    controller->Push(UIType::Settlement);
    auto* s = dynamic_cast<Settlement*>(UIWindowManager::GetInstance().GetWindow(UIType::Settlement));
    EXPECT_TRUE(s);
    // 125 s is 2 x 60 + 5, shown as 02:05.
    if (s) s->SetGameEndValue(win, 125);
    return s;
  }
  // A missing text gives a readable mismatch instead of a crash.
  std::string TextOf(Settlement* s, const char* name) {
    auto* t = GameUtility::FindDeepChild<engine::Text>(s->transform(), name);
    return t ? t->text : "<missing>";
  }
  UIGameController* controller = nullptr;
  GameManager* gm = nullptr;
  ArchiveData& a = ArchiveData::GetInstance();
};

TEST_F(SettlementTest, PaysTheMissionAndOpensTheNextLevelOnlyOnAWin) {
  // A head-shot kill pays 300 and another kill 150, so the head shots are first taken out of the
  // kills: 4 kills with 2 head shots give 600 + 300 = 900. Each defused bomb adds 800.
  struct Case {
    bool win;
    GameType mode;
    int level, kills, headshots, defused;
    int coins, storedLevel, chosenLevel;
  } cases[] = {
      {false, GameType::Normal, 5, 3, 1, 0, 600, 5, 5},  // 300 + 2 x 150, no progress
      {true, GameType::Normal, 1, 2, 0, 0, 300, 2, 2},
      {true, GameType::Normal, 40, 1, 1, 0, 300, 40, 40},  // the last level stays the last
      {true, GameType::Defuse, 3, 4, 2, 2, 900 + 1600, 4, 4},
      {true, GameType::Normal, 2, 0, 0, 0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    // A fresh save for each case, since coins and levels are compared as totals and not as gains.
    Services().Reset(7);
    SetUp();
    // Progress is kept under the map's button name, so each mode reads and raises its own level.
    const char* map = c.mode == GameType::Defuse ? "ChooseMapBtn_Defuse1" : "ChooseMapBtn1";
    ASSERT_FALSE(GameConst::GetInstance().match.Begin("Scene1", c.mode, c.level, map));
    const int versionBefore = a.GetLocalSavedVersion();
    Settlement* s = Show(c.win, c.kills, c.headshots, c.defused);
    ASSERT_TRUE(s);
    SCOPED_TRACE(testing::Message() << "level " << c.level << (c.win ? " won" : " lost"));
    EXPECT_EQ(a.GetPlayerMoney(), c.coins);
    // In the defuse case 2500 coins are paid, but the part that can be doubled is 2500 - 1600 =
    // 900.
    EXPECT_EQ(s->_reward, c.coins - c.defused * 800) << "the defuse reward is not part of the doubled one";
    EXPECT_EQ(a.GetMapLevel(map), c.storedLevel);
    EXPECT_EQ(GameConst::GetInstance().currentMapLevel, c.chosenLevel);
    // A higher version shows that the save was written, not merely changed in memory.
    EXPECT_GT(a.GetLocalSavedVersion(), versionBefore);
    EXPECT_EQ(TextOf(s, "Text_KillNum"), std::to_string(c.kills));
    EXPECT_EQ(TextOf(s, "Text_GameTime"), "02:05");
    EXPECT_EQ(s->transform()->Find("Window/Button_Next")->gameObject()->activeSelf(), c.win);
    EXPECT_EQ(s->transform()->Find("Window/Button_Replay")->gameObject()->activeSelf(), !c.win);
    EXPECT_EQ(s->transform()->Find("Window/Image_Defuse")->gameObject()->activeSelf(), c.mode == GameType::Defuse);
    if (c.mode == GameType::Defuse) {
      EXPECT_EQ(TextOf(s, "Text_DefuseNum"), "X" + std::to_string(c.defused));
      EXPECT_EQ(TextOf(s, "Text_DefuseReward"), std::to_string(c.defused * 800));
    }
  }
}

TEST_F(SettlementTest, TheRewardCountsUpAndADoubledRewardCountsOnFromWhereItIs) {
  Settlement* s = Show(true, 2, 1);  // 450
  ASSERT_TRUE(s);
  Frames(1);
  EXPECT_EQ(TextOf(s, "Text_Reward"), "9") << "450 in 50 steps of 9";
  // Ten frames more than the 50 steps need, so the count must stop exactly on the reward and clear
  // its flag.
  Frames(60);
  EXPECT_EQ(TextOf(s, "Text_Reward"), "450");
  EXPECT_FALSE(s->dynamicMoneyDisplay);

  s->OnDoubleRewardVideoClosed(false);  // skipped or failed: nothing
  EXPECT_EQ(a.GetPlayerMoney(), 450);
  s->OnDoubleRewardVideoClosed(true);
  // The coins are paid at once; the text alone takes time to follow.
  EXPECT_EQ(a.GetPlayerMoney(), 900);
  EXPECT_EQ(s->_reward, 900);
  Frames(1);
  // The count goes on from 450 in steps of (900 - 450) / 50 = 9. Starting over from zero, or
  // stepping by 900 / 50 = 18, would give another number.
  EXPECT_EQ(TextOf(s, "Text_Reward"), "459");
  s->OnDoubleRewardVideoClosed(true);  // paid once only
  EXPECT_EQ(a.GetPlayerMoney(), 900);
  Frames(60);
  EXPECT_EQ(TextOf(s, "Text_Reward"), "900");
}

TEST_F(SettlementTest, WithoutARewardedVideoTheOffersStayHidden) {
  Settlement* s = Show(false, 1, 0);
  ASSERT_TRUE(s);
  // Gives the offers time to appear, so that hidden means withheld and not merely late.
  Seconds(1.2);
  EXPECT_FALSE(s->transform()->Find("Window/Button_DoubleReward")->gameObject()->activeSelf());
  EXPECT_FALSE(s->transform()->Find("Window/TryWeaponPlane")->gameObject()->activeSelf());
  // With no video to play, the click must not pay: one kill leaves 150.
  s->OnDoubleClicked();
  EXPECT_EQ(a.GetPlayerMoney(), 150);
}

// The boot object counts the missions: every third one, until the player has answered, the
// result screen brings the rating prompt over itself; the hub learns which level was played.
TEST_F(SettlementTest, TheRatingPromptComesOverEveryThirdMissionUntilAnswered) {
  // The count includes the mission just played: 2 before makes 3 and brings the prompt, while 0
  // and 1 make 1 and 2 and do not. The rated case repeats the 2, so the answer alone makes the
  // difference.
  struct Case {
    int missionsBefore;
    bool rated, prompt;
  } cases[] = {{0, false, false}, {2, false, true}, {2, true, false}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.missionsBefore << " missions before" << (c.rated ? ", rated" : ""));
    Services().Reset(7);
    SetUp();
    engine::GameObject* onceObj = engine::GameObject::Create("LoadingOnces");
    onceObj->SetActive(false);  // counters only
    LoadingOnces* once = onceObj->AddComponent<LoadingOnces>();
    LoadingOnces::Instance = once;
    once->InGamePlayTimes = c.missionsBefore;
    if (c.rated) a.SetRateUs();
    ASSERT_FALSE(GameConst::GetInstance().match.Begin("Scene1", GameType::Normal, 4, "ChooseMapBtn1"));
    ASSERT_TRUE(Show(true, 1, 0));
    EXPECT_EQ(once->InGamePlayTimes, c.missionsBefore + 1);
    EXPECT_EQ(once->alreadyPlayTimes_AdHighly, 1);
    EXPECT_TRUE(once->isShowAdsFromSettlement);
    // Winning level 4 moves the chosen level on to 5, so the level must be taken before that
    // happens.
    EXPECT_EQ(once->currentLevel, 4) << "the level played, not the one opened";
    UIBaseWindow* rate = UIWindowManager::GetInstance().GetWindow(UIType::RatePlane);
    // The prompt's window may not exist at all when it was not called for, which counts as not
    // shown.
    EXPECT_EQ(rate && rate->gameObject()->activeInHierarchy(), c.prompt);
    // Cleared before the next case replaces the scene and the object behind it.
    LoadingOnces::Instance = nullptr;
  }
}

TEST_F(SettlementTest, TheButtonTextsFollowTheLanguage) {
  struct Case {
    GameLanguage language;
    const char *next, *replay, *title;
  } cases[] = {
      {GameLanguage::English, "Next", "Replay", "MISSION FAILED"},
      {GameLanguage::ChineseSimplified, "下一关", "重新开始", "任务失败"},
      {GameLanguage::ChineseTraditional, "下一關", "重新開始", "任務失敗"},
      {GameLanguage::Japanese, "次のステージ", "新たに始める", "ミッション失敗"},
      {GameLanguage::Portuguese, "Próximo nível", "Começar de novo", "MISSÃO FRACASSADA"},
  };
  for (const Case& c : cases) {
    // These two are asked directly, with no window open; the window's own texts are checked
    // further down.
    EXPECT_EQ(Settlement::ContinueText(c.language), c.next);
    EXPECT_EQ(Settlement::RestartText(c.language), c.replay);
    Services().Reset(7);
    SetUp();
    // The language is set before the window opens, so that the screen is filled in it from the
    // start. A lost mission is shown because the restart text and the failure title belong to it.
    GameLanguageSetting::Set(c.language);
    Settlement* s = Show(false, 0, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(TextOf(s, "Text_Restart"), c.replay);
    EXPECT_EQ(TextOf(s, "Title_Lose"), c.title);
  }
}

TEST_F(SettlementTest, TheTrialOfferFallsBackToTheGrenadeWhenEveryWeaponIsOwned) {
  engine::GameObject* holder = engine::GameObject::Create("WeaponManager");
  auto* wm = holder->AddComponent<WeaponManager>();
  // The weapon list has to be filled before it is walked; on an empty list the loop would mark
  // nothing as owned.
  Frames(1);
  for (auto& w : wm->weapons) w->owned = true;
  Settlement* s = Show(true, 0, 0);
  ASSERT_TRUE(s && s->tryWeapon);
  EXPECT_TRUE(s->tryWeapon->isGrenade);
}

}  // namespace
