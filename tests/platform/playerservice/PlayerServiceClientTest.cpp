/*
 * Runs the player service client against a real server on the loopback address, with its own
 * database in a temporary folder. The client's callbacks do not run on their own: they are posted
 * to a queue and wait there until the test thread pumps it, which is how the tests check threading
 * and control when an answer takes effect. Most calls need a login first. Other tests put a closed
 * port or a mute socket in the server's place, or let the client run the service embedded in its
 * own process.
 */
#include "playerservice/PlayerServiceClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "playerd/Config.h"
#include "playerd/EmbeddedService.h"
#include "playerd/Seed.h"
#include "playerd/Server.h"
#include "playerd/Storage.h"

namespace platform::playerservice {
namespace {

namespace fs = std::filesystem;
// The path comes from the source directory fixed at build time, so the tests find the seed from
// whatever directory they are started in.
const std::string kSeed = std::string(VELMAR_SOURCE_DIR) + "/resources/PlayerService/seed";
const char* kKills = "GlobalKillLeaderboard_MaxNum";
const char* kHeadShots = "GlobalHeadShotLeaderboard_MaxNum";

// Stands in for the engine's main-thread queue: workers post, the test thread pumps.
class MainQueue {
 public:
  // The returned function keeps a pointer to this queue, so the queue must outlive every client
  // that was given it.
  std::function<void(std::function<void()>)> Dispatcher() {
    return [this](std::function<void()> fn) {
      std::lock_guard l(_m);
      _q.push_back(std::move(fn));
    };
  }
  // Runs posted callbacks on this thread until `done` holds or the time runs out.
  bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock and before any callback runs, so a condition that
    // already holds returns at once and leaves the queue untouched.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard l(_m);
        // The callbacks are swapped out and run without the lock. A callback may then start a call
        // that posts again; with the lock held, that would deadlock. What is posted meanwhile runs
        // in the next round.
        batch.swap(_q);
      }
      for (auto& fn : batch) fn();
      // Sleeps only after a round that found nothing, so waiting does not keep a core busy and
      // queued work is not delayed.
      if (batch.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::mutex _m;
  std::deque<std::function<void()>> _q;
};

// The process id keeps test runs side by side apart, and the counter separates folders within one
// process. Removing the path first clears what an earlier process with the same id may have left.
fs::path TempDir(const std::string& stem) {
  static int n = 0;
  auto p = fs::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir("ps_client");
    playerd::Config c;
    // Port 0 lets the system choose a free port, so the real address is known only after Start;
    // that is why BaseUrl is read last.
    c.port = 0;
    c.sqlitePath = (dir / "server.sqlite3").string();
    c.accessLog = false;
    c.logLevel = "warn";
    // High limits keep the rate limiter out of these tests, which send many calls in quick
    // succession.
    c.writeBurst = 1000;
    c.writeRatePerSecond = 1000;
    c.loginBurst = 1000;
    c.loginRatePerSecond = 1000;
    auto storage = playerd::OpenSqliteStorage(c.sqlitePath, 2);
    // The tables must exist before the seed is written, and both steps must come before the
    // storage is moved into the server.
    storage->Migrate();
    playerd::SeedFromFolder(*storage, kSeed);
    server = std::make_unique<playerd::Server>(c, std::move(storage));
    server->Start();
    client = MakeClient(server->BaseUrl());
  }
  void TearDown() override {
    // The client goes first, while its server still exists, and the folder last, once the server
    // no longer uses the database in it.
    client.reset();
    server.reset();
    fs::remove_all(dir);
  }
  // Builds and starts a client on the shared queue. A failed start is reported as a test failure,
  // but the client is still returned.
  std::unique_ptr<PlayerServiceClient> MakeClient(const std::string& url, double timeout = 5) {
    ClientConfig cfg;
    cfg.serviceUrl = url;
    cfg.postToMainThread = queue.Dispatcher();
    cfg.timeoutSeconds = timeout;
    cfg.connectTimeoutSeconds = timeout;
    // Loopback addresses say nothing about a country, so the profile and leaderboard checks depend
    // on this reported region.
    cfg.region = "PT";
    auto c = std::make_unique<PlayerServiceClient>(cfg);
    std::string err;
    EXPECT_TRUE(c->Start(&err)) << err;
    return c;
  }
  LoginResult Login(PlayerServiceClient& c, const std::string& id) {
    std::optional<LoginResult> result;
    c.LoginWithCustomId(
        id, true, [&](const LoginResult& r) { result = r; }, [](const Error& e) { FAIL() << e.code; });
    EXPECT_TRUE(queue.PumpUntil([&] { return result.has_value(); }));
    // After a failed login the result is still empty; an empty LoginResult lets the caller go on,
    // with the failure already recorded.
    return result.value_or(LoginResult{});
  }
  // Runs one call to completion; returns the failure when it failed.
  template <typename Send> std::optional<Error> Await(Send send) {
    bool done = false;
    std::optional<Error> failure;
    auto mainThread = std::this_thread::get_id();
    send(
        [&, mainThread] {
          EXPECT_EQ(std::this_thread::get_id(), mainThread);
          done = true;
        },
        [&, mainThread](const Error& e) {
          EXPECT_EQ(std::this_thread::get_id(), mainThread);
          failure = e;
          done = true;
        });
    EXPECT_TRUE(queue.PumpUntil([&] { return done; }));
    return failure;
  }

