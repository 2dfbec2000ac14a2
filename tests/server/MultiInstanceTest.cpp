// Several velmar-playerd instances on one PostgreSQL database and one Redis board index, as
// behind a load balancer: what one acknowledges, the other answers at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "BoardIndex.h"
#include "RedisClient.h"
#include "TestServer.h"

namespace playerd::test {
namespace {

const char* kAdminKey = "test-admin-key-0123456789";

class MultiInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PostgresDsn().empty() || RedisPort() == 0)
      GTEST_SKIP() << "needs VELMAR_TEST_PG_DSN and VELMAR_TEST_REDIS_PORT (run ctest through tools/with-postgres "
                      "tools/with-redis)";
    db = std::make_unique<TestDatabase>("postgres");
    prefix = UniqueName("multi") + ":";
    config = TestConfig(kAdminKey);
    config.logLevel = "error";  // the Redis-down case logs on purpose
    db->Fill(config);
    UseRedisIndex(config, prefix);
  }
  void TearDown() override {
    for (auto& s : servers) s.reset();
    db.reset();
  }
  Api StartOne() {
    servers.push_back(std::make_unique<Server>(config));
    servers.back()->Start();
    return Api(servers.back()->Port());
  }
  RedisClient Redis() { return RedisClient(RedisSettings{"127.0.0.1", RedisPort(), "", 1, 1000}); }
  void DropIndex() {
    auto redis = Redis();
    auto keys = redis.Command({"KEYS", prefix + "*"});
    for (auto& k : keys.elements) redis.Command({"DEL", k.str});
  }
  static Reply PostStat(Api& a, const std::string& ticket, const std::string& name, int64_t value) {
    return a.Post("/v1/players/me/statistics", {{"statistics", {{{"name", name}, {"value", value}}}}}, ticket);
  }
  static std::vector<std::string> TopIds(Api& a, const std::string& ticket, const std::string& board) {
    std::vector<std::string> ids;
    auto r = a.Get("/v1/leaderboards/" + board + "?count=100", ticket);
    EXPECT_EQ(r.status, 200) << r.raw;
    for (auto& e : r.body["entries"]) ids.push_back(e["playerId"]);
    return ids;
  }

  Config config;
  std::string prefix;
  std::unique_ptr<TestDatabase> db;
  std::vector<std::unique_ptr<Server>> servers;
};

TEST_F(MultiInstanceTest, WhatOneAcknowledgesTheOtherServesAtOnce) {
  Api a = StartOne(), b = StartOne();
  ASSERT_EQ(a.Admin("/v1/admin/statistics/Kills", {{"aggregation", "last"}}, kAdminKey).status, 200);
  ASSERT_EQ(a.Admin("/v1/admin/statistics/Total", {{"aggregation", "sum"}}, kAdminKey).status, 200);
  auto p1 = a.LoginAs("dev-1"), p2 = b.LoginAs("dev-2"), p3 = a.LoginAs("dev-3");
  ASSERT_EQ(PostStat(a, p1.ticket, "Kills", 50).status, 200);  // a board defined on A takes posts on B
  ASSERT_EQ(PostStat(b, p2.ticket, "Kills", 70).status, 200);
  // Both instances have a cached page now; each post must still show on the other.
  EXPECT_EQ(TopIds(a, p1.ticket, "Kills"), (std::vector<std::string>{p2.playerId, p1.playerId}));
  EXPECT_EQ(TopIds(b, p1.ticket, "Kills"), (std::vector<std::string>{p2.playerId, p1.playerId}));
  ASSERT_EQ(PostStat(b, p3.ticket, "Kills", 50).status, 200);  // a tie: p1 reached 50 first
  ASSERT_EQ(PostStat(a, p1.ticket, "Kills", 90).status, 200);
  EXPECT_EQ(TopIds(b, p2.ticket, "Kills"), (std::vector<std::string>{p1.playerId, p2.playerId, p3.playerId}));
  ASSERT_EQ(PostStat(a, p1.ticket, "Kills", 50).status, 200);  // 50 again, now after p3
  EXPECT_EQ(TopIds(b, p2.ticket, "Kills"), (std::vector<std::string>{p2.playerId, p3.playerId, p1.playerId}));
  auto around = b.Get("/v1/leaderboards/Kills/around/" + p1.playerId + "?count=1", p2.ticket);
  ASSERT_EQ(around.body["entries"].size(), 1u);
  EXPECT_EQ(around.body["entries"][0]["position"], 2);
  EXPECT_EQ(around.body["entries"][0]["value"], 50);

  // A name changed on B shows on A's cached page.
  ASSERT_EQ(b.Put("/v1/players/me/display-name", {{"displayName", "Renamed"}}, p2.ticket).status, 200);
  EXPECT_EQ(a.Get("/v1/leaderboards/Kills?count=100", p1.ticket).body["entries"][0]["displayName"], "Renamed");

  // Sums add up whichever instance takes each post.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PostStat(i % 2 ? a : b, p1.ticket, "Total", 5).status, 200);
  EXPECT_EQ(a.Get("/v1/leaderboards/Total/around/me", p1.ticket).body["entries"][0]["value"], 20);

  // A ticket logged out on A is refused by B.
  ASSERT_EQ(b.Get("/v1/players/me/profile", p3.ticket).status, 200);
  ASSERT_EQ(a.Post("/v1/logout", json::object(), p3.ticket).status, 200);
  EXPECT_EQ(b.Get("/v1/players/me/profile", p3.ticket).Code(), "InvalidSession");
}

