// velmar_playerd_bench: starts velmar-playerd in-process over a board of 100,000 players, drives it
// with 32 concurrent keep-alive clients on loopback and prints posts/s, top-100 reads/s and their
// p50/p99; then grows the board to 1,000,000 and measures around-player. SQLite always, PostgreSQL
// when VELMAR_TEST_PG_DSN (or --pg DSN) is set; redis-benchmark ZADD / ZREVRANGE 0 99 for scale.
#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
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

struct Options {
  int clients = 32;
  int64_t players = 100000;
  int64_t bigPlayers = 1000000;
  double seconds = 5;
  std::string pgDsn;
  bool sqlite = true, postgres = true, redis = true;
};

struct Figures {
  double perSecond = 0, p50 = 0, p99 = 0;
  int64_t errors = 0;
};

// ---- bulk board fill, straight into the schema the server migrated (the API would take minutes) --

void FillSqlite(const std::string& path, int64_t from, int64_t to) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_busy_timeout(db, 10000);
  std::string sql =
      "BEGIN;"
      "WITH RECURSIVE s(g) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT g + 1 FROM s WHERE g < " + std::to_string(to) + ") "
      "INSERT INTO players(id, public_id, custom_id_hash, display_name, country_code, created_at, last_login_at) "
      "SELECT -g, printf('%016X', g), 'bench-' || g, 'Bench' || g, 'DE', 0, 0 FROM s;"
      "WITH RECURSIVE s(g) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT g + 1 FROM s WHERE g < " + std::to_string(to) + ") "
      "INSERT INTO statistic_values(statistic, player_id, value, reached_at, updated_at) "
      "SELECT '" + kBoard + "', -g, (g * 7919) % 1000003, g, 0 FROM s;"
      "COMMIT;";
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    sqlite3_close(db);
    throw std::runtime_error("sqlite fill: " + m);
  }
  sqlite3_close(db);
}

// ---- load generator ------------------------------------------------------------------------------

// Each client thread keeps one connection and sends `make(thread, i)` requests back to back.
template <typename Make>
Figures Drive(int port, int clients, double seconds, Make make) {
  std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
  std::atomic<int64_t> errors{0};
  std::atomic<bool> go{false};
  auto stopAt = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);  // headers and body go out in two writes: no Nagle wait
      c.set_read_timeout(10);
      while (!go) std::this_thread::yield();
      for (int64_t i = 0; Clock::now() < stopAt; ++i) {
        auto start = Clock::now();
        bool ok = make(c, t, i);
        lat[static_cast<size_t>(t)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok) ++errors;
      }
    });
  auto begin = Clock::now();
  stopAt = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  for (auto& th : threads) th.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  std::vector<double> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  Figures f;
  f.perSecond = static_cast<double>(all.size()) / elapsed;
  f.p50 = Percentile(all, 0.50);
  f.p99 = Percentile(all, 0.99);
  f.errors = errors;
  return f;
}

struct BenchServer {
  std::unique_ptr<playerd::Server> server;
  std::vector<std::string> tickets;  // one per client login
  double loadSeconds = 0;
};

playerd::Config BenchConfig(const std::string& storage, const std::string& target) {
  playerd::Config c;
  c.port = 0;
  c.storage = storage;
  c.sqlitePath = target;
  c.postgresDsn = target;
  c.adminKey = kAdminKey;
  c.accessLog = false;
  c.logLevel = "warn";
  c.threads = 96;
  c.dbConnections = 32;  // one per client: the around query does one storage read
  c.writeRatePerSecond = 0;  // the bench posts far faster than any player; limits would only measure 429s
  c.loginRatePerSecond = 0;
  return c;
}

void StartServer(BenchServer& b, const playerd::Config& c, int logins) {
  auto t0 = Clock::now();
  b.server = std::make_unique<playerd::Server>(c);
  b.server->Start();
  b.loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  httplib::Client admin("127.0.0.1", b.server->Port());
  admin.set_tcp_nodelay(true);
  admin.Put((std::string("/v1/admin/statistics/") + kBoard).c_str(), {{"X-Admin-Key", kAdminKey}},
            R"({"aggregation":"last"})", "application/json");
  b.tickets.clear();
  for (int i = 0; i < logins; ++i) {
    auto r = admin.Post("/v1/login/custom-id", json({{"customId", "bench-client-" + std::to_string(i)}, {"createAccount", true}}).dump(),
                        "application/json");
    if (!r || r->status != 200) throw std::runtime_error("bench login failed");
    b.tickets.push_back(json::parse(r->body)["sessionTicket"]);
  }
}

