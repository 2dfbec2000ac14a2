// The ad front over the local test network, on the virtual clock: every rewarded-video request
// answered exactly once with its result, and the reload pace of banners and interstitials.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/ads/AdIronSourcesManager.h"
#include "game/ads/AdmobAds.h"
#include "platform/ads/LocalTestAdNetwork.h"

using namespace engine;
using ads::AdKind;
using ads::AdOutcome;

namespace {

// Holds a front wired to two local networks. The front owns both networks; mediation and second
// are plain pointers for steering them, valid only until the next SetUp or world reset.
class AdFront : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    DeviceSettings d;
    // The process id keeps test processes that run side by side out of each other's data folder.
    d.dataDir = std::filesystem::temp_directory_path() / ("velmar-ads-" + std::to_string(::getpid()));
    Device::Configure(d);
    GameObject* obj = GameObject::Create("AdIronSourcesManager");
    front = obj->AddComponent<AdIronSourcesManager>();
    front->appKey = "test-app";
    auto m = std::make_unique<ads::LocalTestAdNetwork>("mediation");
    auto s = std::make_unique<ads::LocalTestAdNetwork>("second");
    // The raw pointers are taken before the moves below, which leave m and s empty.
    mediation = m.get();
    second = s.get();
    front->UseNetworks(std::move(m), std::move(s));
  }
  void TearDown() override { World::Get().Reset(); }

  // Runs frames of 1/20 s for `seconds` of the clock.
  void Run(double seconds) {
    // Adding 0.5 rounds to the nearest frame: 0.3 s may come out as 5.999 frames, which plain
    // truncation would cut to 5 instead of 6.
    for (int i = 0; i < static_cast<int>(seconds * 20.0 + 0.5); ++i) World::Get().RunFrame(0.05f);
  }
  // The front started and its first rewarded video is in.
  void Started() { Run(1.0); }

  struct Answers {
    std::vector<bool> got;
  };
  // The callback holds its own share of the record, so it may be called late without dangling.
  // Each call appends, so a second answer shows up as a second entry rather than overwriting the
  // first.
  std::function<void(bool)> Recorder(std::shared_ptr<Answers> a) {
    return [a](bool ok) { a->got.push_back(ok); };
  }

  AdIronSourcesManager* front = nullptr;
  ads::LocalTestAdNetwork* mediation = nullptr;
  ads::LocalTestAdNetwork* second = nullptr;
};

TEST_F(AdFront, EveryRewardedRequestIsAnsweredOnceWithItsResult) {
  struct Case {
    AdOutcome outcome;
    bool answeredAtOnce;  // before ShowRewardVideo returns
    bool result;
  } cases[] = {
      {AdOutcome::Fill, false, true},
      {AdOutcome::NoFill, true, false},
      {AdOutcome::Error, false, false},
      {AdOutcome::EarlyClose, false, false},
  };
  for (const Case& c : cases) {
    // GoogleTest calls SetUp once per test, not per case. Calling it again gives each case a fresh
    // world, clock, front and pair of networks.
    SetUp();
    // Must come before Started, because the first video is requested within that second and takes
    // its outcome from here.
    mediation->SetOutcome(AdKind::RewardedVideo, c.outcome);
    Started();
    // Error still counts as loaded: that video fails only when it is shown, which is why its false
    // answer comes later, while NoFill is answered inside the call.
    EXPECT_EQ(front->IsRewardVideoLoaded(), c.outcome != AdOutcome::NoFill);
    auto answers = std::make_shared<Answers>();
    front->ShowRewardVideo(Recorder(answers));
    EXPECT_EQ(answers->got.size(), c.answeredAtOnce ? 1u : 0u) << int(c.outcome);
    Run(mediation->creativeLength + 2.0);
    if (mediation->ShowingKind()) mediation->CloseShowing();  // the viewer closes it after the reward
    Run(1.0);
    ASSERT_EQ(answers->got.size(), 1u) << int(c.outcome);
    EXPECT_EQ(answers->got[0], c.result) << int(c.outcome);
    EXPECT_FALSE(front->IsShowingFullScreen());
    EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);
  }
}