TEST_F(MultiInstanceTest, OnePlayersConcurrentPostsOnBothInstancesAllCount) {
  Api a = StartOne(), b = StartOne();
  ASSERT_EQ(a.Admin("/v1/admin/statistics/Total", {{"aggregation", "sum"}}, kAdminKey).status, 200);
  ASSERT_EQ(a.Admin("/v1/admin/statistics/Best", {{"aggregation", "max"}}, kAdminKey).status, 200);
  auto me = a.LoginAs("dev-1");
  const int kPerThread = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      Api local(servers[t % 2]->Port());
      for (int i = 0; i < kPerThread; ++i) {
        auto r = local.Post(
            "/v1/players/me/statistics",
            {{"statistics", {{{"name", "Total"}, {"value", 1}}, {{"name", "Best"}, {"value", t * 100 + i}}}}},
            me.ticket);
        if (r.status != 200) ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  for (Api* api : {&a, &b}) {
    EXPECT_EQ(api->Get("/v1/leaderboards/Total/around/me", me.ticket).body["entries"][0]["value"], 4 * kPerThread);
    EXPECT_EQ(api->Get("/v1/leaderboards/Best/around/me", me.ticket).body["entries"][0]["value"], 300 + kPerThread - 1);
  }
  // Storage agrees with the index: a rebuild from it gives the same values.
  DropIndex();
  servers.clear();
  Api c = StartOne();
  EXPECT_EQ(c.Get("/v1/leaderboards/Total/around/me", me.ticket).body["entries"][0]["value"], 4 * kPerThread);
}

// A value stored but not yet in Redis (its index write waits for a retry on an instance cut off
// from Redis) still counts: a sum takes its current value from storage.
TEST_F(MultiInstanceTest, SumsBuildOnStorageEvenWhenTheIndexLags) {
  Api a = StartOne();
  ASSERT_EQ(a.Admin("/v1/admin/statistics/Total", {{"aggregation", "sum"}}, kAdminKey).status, 200);
  auto me = a.LoginAs("dev-1");
  ASSERT_EQ(PostStat(a, me.ticket, "Total", 5).status, 200);
  auto player = servers[0]->GetStorage().PlayerByPublicId(me.playerId);
  ASSERT_TRUE(player);
  int64_t later = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  servers[0]->GetStorage().WriteStatisticValues({{"Total", player->id, 12, later}}, 0);  // storage only
  auto r = PostStat(a, me.ticket, "Total", 3);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["statistics"][0]["value"], 15);
  EXPECT_EQ(a.Get("/v1/leaderboards/Total/around/me", me.ticket).body["entries"][0]["value"], 15);
}

