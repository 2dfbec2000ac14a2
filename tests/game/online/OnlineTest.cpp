/*
 * Tests the online side of the game against a player service embedded in the test process: log-in,
 * title data, leaderboards, pictures and the syncing of the player's record. The fixture gives
 * each test an empty store, a temp folder and its own service, which the manager reaches by
 * address. Callbacks wait in the main-thread queue and run when a test pumps it, so a test starts
 * calls, settles, then checks. In the sync tests a second, raw client writes or reads the same
 * account's record, and the higher saved version decides which side is kept.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "playerd/EmbeddedService.h"
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Resources.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Sprite.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameServices.h"
#include "game/online/GamePlayData.h"
#include "game/online/PlayFabManager.h"
#include "game/weapons/WeaponManager.h"

namespace fs = std::filesystem;
namespace ps = platform::playerservice;
using engine::KeyValueStore;
using engine::MainThreadQueue;

namespace {

const std::string kSeed = std::string(VELMAR_RESOURCES_DIR) + "/PlayerService/seed";

// The process id and a counter keep folders apart between processes and between calls. The removal
// clears what an earlier process with the same id may have left behind.
fs::path TempDir(const std::string& stem) {
  static int n = 0;
  auto p = fs::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Drains the main-thread queue on the calling thread, which is what lets service callbacks run
// during a test. It sleeps for a millisecond only when the queue was empty. The condition is
// tested before the deadline, so one that already holds returns true even with no time left.
bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (MainThreadQueue::Main().Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every call of the run has answered and its callback has run.
bool Settle() {
  // Both counts are needed: a call can be finished while its callback still waits in the queue.
  // The in-flight count is static, so it covers the manager's calls as well as those of the raw
  // client.
  return PumpUntil(
      [] { return ps::PlayerServiceClient::CallsInFlight() == 0 && MainThreadQueue::Main().PendingCount() == 0; });
}

// One embedded service per test, reached by address like a hosted one, and a raw client of it
// that plays "another device" of the same account.
class Online : public ::testing::Test {
 protected:
  void SetUp() override {
    GameServices::Reset();
    engine::RegisterUiAssetLoaders();
    engine::Resources::SetRoot(VELMAR_RESOURCES_DIR);
    // An empty in-memory store makes the device look like a fresh install, with nothing carried
    // over from the test before.
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
    dir = TempDir("online");
    engine::DeviceSettings ds;
    // The device and the service get separate folders under one parent, so TearDown removes both
    // with a single call.
    ds.dataDir = (dir / "device").string();
    engine::Device::Configure(ds);
    ps::ClientConfig c;
    c.dataFolder = (dir / "service").string();
    c.embedded = playerd::MakeEmbeddedService();
    c.embedded = playerd::MakeEmbeddedService();
    c.seedFolder = kSeed;
    // Routes callbacks to the queue that PumpUntil drains. They then run on the test's own thread
    // and can set captured locals without a lock.
    c.postToMainThread = [](std::function<void()> fn) { MainThreadQueue::Main().Post(std::move(fn)); };
    service = std::make_unique<ps::PlayerServiceClient>(c);
    std::string why;
    ASSERT_TRUE(service->Start(&why)) << why;
    // The manager is built from these settings in LogIn, so a test that wants another address has
    // to change them before calling it.
    settings.serviceUrl = service->ServiceUrl();
  }
  void TearDown() override {
    // Both clients go first, then Settle runs what they left in the queue, so no late callback
    // reaches the next test. The log sink and the folder stay until that is done.
    pf.reset();
    service.reset();
    Settle();
    engine::Log::SetSink(nullptr);
    engine::Resources::UnloadAll();
    fs::remove_all(dir);
  }
  // Builds a new manager and waits for success or failure, so it serves the offline test too. The
  // Settle after it lets the calls that follow a log-in finish, including the cloud sync. It uses
  // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  PlayFabManager& LogIn() {
    pf = std::make_unique<PlayFabManager>(settings);
    pf->Activate();
    EXPECT_TRUE(PumpUntil([&] { return pf->IsLoginedPlayFab() || pf->LoginFailed(); }));
    EXPECT_TRUE(Settle());
    return *pf;
  }
  // The other device: logs in with this device's identifier and reads or writes the record.
  void OtherDeviceLogsIn() {
    bool done = false;
    // FAIL only leaves the lambda and done stays false, so an error is reported here and again
    // when the pump runs out of time.
    service->LoginWithCustomId(
        engine::Device::deviceUniqueIdentifier(), true, [&](const ps::LoginResult&) { done = true; },
        [&](const ps::Error& e) { FAIL() << e.code; });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }
  // Reads through the raw client, so the result is what the service holds and not what the manager
  // remembers. It needs OtherDeviceLogsIn first, for the player id. An account without the key
  // gives an empty optional.
  std::optional<ps::UserDataRecord> CloudRecord() {
    std::optional<ps::UserDataRecord> out;
    bool done = false;
    service->GetUserData(
        service->PlayerId(),
        [&](const PlayFabManager::UserData& d) {
          if (auto it = d.find("VelmarPlayerData"); it != d.end()) out = it->second;
          done = true;
        },
        [&](const ps::Error& e) { FAIL() << e.code; });
    EXPECT_TRUE(PumpUntil([&] { return done; }));
    return out;
  }
  void WriteCloudRecord(const std::string& text) {
    bool done = false;
    service->UpdateUserData(
        "VelmarPlayerData", text, ps::DataPermission::Public, {}, [&](const std::int64_t&) { done = true; },
        [&](const ps::Error& e) { FAIL() << e.code; });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }
  // A missing record becomes a null value. Indexing that gives null again, which differs from any
  // expected number, so the test fails on the comparison and not on an exception.
  static nlohmann::json Json(const std::optional<ps::UserDataRecord>& r) {
    return r ? nlohmann::json::parse(r->value) : nlohmann::json();
  }

  fs::path dir;
  std::unique_ptr<ps::PlayerServiceClient> service;
  OnlineSettings settings;
  std::unique_ptr<PlayFabManager> pf;
  // The tests set the device's own progress through this singleton and see there what a log-in or
  // a restore changed.
  ArchiveData& a = ArchiveData::GetInstance();
};

TEST_F(Online, NewPlayerGetsANameAnIconTheTitleDataAndAFirstCloudCopy) {
  int selfInfoChanges = 0;
  struct Counter {
    int* n;
    void On() { ++*n; }
  } counter{&selfInfoChanges};
  auto& bus = EventDispatcher::GetInstance().GetEventManagerInstance();
  // Registered before the log-in, because the events to be counted are sent while it runs. The
  // removal at the end names the same object and method.
  bus.AddEventListener(EventStringEnum::OnSelfInfoChanged, &counter, &Counter::On);

  PlayFabManager& m = LogIn();
  ASSERT_TRUE(m.IsLoginedPlayFab());
  // The id is the text "null" until a log-in succeeds, as the offline test checks.
  EXPECT_NE(m.GetSelfPlayFabId(), "null");
  const std::string name = a.GetSelfName();
  ASSERT_GE(name.size(), 10u) << name;
  EXPECT_EQ(name.rfind("Player", 0), 0u) << name;
  // "Player" takes six characters, so four digits give 10 and five give 11. The next check starts
  // at index 6, just after the prefix.
  EXPECT_TRUE(name.size() == 10 || name.size() == 11) << "four or five digits: " << name;
  EXPECT_EQ(name.find_first_not_of("0123456789", 6), std::string::npos) << name;
  EXPECT_EQ(m.GetSelfDisPlayName(), name);
  EXPECT_GE(a.GetSelfHeadSpriteIndex(), 1);
  EXPECT_GT(selfInfoChanges, 0);

  EXPECT_EQ(m.unityAdsFirstList, (std::vector<std::string>{"US", "GB", "DE", "FR", "JP"}));
  EXPECT_EQ(m.showInterval, 3);
  EXPECT_TRUE(m.isHighlyRecommentedDataAlreadyDownload);
  EXPECT_TRUE(m.isFirstAppShowHighRecommented);
  EXPECT_FALSE(m.commonPromotionMessages.empty());

  // The account had no cloud copy: the device's record goes up as version 1.
  EXPECT_TRUE(m.isFirstDownDownData);
  EXPECT_EQ(a.GetLocalSavedVersion(), 1);
  OtherDeviceLogsIn();
  auto cloud = CloudRecord();
  ASSERT_TRUE(cloud);
  EXPECT_EQ(Json(cloud)["SavedDataVersion"], 1);
  // Compares raw text and not parsed JSON, so the order of the fields and the uneven spacing after
  // the commas are pinned as well.
  EXPECT_EQ(cloud->value.rfind("{\"SavedDataVersion\":1, \"Weapon\":", 0), 0u) << cloud->value;
  EXPECT_NE(cloud->value.find("\"MapIsUnlocked\":\"1,1,1,1\",\"HeadshotNum\""), std::string::npos) << cloud->value;
  EXPECT_EQ(m.playfabDataSavedVersion, 1);

  // The service holds the name the device shows.
  std::optional<std::string> served;
  bool done = false;
  // The error path also sets done. A failed read then ends the wait at once and shows up as an
  // empty name that differs from the expected one.
  service->GetPlayerProfile(
      service->PlayerId(),
      [&](const ps::PlayerProfile& p) {
        served = p.displayName;
        done = true;
      },
      [&](const ps::Error&) { done = true; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(served, name);
  bus.RemoveEventListener(EventStringEnum::OnSelfInfoChanged, &counter, &Counter::On);
}

TEST_F(Online, StatisticsGoUpAsRunningTotalsAndTheBoardShowsThem) {
  PlayFabManager& m = LogIn();
  a.SetKillNum(20);
  // The device adds the 5 to its stored 20 and posts the total of 25, not the increment; the board
  // row below shows the 25.
  m.UpdateCurrentGameLeaderboard(5, LeaderBoardType::Kill);
  m.UpdateCurrentGameLeaderboard(0, LeaderBoardType::HeadShot);  // nothing to post
  m.UpdateCurrentGameLeaderboard(2, LeaderBoardType::Defuse);
  EXPECT_EQ(a.GetKillNum(), 25);
  EXPECT_EQ(a.GetHeadshotNum(), 0);
  ASSERT_TRUE(Settle());

  m.DownloadGlobalKillLeaderBoard();
  m.DownloadGlobalKillLeaderBoard();  // still out: no second request
  // The flag is set by the call itself and cleared by its callback, which cannot run before Settle
  // pumps the queue.
  EXPECT_TRUE(m.isDownLoadingGlobalKillLeaderBoard);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(m.isDownLoadingGlobalKillLeaderBoard);
  EXPECT_FALSE(m.isNeedDownLoadGlobaKillLeaderboard);
  auto rows = m.GetKillLeaderBoardInfoList();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]._rank, 1);
  EXPECT_EQ(rows[0]._maxRankItemCount, 25);
  EXPECT_EQ(rows[0].displayName, a.GetSelfName());
  ASSERT_TRUE(m.GetSelfKillRankInfo());
  EXPECT_EQ(m.GetSelfKillRankInfo()->_maxRankItemCount, 25);

  m.DownloadGlobalDefuseLeaderBoard();
  m.DownloadGlobalHeadShotLeaderBoard();
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(m.GetSelfDefuseRankInfo());
  EXPECT_EQ(m.GetSelfDefuseRankInfo()->_maxRankItemCount, 2);
  EXPECT_TRUE(m.GetHeadShotLeadboardInfoList().empty()) << "no head shots were ever posted";

  m.ClearLeaderBoardInfo(LeaderBoardType::Kill);
  EXPECT_TRUE(m.GetKillLeaderBoardInfoList().empty());

  // The next run of the same device: the same account, its name kept, its own ranks read at log-in.
  const std::string id = m.GetSelfPlayFabId(), name = a.GetSelfName();
  pf.reset();
  PlayFabManager& again = LogIn();
  EXPECT_EQ(again.GetSelfPlayFabId(), id);
  EXPECT_EQ(a.GetSelfName(), name);
  ASSERT_TRUE(again.GetSelfKillRankInfo());
  EXPECT_EQ(again.GetSelfKillRankInfo()->_rank, 1);
  EXPECT_EQ(again.GetSelfKillRankInfo()->_maxRankItemCount, 25);
  EXPECT_EQ(again.GetSelfKillRankInfo()->displayName, name);
  EXPECT_FALSE(again.GetSelfHeadShotRankInfo()) << "no head-shot total yet";
}

TEST_F(Online, AFailedLogInLeavesTheRunOfflineAndNothingGoesOut) {
  settings.serviceUrl = "http://127.0.0.1:9";  // nothing listens there
  settings.timeoutSeconds = 3;
  // Static so that the sink, a lambda without captures, can reach it, and cleared because it would
  // keep its lines if the test ran again in the same process.
  static std::vector<std::string> lines;
  lines.clear();
  engine::Log::SetSink([](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
  PlayFabManager& m = LogIn();
  EXPECT_TRUE(m.LoginFailed());
  EXPECT_FALSE(m.IsLoginedPlayFab());
  EXPECT_EQ(m.GetSelfPlayFabId(), "null");
  bool sawReport = false;
  for (auto& l : lines)
    sawReport |= l.find("PlayFab Error CallBack ConnectionFailed request Error Des:") != std::string::npos;
  EXPECT_TRUE(sawReport);

  // Totals still grow on the device; the next log-in posts the whole total.
  a.SetKillNum(3);
  m.UpdateCurrentGameLeaderboard(4, LeaderBoardType::Kill);
  EXPECT_EQ(a.GetKillNum(), 7);
  a.SetLocalSavedVersion(4);
  // An upload raises the version by one, so a 5 here would mean that the save had gone ahead
  // without a log-in.
  GamePlayData::SaveCloudData();
  EXPECT_EQ(a.GetLocalSavedVersion(), 4) << "no upload, no bump";
  m.DownloadGlobalKillLeaderBoard();
  EXPECT_FALSE(m.isDownLoadingGlobalKillLeaderBoard);
  // Without a log-in the new name is not even taken locally. This differs from a rename after
  // log-in, which stays on the device when the service fails.
  m.UpdateDisplayName("Someone", true);
  EXPECT_NE(a.GetSelfName(), "Someone");
  m.LoginPlayFab_Local();  // never retried
  EXPECT_EQ(ps::PlayerServiceClient::CallsInFlight(), 0u);
}

TEST(DisplayName, IsNormalisedByCharacters) {
  // A name of fewer than three characters gets three spaces added and is not padded to a fixed
  // width: "ab" ends with five characters, "é" with four. An empty name becomes "Guest", and 24
  // characters is the longest that passes unchanged.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "abc"},
      {"ab", "ab   "},
      {"é", "é   "},
      {"", "Guest"},
      {std::string(30, 'x'), std::string(24, 'x')},
      {std::string(24, 'y'), std::string(24, 'y')},
      // 26 three-byte characters: cut after the 24th, never inside one.
      {[] {
         std::string s;
         // This character takes three bytes in UTF-8, so the input has 78 bytes and the expected
         // result 72. A limit counted in bytes would have stopped after eight characters.
         for (int i = 0; i < 26; ++i) s += "名";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 24; ++i) s += "名";
         return s;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayFabManager::NormaliseDisplayName(c.in), c.out) << c.in;
}

TEST_F(Online, AMalformedTitleDataEntryIsSkippedAndTheOthersStillCount) {
  pf = std::make_unique<PlayFabManager>(settings);  // not activated: the handler alone
  // The first entry has a number where a game's name belongs and the last has a word for a
  // percentage. The two between them are well formed and must still take effect; the country list
  // is split at the dot.
  std::map<std::string, std::string> data = {
      {"CommonPromotionMessages", "{\"AdContent\": [{\"GameName\": 1}]}"},
      {"HighlyPromotionMessages", R"({"ShowInterval": 4, "IsStartRecommented": 0, "AdContent": []})"},
      {"UnityAdsFirstCountryCode", "BR.PT"},
      {"UnityAdsPercentage_Interstitial", "lots"},
  };
  pf->HandleTitleData(data);
  EXPECT_TRUE(pf->commonPromotionMessages.empty());
  EXPECT_EQ(pf->showInterval, 4);
  EXPECT_FALSE(pf->isFirstAppShowHighRecommented);
  EXPECT_TRUE(pf->isHighlyRecommentedDataAlreadyDownload);
  EXPECT_EQ(pf->unityAdsFirstList, (std::vector<std::string>{"BR", "PT"}));
}

// Numbers from the service that do not fit an int are refused, not wrapped (4294967300 would
// become 4) or cast from a double (undefined for 1e300).
TEST_F(Online, TitleDataNumbersOutsideIntAreRefused) {
  for (const char* interval : {"1e300", "-1e300", "4294967300", "-2147483649", "18446744073709551615"}) {
    // A new manager for each value, so neither the flag nor the interval can be left over from the
    // one before.
    pf = std::make_unique<PlayFabManager>(settings);
    const int before = pf->showInterval;
    pf->HandleTitleData({{"HighlyPromotionMessages", std::string(R"({"ShowInterval": )") + interval +
                                                         R"(, "IsStartRecommented": 1, "AdContent": []})"}});
    // One number out of range refuses the whole entry: the flag stays false and the interval keeps
    // the value it had.
    EXPECT_FALSE(pf->isHighlyRecommentedDataAlreadyDownload) << interval;
    EXPECT_EQ(pf->showInterval, before) << interval;
  }
  pf = std::make_unique<PlayFabManager>(settings);
  pf->HandleTitleData(
      {{"HighlyPromotionMessages", R"({"ShowInterval": 60.5, "IsStartRecommented": "1", "AdContent": []})"}});
  // A fraction is cut off, so 60.5 gives 60, and the text "1" in place of a number does not get
  // the entry refused.
  EXPECT_EQ(pf->showInterval, 60);
}

TEST(CloudRecordParse, WholeNumbersOutsideIntAreRefusedNotWrapped) {
  // The amount is pasted in as text, so the parser meets the digits exactly as written and no C++
  // type has narrowed them first.
  auto record = [](const std::string& money) {
    return R"({"SavedDataVersion": 3, "Weapon": "1", "PlayerMoney": )" + money +
           R"(, "PlayerMapLevel": "1", "MapIsUnlocked": "1", "HeadshotNum": 0, "KillNum": 0, "HeadIndex": 0,
               "IsNeedDownLoadLeaderboard": 0, "Grenade": 0})";
  };
  std::string why;
  auto ok = GamePlayData::ParseRecord(record("2147483647"), why);
  ASSERT_TRUE(ok) << why;
  EXPECT_EQ(ok->money, 2147483647);
  // 4294967306 is 2^32 + 10 and would wrap to 10; -2147483649 is one below the smallest int. The
  // reason given must name the field at fault.
  for (const char* money : {"4294967306", "-2147483649", "18446744073709551615", "1e300"}) {
    EXPECT_FALSE(GamePlayData::ParseRecord(record(money), why)) << money;
    EXPECT_NE(why.find("PlayerMoney"), std::string::npos) << why;
  }
}

TEST_F(Online, TheBackKeyQuitForgetsTheCredentials) {
  PlayFabManager& m = LogIn();
  // Sends the event directly, without key presses. The manager has to be listening for it by the
  // time LogIn returns.
  EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnQuitByBackKey);
  bool failed = false;
  // The client itself has no session any more: a raw read through the manager fails.
  m.ClientGetUserData(m.GetSelfPlayFabId(), [&](bool ok, const PlayFabManager::UserData*) { failed = !ok; });
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(failed);
}

// The sync after log-in, both ways, against what another device left at the service.
TEST_F(Online, ANewerCloudCopyIsRestoredOnAFreshInstall) {
  OtherDeviceLogsIn();
  // Version 5 is above that of the empty device, so the log-in restores it. In the levels "3,x,2"
  // the x is skipped, so the 2 goes to the second map and not the third.
  WriteCloudRecord(
      R"({"SavedDataVersion":5, "Weapon":"1110100","PlayerMoney":4200, "PlayerMapLevel":"3,x,2", "MapIsUnlocked":"1,1,1,1","HeadshotNum":7,"KillNum":30,"HeadIndex":4,"IsNeedDownLoadLeaderboard":1,"Grenade":6})");
  // Set before the log-in to show that a restore leaves alone what the copy does not mention.
  a.SetMapLevel("ChooseMapBtn_Defuse1", 9);
  std::vector<std::string> order;
  struct Rec {
    std::vector<std::string>* o;
    void Self() { o->push_back("self"); }
    void Map() { o->push_back("map"); }
    void Money(int v) { o->push_back("money" + std::to_string(v)); }
  } rec{&order};
  auto& bus = EventDispatcher::GetInstance().GetEventManagerInstance();
  PlayFabManager& m = LogIn();
  (void)m;
  EXPECT_EQ(a.GetLocalSavedVersion(), 5);
  EXPECT_EQ(KeyValueStore::Default().GetString("weapon", ""), "1110100");
  EXPECT_EQ(a.GetPlayerMoney(), 4200);
  EXPECT_EQ(a.GetMapLevel("ChooseMapBtn1"), 3);
  EXPECT_EQ(a.GetMapLevel("ChooseMapBtn2"), 2) << "a piece that does not parse uses up no map";
  EXPECT_EQ(a.GetMapLevel("ChooseMapBtn_Defuse1"), 9) << "older copies carry no defuse levels";
  EXPECT_EQ(a.GetKillNum(), 30);
  EXPECT_EQ(a.GetHeadshotNum(), 7);
  EXPECT_EQ(a.GetGrenadeNum(), 6);
  EXPECT_EQ(a.GetSelfHeadSpriteIndex(), 4);
  EXPECT_EQ(pf->playfabDataSavedVersion, 5);
  // An upload after the restore would have raised this to 6.
  EXPECT_EQ(Json(CloudRecord())["SavedDataVersion"], 5) << "a restore uploads nothing";

  // The events of a restore, in order (checked with a second sync of the same copy).
  bus.AddEventListener(EventStringEnum::OnSelfInfoChanged, &rec, &Rec::Self);
  bus.AddEventListener(EventStringEnum::OnUnlockMapByMoney, &rec, &Rec::Map);
  bus.AddEventListener(EventStringEnum::OnMoneyNumChanged, &rec, &Rec::Money);
  // Setting the version back to 0 makes the same copy newer again, so it is restored a second
  // time, now with the listeners in place.
  a.SetLocalSavedVersion(0);
  PlayFabManager::UserData data{{"VelmarPlayerData", *CloudRecord()}};
  GamePlayData::DealPlayFabSavedData(&data);
  // The money event carries 0 and not the restored balance of 4200, so a listener has to read the
  // balance itself.
  EXPECT_EQ(order, (std::vector<std::string>{"self", "map", "money0"}));
  bus.RemoveEventListener(EventStringEnum::OnSelfInfoChanged, &rec, &Rec::Self);
  bus.RemoveEventListener(EventStringEnum::OnUnlockMapByMoney, &rec, &Rec::Map);
  bus.RemoveEventListener(EventStringEnum::OnMoneyNumChanged, &rec, &Rec::Money);
}

TEST_F(Online, ANewerDeviceUploadsAndATieChangesNothing) {
  OtherDeviceLogsIn();
  WriteCloudRecord(
      R"({"SavedDataVersion":5, "Weapon":"111","PlayerMoney":1, "PlayerMapLevel":"1", "MapIsUnlocked":"1","HeadshotNum":0,"KillNum":0,"HeadIndex":1,"IsNeedDownLoadLeaderboard":1,"Grenade":0})");
  // The device's 9 beats the cloud's 5, so the device's record goes up, and the upload raises the
  // version to 10 on both sides.
  a.SetLocalSavedVersion(9);
  a.SetPlayerMoney(777);
  LogIn();
  EXPECT_EQ(a.GetPlayerMoney(), 777);
  EXPECT_EQ(a.GetLocalSavedVersion(), 10);
  auto cloud = Json(CloudRecord());
  EXPECT_EQ(cloud["SavedDataVersion"], 10);
  EXPECT_EQ(cloud["PlayerMoney"], 777);
  EXPECT_EQ(pf->playfabDataSavedVersion, 10) << "set by the upload's success";

  // Equal versions: nothing restored, nothing uploaded.
  a.SetPlayerMoney(5);
  PlayFabManager::UserData data{{"VelmarPlayerData", *CloudRecord()}};
  GamePlayData::DealPlayFabSavedData(&data);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(a.GetPlayerMoney(), 5);
  EXPECT_EQ(Json(CloudRecord())["PlayerMoney"], 777);
}

TEST_F(Online, ACloudCopyThatDoesNotParseIsKeptAndNotOverwritten) {
  OtherDeviceLogsIn();
  // The version is a word, so the copy cannot be compared with the device's own. It must neither
  // be restored nor count as absent, which would start a first upload.
  const std::string broken = R"({"SavedDataVersion":"five", "PlayerMoney":100})";
  WriteCloudRecord(broken);
  a.SetPlayerMoney(321);
  LogIn();
  EXPECT_EQ(a.GetPlayerMoney(), 321);
  EXPECT_FALSE(pf->isFirstDownDownData);
  // Changes the device's record and then asks for an upload by event. The unreadable copy must
  // still be there, character for character.
  KeyValueStore::Default().SetString("weapon", "1111");
  EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnUploadPlayerRecord);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(CloudRecord()->value, broken);
}

TEST_F(Online, ASecondDeviceWritingFirstIsNotOverwrittenBlindly) {
  LogIn();  // first upload: version 1
  OtherDeviceLogsIn();
  // Edits a parsed copy of the real record, so the fields not touched here stay valid and the
  // result can be restored.
  auto other = Json(CloudRecord());
  other["SavedDataVersion"] = 40;
  other["PlayerMoney"] = 9000;
  WriteCloudRecord(other.dump());  // the other device's newer progress
  // This device uploads over the copy it read: the write is refused, the copy read again, and
  // the higher version wins.
  GamePlayData::SaveCloudData();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(a.GetPlayerMoney(), 9000);
  EXPECT_EQ(a.GetLocalSavedVersion(), 40);
  EXPECT_EQ(Json(CloudRecord())["PlayerMoney"], 9000);
}

TEST_F(Online, PicturesArriveForBoardRowsAndPromotions) {
  PlayFabManager& m = LogIn();
  // The player's avatar is a stored content file; the board row then carries its picture.
  std::string address;
  m.DownLoadCommonPromotionImageFromFileManagement("OrvaneRacer_Common.png");
  m.DownLoadHighlyPromotionImageFromFileManagement("../outside.png");  // a name, never a path
  ASSERT_TRUE(Settle());
  const fs::path cached = engine::Device::persistentDataPath() / "Cache" / "Texture" / "Common" /
                          "OrvaneRacer_Common.png";
  EXPECT_TRUE(fs::exists(cached));
  EXPECT_GT(fs::file_size(cached), 100u);
  // Pictures go to folders below Texture, so following the ".." would have put the file exactly
  // here.
  EXPECT_FALSE(fs::exists(engine::Device::persistentDataPath() / "Cache" / "Texture" / "outside.png"));

  OtherDeviceLogsIn();
  bool done = false;
  // The raw client is logged in to the same account as the manager, so the avatar it sets belongs
  // to the player's own board row.
  service->GetContentDownloadUrl(
      "DeepMiner_Common.png", "GET",
      [&](const std::string& url) {
        address = url;
        done = true;
      },
      [&](const ps::Error& e) { FAIL() << e.code; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  done = false;
  service->UpdateAvatarUrl(
      address, [&] { done = true; }, [&](const ps::Error& e) { FAIL() << e.code; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  // Only a player with a posted total appears on the board, so a score goes up before it is
  // downloaded.
  m.UpdateCurrentGameLeaderboard(3, LeaderBoardType::Kill);
  ASSERT_TRUE(Settle());
  // The listener is a static function and can capture nothing, so it reports through this static
  // pointer, which is reset in case the test runs twice.
  static const PlayFabPlayerInfo* pictured = nullptr;
  pictured = nullptr;
  struct Hear {
    static void On(PlayFabPlayerInfo* row) { pictured = row; }
  };
  auto& bus = EventDispatcher::GetInstance().GetEventManagerInstance();
  bus.AddEventListener(EventStringEnum::OnLeaderboardPlayerInfoChanged, &Hear::On);
  m.DownloadGlobalKillLeaderBoard();
  ASSERT_TRUE(Settle());
  bus.RemoveEventListener(EventStringEnum::OnLeaderboardPlayerInfoChanged, &Hear::On);
  ASSERT_TRUE(pictured);
  EXPECT_EQ(pictured->playFabId, m.GetSelfPlayFabId());
  ASSERT_TRUE(pictured->playerHeadSprite && pictured->playerHeadSprite->texture);
  EXPECT_GT(pictured->playerHeadSprite->texture->width, 0);
}

TEST_F(Online, EveryCallReachesItsFailurePathWhenTheServiceGoesAway) {
  PlayFabManager& m = LogIn();
  a.SetKillNum(1);
  service.reset();  // the embedded service stops: every later call fails to connect
  static std::vector<std::string> lines;
  lines.clear();
  // Installed after the log-in, so the counts at the end cover just the failures caused below.
  engine::Log::SetSink([](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
  const std::string name = a.GetSelfName();
  m.UpdateDisplayName("Renamed", false);
  m.UpdateCurrentGameLeaderboard(2, LeaderBoardType::Kill);
  m.DownloadGlobalKillLeaderBoard();
  bool readFailed = false;
  // A failed read gives its callback false and a null pointer, while a failed write passes a
  // pointer to the error.
  m.ClientGetUserData(m.GetSelfPlayFabId(),
                      [&](bool ok, const PlayFabManager::UserData* d) { readFailed = !ok && !d; });
  bool writeFailed = false;
  m.UpdateUserData_Client("VelmarPlayerData", "{}", {},
                          [&](bool ok, std::int64_t, const ps::Error* e) { writeFailed = !ok && e; });
  const int savedVersion = m.playfabDataSavedVersion;
  m.DownLoadCommonPromotionImageFromFileManagement("SkyFortress_Common.png");
  ASSERT_TRUE(Settle());
  engine::Log::SetSink(nullptr);

  EXPECT_EQ(a.GetSelfName(), "Renamed") << "the local name stays when the service refuses";
  // The stored 1 plus the 2 added above.
  EXPECT_EQ(a.GetKillNum(), 3) << "the total is kept for the next post";
  EXPECT_FALSE(m.isDownLoadingGlobalKillLeaderBoard) << "the next visit asks again";
  EXPECT_TRUE(m.isNeedDownLoadGlobaKillLeaderboard);
  EXPECT_TRUE(readFailed);
  EXPECT_TRUE(writeFailed);
  EXPECT_EQ(m.playfabDataSavedVersion, savedVersion);
  auto count = [](const char* what) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  // Six calls went out and each reports once through the shared handler. The read and the write
  // also log a line of their own, counted next.
  EXPECT_EQ(count("PlayFab Error CallBack"), 6) << "name, statistic, board, read, write, picture";
  EXPECT_EQ(count("Got error getting Regular Publisher Data:"), 1);
  EXPECT_EQ(count("Error setting Regular User Publisher Data"), 1);
  (void)name;
}

TEST_F(Online, UploadsInQuickSuccessionGoOutOneAtATimeAndTheLastOneWins) {
  LogIn();
  static int conflicts = 0;
  conflicts = 0;
  engine::Log::SetSink([](engine::LogLevel, std::string_view line) {
    if (line.find("VersionConflict") != std::string_view::npos) ++conflicts;
  });
  // Nothing is pumped inside the loop, so the later saves are asked for before the callback of the
  // first has run. Sent side by side, they would all build on the same cloud version and refuse
  // each other.
  for (int coins = 1; coins <= 5; ++coins) {
    a.SetPlayerMoney(coins * 100);
    GamePlayData::SaveCloudData();
  }
  ASSERT_TRUE(Settle());
  engine::Log::SetSink(nullptr);
  EXPECT_EQ(conflicts, 0) << "our own writes never refuse each other";
  OtherDeviceLogsIn();
  auto cloud = Json(CloudRecord());
  EXPECT_EQ(cloud["PlayerMoney"], 500);
  // Compared with the device's version and not a fixed number, since the test does not say how
  // many uploads the five saves become.
  EXPECT_EQ(cloud["SavedDataVersion"], a.GetLocalSavedVersion());
}

}  // namespace