  fs::path dir;
  MainQueue queue;
  std::unique_ptr<playerd::Server> server;
  std::unique_ptr<PlayerServiceClient> client;
};

// Walks one new player through login, name, profile, statistics, leaderboards, saved data, title
// data and a download. The order matters, since later steps read what earlier ones wrote.
TEST_F(ClientTest, EveryRemoteOperationOfTheGame) {
  auto me = Login(*client, "device-1");
  EXPECT_EQ(me.playerId.size(), 16u);
  EXPECT_TRUE(me.newlyCreated);
  EXPECT_TRUE(client->IsLoggedIn());
  EXPECT_EQ(client->PlayerId(), me.playerId);

  std::string stored;
  // The ok callback is copied into the inner lambda because it is a parameter of the outer one,
  // which has returned by the time the answer is pumped. Results such as stored live in the test
  // body and can be captured by reference.
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->UpdateUserTitleDisplayName(
        "Player4242",
        [&, ok](const std::string& n) {
          stored = n;
          ok();
        },
        fail);
  }));
  EXPECT_EQ(stored, "Player4242");

  PlayerProfile profile;
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->GetPlayerProfile(
        me.playerId,
        [&, ok](const PlayerProfile& p) {
          profile = p;
          ok();
        },
        fail);
  }));
  EXPECT_EQ(profile.playerId, me.playerId);
  EXPECT_EQ(profile.displayName.value_or(""), "Player4242");
  ASSERT_EQ(profile.locations.size(), 1u);
  EXPECT_EQ(profile.locations[0].countryCode, "PT");  // loopback: the region the client reported

  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->UpdatePlayerStatistics({{kKills, 25}, {kHeadShots, 4}}, ok, fail);
  }));

  std::vector<LeaderboardEntry> around;
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->GetLeaderboardAroundPlayer(
        kKills, me.playerId, 1,
        [&, ok](const auto& rows) {
          around = rows;
          ok();
        },
        fail);
  }));
  ASSERT_EQ(around.size(), 1u);
  // Positions count from 0, and this player has the only score on the board.
  EXPECT_EQ(around[0].position, 0);
  EXPECT_EQ(around[0].value, 25);

  std::vector<LeaderboardEntry> top;
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->GetLeaderboard(
        kKills, 0, 100,
        [&, ok](const auto& rows) {
          top = rows;
          ok();
        },
        fail);
  }));
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].playerId, me.playerId);
  EXPECT_EQ(top[0].displayName.value_or(""), "Player4242");
  EXPECT_EQ(top[0].locations.at(0).countryCode, "PT");
  EXPECT_FALSE(top[0].avatarUrl.has_value());

  std::map<std::string, UserDataRecord> data;
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->GetUserData(
        me.playerId,
        [&, ok](const auto& d) {
          data = d;
          ok();
        },
        fail);
  }));
  EXPECT_TRUE(data.empty());

  int64_t version = 0;
  // The odd spacing is deliberate input: the value must come back character for character, so a
  // service that parsed and rewrote the JSON would fail the comparison below.
  const std::string record = R"({"SavedDataVersion":1, "Weapon":"1000"})";
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->UpdateUserData(
        "VelmarPlayerData", record, DataPermission::Public, {},
        [&, ok](int64_t v) {
          version = v;
          ok();
        },
        fail);
  }));
  // The first write of a key gives version 1; the conditional writes in the next test build on
  // that numbering.
  EXPECT_EQ(version, 1);
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->GetUserData(
        me.playerId,
        [&, ok](const auto& d) {
          data = d;
          ok();
        },
        fail);
  }));
  EXPECT_EQ(data.at("VelmarPlayerData").value, record);
  EXPECT_EQ(data.at("VelmarPlayerData").version, 1);

  std::map<std::string, std::string> title;
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->GetTitleData(
        {"UnityAdsPercentage_Interstitial", "UnityAdsPercentage_RewardVideo", "UnityAdsFirstCountryCode",
         "CommonPromotionMessages", "HighlyPromotionMessages", "FacebookNativeAds"},
        [&, ok](const auto& t) {
          title = t;
          ok();
        },
        fail);
  }));
  // An ASSERT, because the lookups below throw when a key is missing.
  ASSERT_EQ(title.size(), 6u);
  // A title data value is plain text to the service; this one holds JSON that has to be parsed a
  // second time.
  auto highly = nlohmann::json::parse(title.at("HighlyPromotionMessages"));
  std::string picture = highly["AdContent"][0]["GameTextureName"];

  std::string url, bytes;
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->GetContentDownloadUrl(
        picture, "GET",
        [&, ok](const std::string& u) {
          url = u;
          ok();
        },
        fail);
  }));
  // Searching backwards from position 0 can match only at the start, so this checks that the link
  // begins with the server's own address.
  EXPECT_EQ(url.rfind(server->BaseUrl(), 0), 0u);
  EXPECT_FALSE(Await([&](auto ok, auto fail) {
    client->Download(
        url,
        [&, ok](const std::string& b) {
          bytes = b;
          ok();
        },
        fail);
  }));
  // A PNG file starts with a byte that is not text, followed by the letters PNG, hence the offset
  // of 1.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST_F(ClientTest, FailuresCarryTheServiceCodeAndMessage) {
  Login(*client, "device-1");
  auto e = Await([&](auto ok, auto fail) { client->UpdatePlayerStatistics({{"NoSuchBoard", 1}}, ok, fail); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->httpStatus, 404);
  EXPECT_EQ(e->code, "StatisticNotFound");
  EXPECT_FALSE(e->message.empty());

  // Writes the same key under a given condition and returns the failure, if there was one.
  auto write = [&](DataWriteCondition cond) {
    return Await([&](auto ok, auto fail) {
      client->UpdateUserData(
          "VelmarPlayerData", "v", DataPermission::Public, cond, [ok](int64_t) { ok(); }, fail);
    });
  };
  // The key does not exist yet, so a write that demands this succeeds and creates version 1.
  // Repeating it must conflict.
  EXPECT_FALSE(write({std::nullopt, true}));
  auto conflict = write({std::nullopt, true});
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->code, "VersionConflict");
  // Version 1 is current, so this write passes and raises it. The same condition is then out of
  // date and gets status 409.
  EXPECT_FALSE(write({1, false}));
  auto stale = write({1, false});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->httpStatus, 409);

  auto name = Await([&](auto ok, auto fail) {
    // A line break inside the name makes it invalid.
    client->UpdateUserTitleDisplayName(
        "a\nb", [ok](const std::string&) { ok(); }, fail);
  });
  ASSERT_TRUE(name);
  EXPECT_EQ(name->code, "InvalidDisplayName");
}