TEST_F(MultiInstanceTest, InstancesStartingTogetherRebuildTheIndexOnce) {
  {
    auto s = db->Open();
    s->Migrate();
    s->PutStatistic({"Kills", "last"}, 0);
    std::vector<StatisticValue> values;
    for (int p = 1; p <= 3000; ++p) {
      bool created = false;
      char id[17];
      std::snprintf(id, sizeof id, "%016X", p);
      auto row = s->FindOrCreatePlayer("hash-" + std::to_string(p), true, id, 0, created);
      values.push_back({"Kills", row->id, (p * 37) % 1000, p});
    }
    s->WriteStatisticValues(values, 0);
  }
  for (int i = 0; i < 3; ++i) servers.push_back(std::make_unique<Server>(config));
  std::vector<std::thread> starts;
  for (auto& s : servers) starts.emplace_back([&s] { s->Start(); });
  for (auto& t : starts) t.join();
  auto redis = Redis();
  EXPECT_EQ(redis.Command({"GET", prefix + "rebuilds"}).str, "1");
  EXPECT_EQ(redis.Command({"ZCARD", prefix + "b:Kills:z"}).integer, 3000);
  // The admin listing counts the same players on every instance.
  for (auto& s : servers) {
    httplib::Client c("127.0.0.1", s->Port());
    auto r = c.Get("/v1/admin/statistics", {{"X-Admin-Key", kAdminKey}});
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["statistics"][0]["players"], 3000);
  }
}

TEST_F(MultiInstanceTest, AnEmptiedIndexIsRebuiltAndNeverServedHalfBuilt) {
  Api a = StartOne();
  ASSERT_EQ(a.Admin("/v1/admin/statistics/Kills", {{"aggregation", "last"}}, kAdminKey).status, 200);
  std::vector<Api::Login> players;
  for (int i = 0; i < 5; ++i) {
    players.push_back(a.LoginAs("dev-" + std::to_string(i)));
    ASSERT_EQ(PostStat(a, players.back().ticket, "Kills", 10 * i).status, 200);
  }
  auto before = TopIds(a, players[0].ticket, "Kills");
  ASSERT_EQ(before.size(), 5u);
  DropIndex();  // as a Redis restarted without its data
  bool rebuilt = false;
  for (int tries = 0; tries < 200 && !rebuilt; ++tries) {
    auto r = a.Get("/v1/leaderboards/Kills?count=100", players[0].ticket);
    if (r.status == 503) {
      EXPECT_EQ(r.Code(), "BoardIndexRebuilding");
      EXPECT_TRUE(r.headers.count("Retry-After"));
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      continue;
    }
    ASSERT_EQ(r.status, 200) << r.raw;
    std::vector<std::string> ids;
    for (auto& e : r.body["entries"]) ids.push_back(e["playerId"]);
    EXPECT_EQ(ids, before);  // the first answer after the rebuild is the whole board
    rebuilt = true;
  }
  EXPECT_TRUE(rebuilt);
}

TEST_F(MultiInstanceTest, BoardCallsAnswer503WhileRedisIsDown) {
  config.redisPort = 1;  // nothing listens there
  config.redisTimeoutMs = 200;
  Api a = StartOne();
  auto me = a.LoginAs("dev-1");
  EXPECT_EQ(a.Get("/v1/players/me/profile", me.ticket).status, 200);  // the rest of the service works
  for (auto path : {"/v1/leaderboards/Kills", "/v1/leaderboards/Kills/around/me"}) {
    auto r = a.Get(path, me.ticket);
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_EQ(r.Code(), "BoardIndexUnavailable") << path;
  }
  auto post = PostStat(a, me.ticket, "Kills", 5);
  EXPECT_EQ(post.status, 503);
  EXPECT_EQ(a.Put("/v1/players/me/display-name", {{"displayName", "Nobody"}}, me.ticket).status, 503);
}