TEST_F(AdFront, TheGameStandsStillWhileAVideoPlaysAndALaterRequestWorksAfterAnEarlyClose) {
  Started();
  auto first = std::make_shared<Answers>();
  front->ShowRewardVideo(Recorder(first));
  Run(0.2);
  EXPECT_TRUE(front->IsShowingFullScreen());
  // World time stands still here, yet the frames that Run drives still carry the ad forward, so
  // the ad's progress must not hang on scaled time.
  EXPECT_FLOAT_EQ(Time::timeScale, 0.0f);
  mediation->CloseShowing();
  Run(0.2);
  EXPECT_EQ(first->got, std::vector<bool>{false});
  EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);

  Run(1.0);  // the network brings the next video
  // Inside this test the name means the second record and hides the fixture's network pointer.
  auto second = std::make_shared<Answers>();
  front->ShowRewardVideo(Recorder(second));
  Run(0.2);
  // Finishing earns the reward and closing takes the video off the screen. Closing first, as with
  // the earlier request, gives false.
  mediation->FinishShowing();
  Run(0.2);
  mediation->CloseShowing();
  Run(0.2);
  EXPECT_EQ(second->got, std::vector<bool>{true});
  EXPECT_EQ(first->got.size(), 1u);
}

TEST_F(AdFront, ANewRequestAnswersTheOneItReplacesAndOnlyTheNewestHearsTheResult) {
  Started();
  auto first = std::make_shared<Answers>(), latest = std::make_shared<Answers>();
  front->ShowRewardVideo(Recorder(first));
  Run(0.2);
  front->ShowRewardVideo(Recorder(latest));
  // No frame has run since the second request, so the first one was answered inside that call.
  EXPECT_EQ(first->got, std::vector<bool>{false});
  // Nobody closes the video here, so the true answer comes with the reward and does not wait for
  // the close.
  Run(mediation->creativeLength + 1.0);
  EXPECT_EQ(latest->got, std::vector<bool>{true});
  EXPECT_EQ(first->got.size(), 1u);
}

TEST_F(AdFront, TheAnswerReachesItsCallerWhenTheScreenThatAskedIsGone) {
  Started();
  GameObject* screen = GameObject::Create("ShopPlane");
  Ref<GameObject> screenRef = screen;
  int coins = 0, screenUpdates = 0;
  // The callback holds a Ref instead of the plain pointer, because Ref's Get turns null once the
  // object is destroyed. The counters may be captured by reference since they outlive the
  // callback's use.
  front->ShowRewardVideo([&coins, &screenUpdates, screenRef](bool ok) {
    if (ok) coins += 1000;                 // the reward goes to the record
    if (screenRef.Get()) ++screenUpdates;  // the screen, only while it exists
  });
  Run(0.2);
  Destroy(screen);
  Run(mediation->creativeLength + 1.0);
  EXPECT_EQ(coins, 1000);
  EXPECT_EQ(screenUpdates, 0);
}

TEST_F(AdFront, InterstitialsLoadTwoSecondsAfterStartThenEveryThirtySecondsUntilOneIsReady) {
  mediation->SetOutcome(AdKind::Interstitial, AdOutcome::NoFill);
  const std::string unit = front->interstitialUnitId;
  std::vector<int> loads;
  // The checkpoints sit on either side of the due times of about 2, 32 and 62 s: no load at 1.9,
  // one at 2.2, still one at 31.9, two at 32.2 and three at 62.2.
  for (double until : {1.9, 2.2, 31.9, 32.2, 62.2}) {
    // Run takes a length, not a point in time, so the time already on the clock is subtracted.
    Run(until - Time::time);
    loads.push_back(mediation->loadRequests(unit));
  }
  EXPECT_EQ(loads, (std::vector<int>{0, 1, 1, 2, 3}));

  // Asked in between, it starts nothing new and the caller is told at once.
  bool told = false;
  front->ShowInterstitial([&told] { told = true; });
  EXPECT_TRUE(told);
  EXPECT_EQ(mediation->loadRequests(unit), 3);

  // The load under way is answered by what the network offers when the answer comes: it fills,
  // and the loop stops there.
  mediation->SetOutcome(AdKind::Interstitial, AdOutcome::Fill);
  Run(1.0);
  EXPECT_TRUE(front->IsInterstitialReady());
  // Long enough for three more thirty-second rounds, so an unchanged count shows that the loop has
  // ended.
  Run(90.0);
  EXPECT_EQ(mediation->loadRequests(unit), 3);
}