TEST_F(ClientTest, CallsBeforeLoginAndAfterForgettingFailWithoutSending) {
  auto e = Await([&](auto ok, auto fail) { client->UpdatePlayerStatistics({{kKills, 1}}, ok, fail); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, "NotLoggedIn");
  Login(*client, "device-1");
  EXPECT_FALSE(Await([&](auto ok, auto fail) { client->UpdatePlayerStatistics({{kKills, 1}}, ok, fail); }));
  // Drops the login on the client only. The account stays on the server, which the last login of
  // this test shows.
  client->ForgetAllCredentials();
  EXPECT_FALSE(client->IsLoggedIn());
  EXPECT_EQ(client->PlayerId(), "");
  e = Await([&](auto ok, auto fail) { client->UpdatePlayerStatistics({{kKills, 2}}, ok, fail); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, "NotLoggedIn");
  // The same device id reaches the same account again.
  auto again = Login(*client, "device-1");
  EXPECT_FALSE(again.newlyCreated);
}

// Sends 40 calls without waiting in between, ten of each kind, and expects one answer for each of
// them on the pumping thread.
TEST_F(ClientTest, RequestsSentTogetherAllAnswerOnTheMainThread) {
  auto me = Login(*client, "device-1");
  const int kCalls = 40;
  std::atomic<int> answered{0};
  auto mainThread = std::this_thread::get_id();
  // Needs no lock, because callbacks run only while this thread pumps the queue.
  std::vector<int> order;
  for (int i = 0; i < kCalls; ++i) {
    // The loop index is copied, since the callback runs after the loop has moved on.
    auto done = [&, i, mainThread] {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      order.push_back(i);
      ++answered;
    };
    auto fail = [&](const Error& e) {
      ADD_FAILURE() << e.code << " " << e.message;
      // Failures count as answers too, so one failed call does not hold up the wait until it times
      // out. The size check on order then shows that it was missing.
      ++answered;
    };
    switch (i % 4) {
      case 0:
        client->GetLeaderboardAroundPlayer(
            kKills, me.playerId, 1, [done](const auto&) { done(); }, fail);
        break;
      case 1:
        client->GetPlayerProfile(
            me.playerId, [done](const auto&) { done(); }, fail);
        break;
      case 2:
        client->GetUserData(
            me.playerId, [done](const auto&) { done(); }, fail);
        break;
      default:
        client->GetTitleData(
            {"UnityAdsFirstCountryCode"}, [done](const auto&) { done(); }, fail);
        break;
    }
  }
  // The order of the answers is left open; only their number is checked.
  EXPECT_TRUE(queue.PumpUntil([&] { return answered == kCalls; }));
  EXPECT_EQ(order.size(), static_cast<size_t>(kCalls));
}

TEST_F(ClientTest, ARefusedConnectionIsAFailureNotAHang) {
  // A port nobody listens on: bind, read the number, close.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // Once the socket is closed nothing listens on that port, so the connection is refused at once
  // and does not run into the timeout.
  close(s);
  auto dead = MakeClient("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 2);
  std::optional<Error> e;
  dead->LoginWithCustomId(
      "device-1", true, [](const LoginResult&) { ADD_FAILURE() << "login cannot succeed"; },
      [&](const Error& err) { e = err; });
  // Waits longer than the client's own 2 seconds, so the client's verdict arrives before the test
  // gives up.
  EXPECT_TRUE(queue.PumpUntil([&] { return e.has_value(); }, 5));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, "ConnectionFailed");
}

TEST_F(ClientTest, ASilentServerTimesOut) {
  // Listens (the kernel completes the handshake) but never answers.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // There is no accept call, so the connection opens and the request can be sent, but no answer
  // ever comes. This exercises the wait for an answer and not the connecting.
  listen(s, 8);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  auto silent = MakeClient("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 0.5);
  std::optional<Error> e;
  auto start = std::chrono::steady_clock::now();
  silent->LoginWithCustomId(
      "device-1", true, [](const LoginResult&) {}, [&](const Error& err) { e = err; });
  // Checked before pumping, while the call is surely unanswered. The counter is static and so
  // shared by all clients, hence at least 1.
  EXPECT_GE(PlayerServiceClient::CallsInFlight(), 1u) << "sent and not answered: wait-online waits for it";
  EXPECT_TRUE(queue.PumpUntil([&] { return e.has_value(); }, 5));
  EXPECT_EQ(PlayerServiceClient::CallsInFlight(), 0u) << "a timed-out call no longer counts";
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, "Timeout");
  // The timeout is 0.5 seconds; the wide margin allows for a slow machine and still catches a
  // client that ignores its setting.
  EXPECT_LT(waited, 3.0);
  // The client is gone before the socket closes, so it never sees the connection end.
  silent.reset();
  close(s);
}

TEST_F(ClientTest, ALoginAnswerAfterForgettingIsNotKept) {
  std::optional<LoginResult> r;
  client->LoginWithCustomId(
      "device-1", true, [&](const LoginResult& x) { r = x; }, [](const Error&) {});
  // The login may already have been answered by now, but its callback can only be waiting in the
  // queue. Forgetting therefore always comes before delivery.
  client->ForgetAllCredentials();
  // The caller still gets its result, yet the client must not take the late credentials and count
  // as logged in again.
  EXPECT_TRUE(queue.PumpUntil([&] { return r.has_value(); }));
  EXPECT_FALSE(client->IsLoggedIn());
}

TEST(EmbeddedClient, RunsASeededServerInTheDataFolder) {
  auto data = TempDir("ps_embedded");
  MainQueue queue;
  ClientConfig cfg;
  cfg.dataFolder = (data / "PlayerService").string();
  cfg.seedFolder = kSeed;
  cfg.postToMainThread = queue.Dispatcher();
  {
    // The configuration is copied from here again once the embedded service is set, so this failed
    // client does not affect the runs below.
    PlayerServiceClient none(cfg);  // no address and no embedded service: a reason, not a crash
    std::string err;
    EXPECT_FALSE(none.Start(&err));
    EXPECT_NE(err.find("embedded"), std::string::npos) << err;
  }
  cfg.embedded = playerd::MakeEmbeddedService();
  std::string firstId;
  // Each pass makes a new client that is destroyed at the end of the pass. The second therefore
  // starts over on the database the first one left behind, and has to find the same account in it.
  for (int run = 0; run < 2; ++run) {
    PlayerServiceClient c(cfg);
    std::string err;
    ASSERT_TRUE(c.Start(&err)) << err;
    EXPECT_TRUE(c.IsEmbedded());
    EXPECT_EQ(c.ServiceUrl().rfind("http://127.0.0.1:", 0), 0u);
    std::optional<LoginResult> login;
    c.LoginWithCustomId(
        "this-device", true, [&](const LoginResult& r) { login = r; }, [](const Error& e) { ADD_FAILURE() << e.code; });
    ASSERT_TRUE(queue.PumpUntil([&] { return login.has_value(); }));
    if (run == 0)
      firstId = login->playerId;
    else
      EXPECT_EQ(login->playerId, firstId);  // same file, same account
    bool posted = false;
    // Both calls are sent before either is awaited, and the wait below ends only when both have
    // answered. The score is 10 in the first run and 11 in the second.
    c.UpdatePlayerStatistics(
        {{kKills, 10 + run}}, [&] { posted = true; }, [](const Error& e) { ADD_FAILURE() << e.code; });
    std::map<std::string, std::string> title;
    c.GetTitleData(
        {"HighlyPromotionMessages", "CommonPromotionMessages"}, [&](const auto& t) { title = t; },
        [](const Error& e) { ADD_FAILURE() << e.code; });
    ASSERT_TRUE(queue.PumpUntil([&] { return posted && title.size() == 2; }));
  }
  EXPECT_TRUE(fs::exists(data / "PlayerService" / "playerservice.sqlite3"));
  // Both clients are out of scope by now, so nothing uses the database any more when its folder is
  // removed.
  fs::remove_all(data);
}

// An address alone is not enough: without a way to post callbacks to the main thread, Start
// refuses and gives a reason.
TEST(EmbeddedClient, NeedsAMainThreadDispatcher) {
  ClientConfig cfg;
  cfg.serviceUrl = "http://127.0.0.1:1";
  PlayerServiceClient c(cfg);
  std::string err;
  EXPECT_FALSE(c.Start(&err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace platform::playerservice
