// velmar_playerd_multi_bench: the mixed load (40 % statistic posts, 30 % top-100, 15 % around-player,
// 10 % data writes, 5 % profiles) from 32 keep-alive loopback clients over a 100,000-player board
// on PostgreSQL, against (a) one instance with the in-memory board index, (b) one instance with the
// shared Redis index and (c) two instances sharing PostgreSQL and Redis, the clients split
// between them. Needs VELMAR_TEST_PG_DSN and VELMAR_TEST_REDIS_PORT:
//   tools/with-postgres tools/with-redis build/bench/server/velmar_playerd_multi_bench
// All instances run in this one process on this one machine, so (c) shows what sharing costs and
// that it scales across processes' locks, not what a second machine adds.
#include <httplib.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchCommon.h"
#include "playerd/Config.h"
#include "playerd/Server.h"
#include "playerd/Storage.h"

namespace {

using bench::Percentile;
using bench::PgExec;
using bench::PublicId;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
const char* kBoard = "GlobalKillLeaderboard_MaxNum";
const char* kAdminKey = "bench-admin-key-0123456789";

// An empty pgDsn and a redisPort of 0 stand for "not given". main returns 2 on either one, because
// all three set-ups need PostgreSQL and two of them need Redis.
struct Options {
  int clients = 32;
  int64_t players = 100000;
  double seconds = 5;
  std::string pgDsn;
  int redisPort = 0;
};

// kKinds is the number of kinds, not a kind: it sizes counts and perKind, and KindOf never returns
// it. kKindNames is indexed by these values, so a new kind goes before kKinds and at the same
// place in the names.
enum Kind { Post, Top, Around, Data, Profile, kKinds };
const char* kKindNames[] = {"posts", "top-100", "around", "data writes", "profiles"};

// 37 shares no factor with 100, so over 100 consecutive i each r from 0 to 99 turns up once and
// the shares are exactly 40, 30, 15, 10 and 5. t * 11 shifts the clients against each other:
// client 0 starts with r = 0, 37, 74, 11 (post, post, around, post), client 1 with 11, 48 (post,
// top).
Kind KindOf(int64_t i, int t) {
  int r = static_cast<int>((i * 37 + t * 11) % 100);
  return r < 40 ? Post : r < 70 ? Top : r < 85 ? Around : r < 95 ? Data : Profile;
}

// total takes in failed requests too, while perKind counts only those answered with 200, so with
// errors the kinds add up to less than total.
struct Figures {
  double total = 0, p50 = 0, p99 = 0;
  double perKind[kKinds] = {};
  int64_t errors = 0;
};

// Client t talks to ports[t % ports.size()] with tickets[t * perClient ...].
Figures Mixed(const std::vector<int>& ports, const std::vector<std::string>& tickets, const Options& o) {
  const int perClient = static_cast<int>(tickets.size()) / o.clients;
  std::vector<std::vector<double>> lat(static_cast<size_t>(o.clients));
  std::atomic<int64_t> counts[kKinds] = {}, errors{0};
  std::atomic<bool> go{false};
  // Only a placeholder; the real end is set just before go. The threads hold stopAt by reference
  // and read it after they have seen go, so the atomic store to go is what hands it over. Setting
  // go first would be a data race.
  auto stopAt = Clock::now() + std::chrono::hours(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < o.clients; ++t)
    threads.emplace_back([&, t] {
      // With two ports the even clients talk to the first instance and the odd ones to the second,
      // so 32 clients split 16 to 16.
      httplib::Client c("127.0.0.1", ports[static_cast<size_t>(t) % ports.size()]);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      c.set_read_timeout(10);
      while (!go) std::this_thread::yield();
      for (int64_t i = 0; Clock::now() < stopAt; ++i) {
        // Each client cycles through its own block of tickets, so no two clients post for the same
        // account. With 512 tickets and 32 clients perClient is 16, and client 2 at i = 17 takes
        // ticket 2 * 16 + 1 = 33.
        const std::string& ticket = tickets[static_cast<size_t>(t * perClient + i % perClient)];
        httplib::Headers h{{"Authorization", "Bearer " + ticket}};
        Kind k = KindOf(i, t);
        auto start = Clock::now();
        httplib::Result r{nullptr, httplib::Error::Unknown};
        switch (k) {
          case Post:
            r = c.Post("/v1/players/me/statistics", h,
                       json({{"statistics", {{{"name", kBoard}, {"value", (i * 7 + t * 131) % 1000003}}}}}).dump(),
                       "application/json");
            break;
          case Top: r = c.Get((std::string("/v1/leaderboards/") + kBoard + "?count=100").c_str(), h); break;
          case Around: {
            // g stays within 1..players, the range of the bulk-filled public ids. With 100,000
            // players, client 0 asks for 1 at i = 0 and for 1 + 104729 % 100000 = 4730 at i = 1.
            int64_t g = 1 + ((i * 104729 + t * 7919) % o.players);
            r = c.Get((std::string("/v1/leaderboards/") + kBoard + "/around/" + PublicId(g) + "?count=10").c_str(), h);
            break;
          }
          case Data:
            r = c.Put(("/v1/players/me/data/k" + std::to_string(i % 8)).c_str(), h,
                      json({{"value", "x" + std::to_string(i)}}).dump(), "application/json");
            break;
          default: r = c.Get(("/v1/players/" + PublicId(1 + (i * 31 + t) % o.players) + "/profile").c_str(), h); break;
        }
        lat[static_cast<size_t>(t)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // r is false when no HTTP answer came at all, and then only r.error() may be read.
        // errors++ yields the old value, so the first three failures of all clients together are
        // printed and later ones just counted.
        if (r && r->status == 200)
          ++counts[k];
        else if (errors++ < 3)
          std::fprintf(stderr, "%s failed: %s\n", kKindNames[k],
                       r ? r->body.c_str() : httplib::to_string(r.error()).c_str());
      }
    });
  auto begin = Clock::now();
  stopAt = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  go = true;
  for (auto& th : threads) th.join();
  // Taken after the joins, so it includes the requests still running at stopAt. These are in the
  // latency lists too, and dividing by the nominal seconds would overstate the rate.
  double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  std::vector<double> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  Figures f;
  f.total = static_cast<double>(all.size()) / elapsed;
  for (int k = 0; k < kKinds; ++k) f.perKind[k] = static_cast<double>(counts[k]) / elapsed;
  f.p50 = Percentile(all, 0.5);
  f.p99 = Percentile(all, 0.99);
  f.errors = errors;
  return f;
}

void Print(const char* what, const Figures& f) {
  std::printf("  %-36s %8.0f req/s  p50 %6.2f ms  p99 %6.2f ms  errors %lld\n", what, f.total, f.p50, f.p99,
              static_cast<long long>(f.errors));
  std::printf("  %-36s", "");
  for (int k = 0; k < kKinds; ++k)
    std::printf(" %s %.0f/s%s", kKindNames[k], f.perKind[k], k + 1 < kKinds ? "," : "\n");
  std::fflush(stdout);
}

// Port 0 lets the system pick a free port, so several instances fit into one process; the caller
// reads the number with Port() after Start(). The prefix and port for Redis matter only when redis
// is true.
playerd::Config InstanceConfig(const std::string& dsn, bool redis, const std::string& prefix, int redisPort) {
  playerd::Config c;
  c.port = 0;
  c.storage = "postgres";
  c.postgresDsn = dsn;
  c.adminKey = kAdminKey;
  c.accessLog = false;
  c.logLevel = "warn";
  c.threads = 96;
  c.dbConnections = 32;
  c.writeRatePerSecond = 0;
  c.loginRatePerSecond = 0;
  if (redis) {
    c.boardIndex = "redis";
    c.redisPort = redisPort;
    c.redisKeyPrefix = prefix;
    c.redisConnections = 32;
  }
  return c;
}

std::vector<std::string> Logins(int port, int n) {
  httplib::Client c("127.0.0.1", port);
  std::vector<std::string> tickets;
  for (int i = 0; i < n; ++i) {
    auto r = c.Post("/v1/login/custom-id",
                    json({{"customId", "bench-client-" + std::to_string(i)}, {"createAccount", true}}).dump(),
                    "application/json");
    if (!r || r->status != 200) throw std::runtime_error("bench login failed");
    tickets.push_back(json::parse(r->body)["sessionTicket"]);
  }
  return tickets;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const char* dsn = std::getenv("VELMAR_TEST_PG_DSN")) o.pgDsn = dsn;
  if (const char* port = std::getenv("VELMAR_TEST_REDIS_PORT")) o.redisPort = std::atoi(port);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--help") {
      std::printf(
          "usage: velmar_playerd_multi_bench [--seconds S] [--clients N] [--players N] [--pg DSN] [--redis-port P]\n");
      return 0;
    } else if (a == "--seconds")
      o.seconds = std::stod(next());
    else if (a == "--clients")
      o.clients = std::stoi(next());
    else if (a == "--players")
      o.players = std::stoll(next());
    else if (a == "--pg")
      o.pgDsn = next();
    else if (a == "--redis-port")
      o.redisPort = std::stoi(next());
  }
  if (o.pgDsn.empty() || o.redisPort == 0) {
    std::fprintf(
        stderr,
        "needs PostgreSQL and Redis: run through tools/with-postgres tools/with-redis (or --pg, --redis-port)\n");
    return 2;
  }
  std::printf(
      "velmar-playerd several-instance benchmark: %d clients, mixed load, %.0f s per set-up, board of %lld players, "
      "%u hardware threads\n",
      o.clients, o.seconds, static_cast<long long>(o.players), std::thread::hardware_concurrency());
  std::string schema = "multibench_" + std::to_string(::getpid());
  // The setting is appended as text, so the DSN has to be in the key=value form, not a URI. It
  // puts each connection made with dsn into this run's own schema, while o.pgDsn without it
  // creates and drops that schema.
  std::string dsn = o.pgDsn + " options='-c search_path=" + schema + "'";
  try {
    PgExec(o.pgDsn, "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
    {
      // The tables have to exist before FillPostgres inserts into them, and the fill has to be
      // done before the first server starts, since a server loads the board while starting.
      auto s = playerd::OpenStorage(InstanceConfig(dsn, false, "", 0));
      s->Migrate();
      s->PutStatistic({kBoard, "last"}, 0);
    }
    bench::FillPostgres(dsn, kBoard, 1, o.players);
    const int logins = o.clients * 16;
    std::vector<std::string> tickets;

    auto run = [&](const char* what, bool redis, int instances) {
      // Instances of one run share the prefix and so the index. Different runs get different
      // prefixes, so the two-instance run does not find the index the single instance left behind.
      std::string prefix = "bench" + std::to_string(::getpid()) + ":" + what + ":";
      // Local to the lambda, so the servers of one set-up are gone before the next one starts and
      // do not compete with it.
      std::vector<std::unique_ptr<playerd::Server>> servers;
      auto t0 = Clock::now();
      for (int i = 0; i < instances; ++i) {
        servers.push_back(std::make_unique<playerd::Server>(InstanceConfig(dsn, redis, prefix, o.redisPort)));
        servers.back()->Start();
      }
      double start = std::chrono::duration<double>(Clock::now() - t0).count();
      std::vector<int> ports;
      for (auto& s : servers) ports.push_back(s->Port());
      // Only the first run logs in. The later set-ups work on the same schema and rely on their
      // servers accepting the tickets that the first one issued.
      if (tickets.empty()) tickets = Logins(ports[0], logins);
      std::printf("\n== %s (start with %s: %.2f s) ==\n", what,
                  redis ? "index rebuilt into an empty Redis" : "board loaded", start);
      Figures f = Mixed(ports, tickets, o);
      Print("mixed load", f);
      return f;
    };
    Figures one = run("one instance, in-memory index", false, 1);
    Figures oneRedis = run("one instance, Redis index", true, 1);
    Figures two = run("two instances, Redis index", true, 2);
    std::printf("\n== two instances against one (Redis index / in-memory index) ==\n");
    std::printf("  posts/s    %.0f vs %.0f / %.0f   (x%.2f / x%.2f)\n", two.perKind[Post], oneRedis.perKind[Post],
                one.perKind[Post], two.perKind[Post] / oneRedis.perKind[Post], two.perKind[Post] / one.perKind[Post]);
    std::printf("  top-100/s  %.0f vs %.0f / %.0f   (x%.2f / x%.2f)\n", two.perKind[Top], oneRedis.perKind[Top],
                one.perKind[Top], two.perKind[Top] / oneRedis.perKind[Top], two.perKind[Top] / one.perKind[Top]);
    PgExec(o.pgDsn, "DROP SCHEMA " + schema + " CASCADE");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