// The two indexes side by side under the same random posts: many ties in value and in stamp,
// negative values, players moving up and down; every page and around-query must match.
TEST_F(MultiInstanceTest, RedisIndexAnswersExactlyAsTheInMemoryOne) {
  auto storage = db->Open();
  storage->Migrate();
  storage->PutStatistic({"Kills", "last"}, 0);
  auto memory = MakeMemoryBoardIndex();
  auto redis = MakeRedisBoardIndex(config);
  memory->Load(*storage);
  redis->Load(*storage);
  std::mt19937 rng(7);
  int64_t stamp = 1000;
  std::map<int64_t, int64_t> lastStamp;
  auto post = [&](int64_t player, int64_t value, int64_t at) {
    for (BoardIndex* index : {memory.get(), redis.get()}) {
      auto p = index->BeginPost(player, {"Kills"});
      ASSERT_TRUE(p->Boards()[0].has_value());
      p->Commit({StatisticValue{"Kills", player, value, at}});
    }
  };
  auto same = [](const BoardPage& a, const BoardPage& b, const std::string& what) {
    ASSERT_EQ(a.rows.size(), b.rows.size()) << what;
    for (size_t i = 0; i < a.rows.size(); ++i) {
      EXPECT_EQ(a.rows[i].position, b.rows[i].position) << what << " row " << i;
      EXPECT_EQ(a.rows[i].playerId, b.rows[i].playerId) << what << " row " << i;
      EXPECT_EQ(a.rows[i].value, b.rows[i].value) << what << " row " << i;
    }
  };
  for (int round = 0; round < 400; ++round) {
    int64_t player = std::uniform_int_distribution<int64_t>(1, 60)(rng);
    int64_t value = std::uniform_int_distribution<int64_t>(-3, 3)(rng) * 1000003;
    // A quarter share the stamp of the post before (another instance's clock); a player's own
    // stamps always grow, as the server makes them.
    if (rng() % 4 != 0 || lastStamp[player] >= stamp) ++stamp;
    lastStamp[player] = stamp;
    post(player, value, stamp);
    if (round % 20 != 19) continue;
    same(memory->Top("Kills", 0, 100, nullptr), redis->Top("Kills", 0, 100, nullptr), "top 100");
    int64_t start = std::uniform_int_distribution<int64_t>(0, 70)(rng),
            count = std::uniform_int_distribution<int64_t>(1, 20)(rng);
    same(memory->Top("Kills", start, count, nullptr), redis->Top("Kills", start, count, nullptr), "page");
    for (int64_t p : {int64_t{1}, player, int64_t{61}})  // 61 never posts
      for (int64_t n : {int64_t{1}, int64_t{4}, int64_t{25}, int64_t{100}})
        same(memory->Around("Kills", p, n), redis->Around("Kills", p, n),
             "around " + std::to_string(p) + "/" + std::to_string(n));
  }
  EXPECT_EQ(memory->Size("Kills"), redis->Size("Kills"));
  EXPECT_FALSE(redis->Top("Nope", 0, 10, nullptr).found);
}

// A post stored while Redis was gone reaches the index once Redis is back, before the instance
// answers anything from it. A private redis-server, so the shared one stays up for other tests.
TEST_F(MultiInstanceTest, AnIndexWriteThatFailedIsRetriedWhenRedisIsBack) {
  int port = 0;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    ::close(fd);
  }
  std::string dir = (std::filesystem::temp_directory_path() / UniqueName("playerd_redis")).string();
  std::string start = "mkdir -p " + dir + " && redis-server --bind 127.0.0.1 --port " + std::to_string(port) +
                      " --save '' --appendonly no --daemonize yes --dir " + dir + " --pidfile " + dir +
                      "/redis.pid >/dev/null";
  auto redisUp = [&] {
    for (int i = 0; i < 100; ++i) {
      try {
        RedisClient(RedisSettings{"127.0.0.1", port, "", 1, 200}).Command({"PING"});
        return true;
      } catch (const RedisError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return false;
  };
  auto redisDown = [&] {
    try {
      RedisClient(RedisSettings{"127.0.0.1", port, "", 1, 200}).Command({"SHUTDOWN", "NOSAVE"});
    } catch (const RedisError&) {
      // SHUTDOWN answers by closing the connection.
    }
  };
  ASSERT_EQ(std::system(start.c_str()), 0);
  ASSERT_TRUE(redisUp());
  config.redisPort = port;
  config.redisTimeoutMs = 200;
  auto storage = db->Open();
  storage->Migrate();
  storage->PutStatistic({"Kills", "last"}, 0);
  auto index = MakeRedisBoardIndex(config);
  index->Load(*storage);
  auto post = index->BeginPost(7, {"Kills"});
  redisDown();
  post->Commit({StatisticValue{"Kills", 7, 42, 1000}});  // not stored here, so only the retry can show it
  EXPECT_THROW(index->Top("Kills", 0, 10, nullptr), BoardIndexUnavailable);
  ASSERT_EQ(std::system(start.c_str()), 0);
  ASSERT_TRUE(redisUp());
  BoardPage page;
  for (int i = 0; i < 200 && !page.found; ++i) {
    try {
      page = index->Top("Kills", 0, 10, nullptr);
    } catch (const BoardIndexUnavailable&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_TRUE(page.found);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].playerId, 7);
  EXPECT_EQ(page.rows[0].value, 42);
  redisDown();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace playerd::test