void Print(const char* what, const Figures& f, double target = 0, double p99Target = 0) {
  std::printf("  %-34s %10.0f /s   p50 %7.3f ms   p99 %7.3f ms   errors %lld", what, f.perSecond, f.p50, f.p99,
              static_cast<long long>(f.errors));
  if (target > 0) std::printf("   [target %.0f/s, p99 < %.0f ms: %s]", target, p99Target,
                              f.perSecond >= target && f.p99 < p99Target ? "met" : "MISSED");
  std::printf("\n");
  std::fflush(stdout);
}

struct Result {
  Figures posts, top, around;
};

Result RunStorage(const std::string& kind, const Options& o) {
  std::string target;
  std::filesystem::path dir;
  std::string schema;
  if (kind == "sqlite") {
    dir = std::filesystem::temp_directory_path() / ("playerd_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    target = (dir / "bench.sqlite3").string();
  } else {
    schema = "bench_" + std::to_string(::getpid());
    PgExec(o.pgDsn, "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
    target = o.pgDsn + " options='-c search_path=" + schema + "'";
  }
  auto config = BenchConfig(kind, target);
  {
    auto s = playerd::OpenStorage(config);
    s->Migrate();
    s->PutStatistic({kBoard, "last"}, 0);
  }
  auto fill = [&](int64_t from, int64_t to) {
    auto t0 = Clock::now();
    if (kind == "sqlite") FillSqlite(target, from, to);
    else bench::FillPostgres(target, kBoard, from, to);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::printf("\n== %s ==\n", kind.c_str());
  double f1 = fill(1, o.players);
  const int logins = o.clients * 16;
  BenchServer b;
  StartServer(b, config, logins);
  std::printf("  board of %lld players: filled in %.1f s, server start (board load) %.2f s\n",
              static_cast<long long>(o.players), f1, b.loadSeconds);
  int port = b.server->Port();
  const int perClient = logins / o.clients;

  Result res;
  res.posts = Drive(port, o.clients, o.seconds, [&](httplib::Client& c, int t, int64_t i) {
    const std::string& ticket = b.tickets[static_cast<size_t>(t * perClient + i % perClient)];
    json body = {{"statistics", {{{"name", kBoard}, {"value", (i * 7 + t * 131) % 1000003}}}}};
    auto r = c.Post("/v1/players/me/statistics", {{"Authorization", "Bearer " + ticket}}, body.dump(), "application/json");
    static std::atomic<int> printed{0};
    if (!(r && r->status == 200) && printed++ < 3)
      std::fprintf(stderr, "post failed (client %d, request %lld): %s %s\n", t, static_cast<long long>(i), r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str(),
                   r ? r->body.c_str() : "");
    return r && r->status == 200;
  });
  Print("statistic posts (100k board)", res.posts, kind == "sqlite" ? 5000 : 0, 20);
  std::string topPath = std::string("/v1/leaderboards/") + kBoard + "?count=100";
  res.top = Drive(port, o.clients, o.seconds, [&](httplib::Client& c, int t, int64_t) {
    auto r = c.Get(topPath.c_str(), {{"Authorization", "Bearer " + b.tickets[static_cast<size_t>(t)]}});
    return r && r->status == 200 && r->body.size() > 1000;
  });
  Print("top-100 reads (100k board)", res.top, kind == "sqlite" ? 10000 : 0, 20);

  b.server.reset();
  double f2 = fill(o.players + 1, o.bigPlayers);
  StartServer(b, config, o.clients);
  std::printf("  board of %lld players: filled in %.1f s, server start (board load) %.2f s\n",
              static_cast<long long>(o.bigPlayers + logins), f2, b.loadSeconds);
  port = b.server->Port();
  res.around = Drive(port, o.clients, o.seconds, [&](httplib::Client& c, int t, int64_t i) {
    int64_t g = 1 + ((i * 104729 + t * 7919) % o.bigPlayers);
    std::string path = std::string("/v1/leaderboards/") + kBoard + "/around/" + PublicId(g) + "?count=1";
    auto r = c.Get(path.c_str(), {{"Authorization", "Bearer " + b.tickets[static_cast<size_t>(t)]}});
    return r && r->status == 200 && r->body.find("\"position\"") != std::string::npos;
  });
  Print("around-player (1M board)", res.around, 0, 0);
  std::printf("  around-player p99 target < 5 ms: %s\n", res.around.p99 < 5 ? "met" : "MISSED");
  b.server.reset();
  if (!dir.empty()) std::filesystem::remove_all(dir);
  if (!schema.empty()) PgExec(o.pgDsn, "DROP SCHEMA " + schema + " CASCADE");
  return res;
}

// ---- redis ---------------------------------------------------------------------------------------

std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// redis-benchmark --csv: "test","rps","avg_latency_ms","min_latency_ms","p50_latency_ms","p95_latency_ms","p99_latency_ms","max_latency_ms"
Figures RedisFigures(const std::string& csv) {
  Figures f;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("\"test\"", 0) == 0 || line.empty()) continue;
    std::vector<std::string> cols;
    std::string cell;
    std::istringstream ls(line);
    while (std::getline(ls, cell, ',')) {
      cell.erase(std::remove(cell.begin(), cell.end(), '"'), cell.end());
      cols.push_back(cell);
    }
    if (cols.size() >= 7) {
      f.perSecond = std::stod(cols[1]);
      f.p50 = std::stod(cols[4]);
      f.p99 = std::stod(cols[6]);
    }
  }
  return f;
}

bool RunRedis(const Options& o, Figures& zadd, Figures& zrange) {
  if (Run("command -v redis-server").empty() || Run("command -v redis-benchmark").empty()) return false;
  int port = 20000 + static_cast<int>(::getpid() % 20000);
  std::string dir = "/tmp/playerd_bench_redis_" + std::to_string(::getpid());
  Run("mkdir -p " + dir + " && redis-server --port " + std::to_string(port) + " --bind 127.0.0.1 --save '' --appendonly no --dir " +
      dir + " --daemonize yes --pidfile " + dir + "/redis.pid >/dev/null 2>&1");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string base = "redis-benchmark -h 127.0.0.1 -p " + std::to_string(port) + " -c " + std::to_string(o.clients) + " --csv ";
  // Fill a board of about 100k members first, as ours.
  Run(base + "-n 400000 -r " + std::to_string(o.players) + " zadd board __rand_int__ member:__rand_int__ 2>/dev/null");
  zadd = RedisFigures(Run(base + "-n 500000 -r " + std::to_string(o.players) + " zadd board __rand_int__ member:__rand_int__ 2>/dev/null"));
  zrange = RedisFigures(Run(base + "-n 200000 zrevrange board 0 99 2>/dev/null"));
  Run("kill $(cat " + dir + "/redis.pid) 2>/dev/null; sleep 0.2; rm -rf " + dir);
  return zadd.perSecond > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const char* dsn = std::getenv("VELMAR_TEST_PG_DSN")) o.pgDsn = dsn;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--help") {
      std::printf("usage: velmar_playerd_bench [--seconds S] [--clients N] [--players N] [--big-players N] [--pg DSN]\n"
                  "                            [--no-sqlite] [--no-postgres] [--no-redis]\n");
      return 0;
    } else if (a == "--seconds") o.seconds = std::stod(next());
    else if (a == "--clients") o.clients = std::stoi(next());
    else if (a == "--players") o.players = std::stoll(next());
    else if (a == "--big-players") o.bigPlayers = std::stoll(next());
    else if (a == "--pg") o.pgDsn = next();
    else if (a == "--no-sqlite") o.sqlite = false;
    else if (a == "--no-postgres") o.postgres = false;
    else if (a == "--no-redis") o.redis = false;
  }
  std::printf("velmar-playerd benchmark: %d loopback clients, %.0f s per phase, %u hardware threads\n", o.clients, o.seconds,
              std::thread::hardware_concurrency());
  try {
    std::vector<std::pair<std::string, Result>> results;
    if (o.sqlite) results.emplace_back("sqlite", RunStorage("sqlite", o));
    if (o.postgres && !o.pgDsn.empty()) results.emplace_back("postgres", RunStorage("postgres", o));
    else if (o.postgres) std::printf("\n(PostgreSQL skipped: set VELMAR_TEST_PG_DSN or run through tools/with-postgres)\n");
    Figures zadd, zrange;
    if (o.redis && RunRedis(o, zadd, zrange)) {
      std::printf("\n== redis-benchmark (same machine, %d clients) ==\n", o.clients);
      Print("ZADD", zadd);
      Print("ZREVRANGE 0 99", zrange);
      std::printf("\n== ratio to redis (ours / redis, throughput) ==\n");
      for (auto& [kind, r] : results)
        std::printf("  %-9s posts/ZADD %.3f   top-100/ZREVRANGE %.3f   around(1M)/ZREVRANGE %.3f\n", kind.c_str(),
                    r.posts.perSecond / zadd.perSecond, r.top.perSecond / zrange.perSecond, r.around.perSecond / zrange.perSecond);
    } else if (o.redis) {
      std::printf("\n(redis-server or redis-benchmark not found: no ratios)\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