TEST_F(AdFront, AnInterstitialTellsItsCallerWhenItComesOnScreenAndTheNextLoadStarts) {
  Run(3.0);
  ASSERT_TRUE(front->IsInterstitialReady());
  int told = 0;
  front->ShowInterstitial([&told] { ++told; });
  // The callback waits for the ad to come on screen in a later frame; it is not called from within
  // ShowInterstitial.
  EXPECT_EQ(told, 0);
  Run(0.1);
  EXPECT_EQ(told, 1);
  mediation->CloseShowing();
  Run(0.1);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(front->IsShowingFullScreen());
}

TEST_F(AdFront, AFailedBannerIsLoadedAgainOnlyWhenAskedAndThirtySecondsAfterTheLastLoad) {
  mediation->SetOutcome(AdKind::Banner, AdOutcome::NoFill);
  const std::string unit = front->bannerUnitId;
  Run(1.0);
  EXPECT_EQ(mediation->loadRequests(unit), 1);
  // IsBannerLoaded is more than a query: asking after a failed load is what starts the next one,
  // provided the interval has passed.
  EXPECT_FALSE(front->IsBannerLoaded());  // 1 s after the failed load: no new one
  Run(20.0);
  EXPECT_FALSE(front->IsBannerLoaded());
  EXPECT_EQ(mediation->loadRequests(unit), 1);
  Run(10.0);
  EXPECT_EQ(mediation->loadRequests(unit), 1);  // nobody asked
  mediation->SetOutcome(AdKind::Banner, AdOutcome::Fill);
  // The clock is at 31 s and the first load went out within the first second, so this call starts
  // a new load. It still returns false because the answer needs later frames.
  EXPECT_FALSE(front->IsBannerLoaded());
  EXPECT_EQ(mediation->loadRequests(unit), 2);
  Run(1.0);
  EXPECT_TRUE(front->IsBannerLoaded());
  EXPECT_FALSE(mediation->IsBannerVisible(unit));  // loaded means ready, never shown by itself
  EXPECT_TRUE(front->ShowBanner());
  EXPECT_TRUE(mediation->IsBannerVisible(unit));
  front->HideBanner();
  EXPECT_FALSE(mediation->IsBannerVisible(unit));
}

TEST_F(AdFront, TheSecondNetworksBannerHolderRequestsAgainAfterItsIntervalWhenAskedAfterAMiss) {
  second->SetOutcome(AdKind::Banner, AdOutcome::NoFill);
  Run(1.0);
  const std::string unit = front->_admobAds_Banner_Banner->adUnitId;
  EXPECT_EQ(second->loadRequests(unit), 1);
  // This holder remembers being asked. Nobody asks again before the second request goes out
  // between 30 and 32 s, unlike the front's other banner, which loads only during the call that
  // asks.
  EXPECT_FALSE(front->IsBanner_Banner_Ready());
  Run(29.0);
  EXPECT_EQ(second->loadRequests(unit), 1);
  second->SetOutcome(AdKind::Banner, AdOutcome::Fill);
  Run(2.0);
  EXPECT_EQ(second->loadRequests(unit), 2);
  EXPECT_TRUE(front->IsBanner_Banner_Ready());
  front->ShowBanner_Banner();
  EXPECT_TRUE(second->IsBannerVisible(unit));
  front->HideBanner_Banner();
  EXPECT_FALSE(second->IsBannerVisible(unit));
}

TEST_F(AdFront, TheBackgroundStopsTheVideosClockAndTheReturnPlaysAtNormalSpeed) {
  Started();
  auto answers = std::make_shared<Answers>();
  front->ShowRewardVideo(Recorder(answers));
  Run(1.0);
  front->OnApplicationPause(true);
  // Frames go on for five seconds more than the whole video, so an empty record proves that its
  // clock is held.
  Run(mediation->creativeLength + 5.0);
  EXPECT_TRUE(answers->got.empty());
  front->OnApplicationPause(false);
  // One second had already played before the pause, so a full length from here passes the reward
  // with about a second to spare.
  Run(mediation->creativeLength);
  EXPECT_EQ(answers->got, std::vector<bool>{true});
  mediation->CloseShowing();
  Run(0.1);
  EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);
}

}  // namespace
