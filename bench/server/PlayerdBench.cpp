// velmar_playerd_bench: starts velmar-playerd in-process over a board of 100,000 players, drives it
// with 32 concurrent keep-alive clients on loopback and prints req/s with p50/p99: posts alone,
// top-100 alone (the cached page) and with posters running, and the mixed load (40 % posts, 30 %
// top-100, 15 % around, 10 % data writes, 5 % profiles); then the same mixed load and /health with
// 1,000 slow-header and 1,000 idle connections held open, RSS growth under 32 gzip bombs and a
// 256 MiB chunked upload; then around-player on a 1,000,000 board. SQLite always, PostgreSQL when
// VELMAR_TEST_PG_DSN (or --pg DSN) is set (run with VELMAR_PG_DURABLE=1 for fsync on);
// redis-benchmark ZADD / ZREVRANGE 0 99 WITHSCORES in the same run for scale. Left out: TLS (a
// proxy's work), other machines' network, and the game's client library (curl) as the load.
#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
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

// postgres = true only allows that back end; it still needs a pgDsn. The four switches are turned
// off by the --no-... arguments.
struct Options {
  int clients = 32;
  int64_t players = 100000;
  int64_t bigPlayers = 1000000;
  double seconds = 5;
  std::string pgDsn;
  bool sqlite = true, postgres = true, redis = true, attack = true;
};

// perSecond, p50 and p99 cover failed requests as well; errors tells how many of them there were.
struct Figures {
  double perSecond = 0, p50 = 0, p99 = 0;
  int64_t errors = 0;
};

// ---- bulk board fill, straight into the schema the server migrated (the API would take minutes) --

void FillSqlite(const std::string& path, int64_t from, int64_t to) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // Waits up to 10 seconds for a lock held by another connection instead of failing at once with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db, 10000);
  // One transaction around both inserts spares a commit per statement. The values are spread by (g
  // * 7919) % 1000003: player 1 gets 7919 and player 127 gets 1005713 - 1000003 = 5710. As 1000003
  // is prime, no two players below that number share a value. The public id is g as 16 hex digits,
  // as PublicId() builds it, so 255 ends in FF.
  std::string sql =
      "BEGIN;"
      "WITH RECURSIVE s(g) AS (SELECT " +
      std::to_string(from) + " UNION ALL SELECT g + 1 FROM s WHERE g < " + std::to_string(to) +
      ") "
      "INSERT INTO players(id, public_id, custom_id_hash, display_name, country_code, created_at, last_login_at) "
      "SELECT -g, printf('%016X', g), 'bench-' || g, 'Bench' || g, 'DE', 0, 0 FROM s;"
      "WITH RECURSIVE s(g) AS (SELECT " +
      std::to_string(from) + " UNION ALL SELECT g + 1 FROM s WHERE g < " + std::to_string(to) +
      ") "
      "INSERT INTO statistic_values(statistic, player_id, value, reached_at, updated_at) "
      "SELECT '" +
      kBoard +
      "', -g, (g * 7919) % 1000003, g, 0 FROM s;"
      "COMMIT;";
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The text belongs to SQLite and has to be copied before sqlite3_free. Closing the connection
    // rolls back the transaction if it is still open.
    std::string m = err ? err : "?";
    sqlite3_free(err);
    sqlite3_close(db);
    throw std::runtime_error("sqlite fill: " + m);
  }
  sqlite3_close(db);
}

// ---- load generator ------------------------------------------------------------------------------

// Each client thread keeps one connection and sends `make(thread, i)` requests back to back.
template <typename Make> Figures Drive(int port, int clients, double seconds, Make make) {
  // Sized before the threads start and not resized afterwards. Each thread appends to its own
  // inner list, so recording a latency needs no lock.
  std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
  std::atomic<int64_t> errors{0};
  std::atomic<bool> go{false};
  // Set again below, before go. The threads read it only after seeing go, so they all work towards
  // the same end however long it took to create them.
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
  // Includes the tail of requests that began before stopAt and ended after it; they are in the
  // lists as well, so count and time match.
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

// target is a file path for SQLite and a connection string for PostgreSQL. It is put into both
// fields, and storage decides which one counts.
playerd::Config BenchConfig(const std::string& storage, const std::string& target) {
  playerd::Config c;
  c.port = 0;
  c.storage = storage;
  c.sqlitePath = target;
  c.postgresDsn = target;
  c.adminKey = kAdminKey;
  c.accessLog = false;
  c.logLevel = "warn";
  c.threads = 64;            // the default of the thread-per-connection server this replaced; handler threads now
  c.dbConnections = 32;      // one per client: the around query does one storage read
  c.writeRatePerSecond = 0;  // the bench posts far faster than any player; limits would only measure 429s
  c.loginRatePerSecond = 0;
  return c;
}

// Starts a server over what the storage holds now, so any bulk fill has to come first. Called a
// second time it replaces the tickets with those of the new log-ins; tickets.size() is then the
// new `logins`, which the index arithmetic of callers has to respect.
void StartServer(BenchServer& b, const playerd::Config& c, int logins) {
  auto t0 = Clock::now();
  b.server = std::make_unique<playerd::Server>(c);
  b.server->Start();
  // Stops the clock before the log-ins, so that loadSeconds is construction and start alone.
  b.loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  httplib::Client admin("127.0.0.1", b.server->Port());
  admin.set_tcp_nodelay(true);
  admin.Put((std::string("/v1/admin/statistics/") + kBoard).c_str(), {{"X-Admin-Key", kAdminKey}},
            R"({"aggregation":"last"})", "application/json");
  b.tickets.clear();
  for (int i = 0; i < logins; ++i) {
    auto r = admin.Post("/v1/login/custom-id",
                        json({{"customId", "bench-client-" + std::to_string(i)}, {"createAccount", true}}).dump(),
                        "application/json");
    if (!r || r->status != 200) throw std::runtime_error("bench login failed");
    b.tickets.push_back(json::parse(r->body)["sessionTicket"]);
  }
}

// A target of 0, the default, leaves out the verdict. Otherwise "met" takes both: at least the
// target rate and a p99 strictly below p99Target.
void Print(const char* what, const Figures& f, double target = 0, double p99Target = 0) {
  std::printf("  %-34s %10.0f /s   p50 %7.3f ms   p99 %7.3f ms   errors %lld", what, f.perSecond, f.p50, f.p99,
              static_cast<long long>(f.errors));
  if (target > 0)
    std::printf("   [target %.0f/s, p99 < %.0f ms: %s]", target, p99Target,
                f.perSecond >= target && f.p99 < p99Target ? "met" : "MISSED");
  std::printf("\n");
  std::fflush(stdout);
}

// The -1 in the growth fields means "not measured", which is how they stay when the attack part is
// switched off. mixedByKind has the order of `kinds` in RunStorage.
struct Result {
  Figures posts, top, topWithPosters, postersDuringReads, around;
  Figures mixed, mixedByKind[5];
  Figures health, healthAttacked, mixedAttacked;
  int64_t attackReconnects = 0;
  double bombGrowthMb = -1, chunkedGrowthMb = -1;
};

// ---- attackers: slow-header and idle connections, kept open (reconnected when closed) ----------

// Each connection comes from its own loopback address block so the per-address cap (64) lets a
// crowd of 2,000 in, as 2,000 attackers from 100 addresses would be.
int ConnectFrom(int port, int addressIndex, bool block) {
  // Without `block` the connect below returns at once and finishes in the background, which lets
  // one thread open 2,000 connections without waiting for each. SendRaw asks for a blocking socket
  // because it sends and reads in sequence.
  int fd = ::socket(AF_INET, SOCK_STREAM | (block ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(0x7F000100u + static_cast<uint32_t>(1 + addressIndex % 200));  // 127.0.1.x
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(0x7F000001u);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// One thread drives all the connections with poll. It alone touches _conns while it runs; other
// threads see only the atomic counters. The destructor stops and joins it before closing the
// sockets, so no descriptor is closed under a running poll.
class Attackers {
 public:
  Attackers(int port, int slow, int idle) : _port(port) {
    for (int i = 0; i < slow + idle; ++i) _conns.push_back(Conn{-1, i < slow, 0, Clock::now()});
    // Started in the constructor's body, not in the initializer list: _stop and the counters are
    // declared after _thread and would not be initialized yet.
    _thread = std::thread([this] { Run(); });
  }
  ~Attackers() {
    _stop = true;
    _thread.join();
    for (auto& c : _conns)
      if (c.fd >= 0) ::close(c.fd);
  }
  int64_t Reconnects() const { return _reconnects; }
  // Connections not found closed in the last round of Run. One whose connect is still under way
  // counts too.
  int Open() const { return _open; }

 private:
  // sent is how many bytes a slow connection has trickled out; for an idle one it is 0 before its
  // single request and 1 after it. next is the earliest time for the next send.
  struct Conn {
    int fd;
    bool slow;
    int sent;
    Clock::time_point next;
  };
  void Open(Conn& c, size_t i) {
    // The first opening finds fd = -1 and is not counted, so _reconnects holds only connections
    // that were lost and replaced.
    if (c.fd >= 0) {
      ::close(c.fd);
      ++_reconnects;
    }
    c.fd = ConnectFrom(_port, static_cast<int>(i), false);
    c.sent = 0;
    // Gives the non-blocking connect 50 ms to complete before the first byte is sent.
    c.next = Clock::now() + std::chrono::milliseconds(50);
  }
  void Run() {
    for (size_t i = 0; i < _conns.size(); ++i) Open(_conns[i], i);
    std::vector<pollfd> fds(_conns.size());
    char buf[4096];
    while (!_stop) {
      // Rebuilt each round, because Open may have given a connection a new descriptor. poll then
      // waits at most 50 ms, which also limits how long the destructor waits for _stop to be seen.
      for (size_t i = 0; i < _conns.size(); ++i) fds[i] = pollfd{_conns[i].fd, POLLIN, 0};
      ::poll(fds.data(), fds.size(), 50);
      auto now = Clock::now();
      int open = 0;
      for (size_t i = 0; i < _conns.size(); ++i) {
        Conn& c = _conns[i];
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          // Answers are read only to be thrown away; left in the socket they would make each later
          // poll return at once. 0 means the server closed the connection, and EAGAIN only that
          // there is nothing to read right now.
          ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
          if (n == 0 || (n < 0 && errno != EAGAIN)) {
            Open(c, i);  // closed by a deadline: come back at once
            continue;
          }
        }
        ++open;
        if (now < c.next) continue;
        if (c.slow) {
          // A request head trickled out a byte at a time, never finished.
          static const std::string head = "GET /health HTTP/1.1\r\nHost: x\r\nX-Pad: ";
          // The head is 38 bytes, so at one byte per 500 ms it lasts about 19 seconds. After that
          // the X-Pad value grows by one 'a' at a time, and the empty line that would end the head
          // is not sent.
          char b = c.sent < static_cast<int>(head.size()) ? head[static_cast<size_t>(c.sent)] : 'a';
          // A byte that could not be sent does not advance sent, so the same byte is tried again
          // half a second later.
          if (::send(c.fd, &b, 1, MSG_NOSIGNAL) == 1) ++c.sent;
          c.next = now + std::chrono::milliseconds(500);
        } else if (c.sent == 0) {
          // One real request, then silence on a kept-alive connection.
          static const char req[] = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
          // sizeof counts the closing NUL of the literal, which must not go out behind the
          // request.
          if (::send(c.fd, req, sizeof req - 1, MSG_NOSIGNAL) > 0) c.sent = 1;
          c.next = now + std::chrono::hours(1);
        }
      }
      _open = open;
    }
  }
  int _port;
  std::vector<Conn> _conns;
  std::thread _thread;
  std::atomic<bool> _stop{false};
  std::atomic<int64_t> _reconnects{0};
  std::atomic<int> _open{0};
};

// ---- memory under hostile bodies ------------------------------------------------------------------

double RssMb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  double kb = 0;
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
  if (f) std::fclose(f);
  return kb / 1024.0;
}

// Largest RSS growth while `work` runs, sampled every 5 ms.
double PeakGrowthMb(const std::function<void()>& work) {
  // Only the sampler writes peak, and it is read after the join, so a plain double is enough. A
  // spike that comes and goes between two samples is not seen.
  double base = RssMb(), peak = base;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, RssMb());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  work();
  done = true;
  sampler.join();
  return std::max(0.0, peak - base);
}

// Feeds the compressor 1 MiB of zeros at a time, so the input is never held in full. For bytes = 0
// the loop is not entered and the result is an empty string, not an empty gzip stream.
std::string GzipOfZeros(size_t bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format, to match Content-Encoding: gzip.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string in(1 << 20, '\0'), out;
  char buf[65536];
  for (size_t left = bytes; left > 0 || z.avail_in > 0;) {
    size_t n = std::min(left, in.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(n);
    // The last piece has to carry Z_FINISH, or the stream would lack its end. For 60 MiB that is
    // the 60th round, when left has dropped to 0.
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer means deflate may hold more, so it is called again until it leaves room
    // in the buffer.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

// Sends a whole request on a blocking socket (stopping when the server closes) and returns the status.
int SendRaw(int port, const std::string& head, const std::function<bool(std::string&)>& nextBody) {
  int fd = ConnectFrom(port, 250, true);
  timeval tv{30, 0};
  // Limits the wait for an answer to 30 seconds; after that recv fails and the result is 0.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  bool ok = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
  std::string piece;
  while (ok && nextBody(piece)) {
    size_t off = 0;
    while (ok && off < piece.size()) {
      // send may take only part of a piece, so off moves on by what was accepted and the rest goes
      // out in the next round.
      ssize_t n = ::send(fd, piece.data() + off, piece.size() - off, MSG_NOSIGNAL);
      ok = n > 0;
      off += ok ? static_cast<size_t>(n) : 0;
    }
  }
  char buf[512] = {};
  ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
  ::close(fd);
  // The status starts after the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 413 ..." gives 413. An
  // answer too short to hold a status gives 0. buf is zero-filled and one byte is kept back, so
  // atoi finds an end.
  return n > 12 ? std::atoi(buf + 9) : 0;
}

// ---- one back end ---------------------------------------------------------------------------------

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
    // Creates the tables and the board's entry before the bulk fill writes into them. The block
    // closes this storage again before the fill and the server open their own connections.
    auto s = playerd::OpenStorage(config);
    s->Migrate();
    s->PutStatistic({kBoard, "last"}, 0);
  }
  auto fill = [&](int64_t from, int64_t to) {
    auto t0 = Clock::now();
    if (kind == "sqlite")
      FillSqlite(target, from, to);
    else
      bench::FillPostgres(target, kBoard, from, to);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::printf("\n== %s ==\n", kind.c_str());
  if (kind == "postgres")
    std::printf("  (PostgreSQL durability: %s)\n", std::getenv("VELMAR_PG_DURABLE")
                                                       ? "fsync, synchronous commit and full page writes on"
                                                       : "as the server is configured");
  double f1 = fill(1, o.players);
  const int logins = o.clients * 16;
  BenchServer b;
  StartServer(b, config, logins);
  std::printf("  board of %lld players: filled in %.1f s, server start (board load) %.2f s\n",
              static_cast<long long>(o.players), f1, b.loadSeconds);
  int port = b.server->Port();
  // 16 accounts per client. With 32 clients there are 512 tickets, and client 2 at i = 5 uses
  // number 2 * 16 + 5 = 37.
  const int perClient = logins / o.clients;
  auto auth = [&](int t, int64_t i) -> httplib::Headers {
    return {{"Authorization",
             "Bearer " + b.tickets[static_cast<size_t>(t * perClient + i % perClient) % b.tickets.size()]}};
  };
  auto post = [&](httplib::Client& c, int t, int64_t i) {
    // The innermost braces make one object and the pair around it a list, so the body is
    // {"statistics": [{"name": ..., "value": ...}]}. Client 2 at i = 10 posts 70 + 262 = 332.
    json body = {{"statistics", {{{"name", kBoard}, {"value", (i * 7 + t * 131) % 1000003}}}}};
    auto r = c.Post("/v1/players/me/statistics", auth(t, i), body.dump(), "application/json");
    return r && r->status == 200;
  };
  std::string topPath = std::string("/v1/leaderboards/") + kBoard + "?count=100";
  auto top = [&](httplib::Client& c, int t, int64_t) {
    auto r = c.Get(topPath.c_str(), auth(t, 0));
    // The size check keeps an empty or nearly empty board from passing as a good page of 100
    // entries.
    return r && r->status == 200 && r->body.size() > 1000;
  };
  auto around = [&](httplib::Client& c, int t, int64_t i) {
    int64_t g = 1 + ((i * 104729 + t * 7919) % o.players);
    std::string path = std::string("/v1/leaderboards/") + kBoard + "/around/" + PublicId(g) + "?count=10";
    auto r = c.Get(path.c_str(), auth(t, i));
    return r && r->status == 200 && r->body.find("\"position\"") != std::string::npos;
  };
  auto dataWrite = [&](httplib::Client& c, int t, int64_t i) {
    // The value is itself JSON text, sent as a string inside the body. Each account writes to the
    // four keys Save0 to Save3.
    json body = {{"value", "{\"level\":" + std::to_string(i % 40) + ",\"coins\":" + std::to_string(i) + "}"},
                 {"permission", "private"}};
    auto r = c.Put(("/v1/players/me/data/Save" + std::to_string(i % 4)).c_str(), auth(t, i), body.dump(),
                   "application/json");
    return r && r->status == 200;
  };
  auto profile = [&](httplib::Client& c, int t, int64_t i) {
    auto r = c.Get(("/v1/players/" + PublicId(1 + (i * 31337 + t) % o.players) + "/profile").c_str(), auth(t, i));
    return r && r->status == 200;
  };

  Result res;
  // The posts run first, so the reads that follow find a board with the clients' own accounts on
  // it and, with no post under way, measure the unchanged page.
  res.posts = Drive(port, o.clients, o.seconds, [&](httplib::Client& c, int t, int64_t i) { return post(c, t, i); });
  Print("statistic posts (100k board)", res.posts);
  res.top = Drive(port, o.clients, o.seconds, [&](httplib::Client& c, int t, int64_t i) { return top(c, t, i); });
  Print("top-100 reads, no writers (cached)", res.top);
  // Readers and posters at once: every post changes the board, so the page cache helps little.
  {
    // The two Drive calls run side by side for the same time and store into different members of
    // res, so they need no lock. The join has to come before either result is printed.
    std::thread posters([&] {
      res.postersDuringReads = Drive(port, o.clients / 2, o.seconds, [&](httplib::Client& c, int t, int64_t i) {
        // The shift by half the clients gives the posters the upper half of the tickets, so they
        // use other accounts than the readers.
        return post(c, t + o.clients / 2, i);
      });
    });
    res.topWithPosters = Drive(port, o.clients / 2, o.seconds,
                               [&](httplib::Client& c, int t, int64_t i) { return top(c, t, i); });
    posters.join();
  }
  Print("top-100 reads, 16 posters running", res.topWithPosters);
  Print("  posts of those 16 posters", res.postersDuringReads);

  // The mixed load: 40 % posts, 30 % top-100, 15 % around, 10 % data writes, 5 % profiles.
  const char* kinds[5] = {"posts", "top-100", "around", "data writes", "profiles"};
  // With a byKind array it also splits the latencies by kind; with nullptr only the total is
  // returned, which is how the later comparison runs call it.
  auto mixedRun = [&](Figures* byKind) {
    std::vector<std::vector<double>> lat(5);
    std::mutex latMutex;
    auto f = Drive(port, o.clients, o.seconds, [&](httplib::Client& c, int t, int64_t i) {
      // 20 slots in steps of 5 %: 8 posts, 6 top-100, 3 around, 2 data writes, 1 profile. Any 20
      // consecutive i of a client cover each slot once. t * 7 staggers the clients: client 1
      // starts in slot 7 with a post and goes on to slot 8, a top-100 read.
      int slot = static_cast<int>((i + t * 7) % 20);
      int k = slot < 8 ? 0 : slot < 14 ? 1 : slot < 17 ? 2 : slot < 19 ? 3 : 4;
      auto t0 = Clock::now();
      bool ok = k == 0   ? post(c, t, i)
                : k == 1 ? top(c, t, i)
                : k == 2 ? around(c, t, i)
                : k == 3 ? dataWrite(c, t, i)
                         : profile(c, t, i);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (byKind) {
        // The lists are per kind and shared by all client threads, hence the lock. ms is taken
        // before it, so waiting here does not count towards the kind's latency, though it does in
        // the total that Drive measures.
        std::lock_guard l(latMutex);
        lat[static_cast<size_t>(k)].push_back(ms);
      }
      return ok;
    });
    if (byKind)
      for (int k = 0; k < 5; ++k) {
        byKind[k].perSecond = static_cast<double>(lat[static_cast<size_t>(k)].size()) / o.seconds;
        byKind[k].p50 = Percentile(lat[static_cast<size_t>(k)], 0.5);
        byKind[k].p99 = Percentile(lat[static_cast<size_t>(k)], 0.99);
      }
    return f;
  };
  res.mixed = mixedRun(res.mixedByKind);
  Print("mixed load, all requests", res.mixed);
  for (int k = 0; k < 5; ++k) Print((std::string("  ") + kinds[k]).c_str(), res.mixedByKind[k]);

  if (o.attack) {
    auto health = [&](double seconds) {
      return Drive(port, 1, seconds, [&](httplib::Client& c, int, int64_t) {
        auto r = c.Get("/health");
        return r && r->status == 200;
      });
    };
    res.health = health(o.seconds);
    {
      // The crowd lives exactly as long as this block. Its destructor closes all connections at
      // the end, so the second quiet run starts without them.
      Attackers crowd(port, 1000, 1000);
      std::this_thread::sleep_for(std::chrono::seconds(2));  // all connected and trickling
      int open = crowd.Open();
      res.healthAttacked = health(o.seconds);
      res.mixedAttacked = mixedRun(nullptr);
      res.attackReconnects = crowd.Reconnects();
      std::printf(
          "  with 1000 slow-header + 1000 idle connections (%d open when measured, %lld closed by deadlines and "
          "reopened):\n",
          open, static_cast<long long>(res.attackReconnects));
    }
    Print("  /health, quiet", res.health);
    Print("  /health, under the crowd", res.healthAttacked, 0, 0);
    std::printf("  /health p99 target <= 50 ms: %s\n", res.healthAttacked.p99 <= 50 ? "met" : "MISSED");
    // The machine's own load drifts: compare with the quiet runs on either side.
    Figures after = mixedRun(nullptr);
    // With 10,000 requests per second before and 9,000 after, quiet is 9,500 and the run under the
    // crowd needs 8,550 to meet the target.
    double quiet = (res.mixed.perSecond + after.perSecond) / 2;
    Print("  mixed load, under the crowd", res.mixedAttacked);
    Print("  mixed load, quiet again", after);
    std::printf("  mixed load under the crowd / quiet (mean of before and after): %.3f (target >= 0.9: %s)\n",
                res.mixedAttacked.perSecond / quiet, res.mixedAttacked.perSecond >= 0.9 * quiet ? "met" : "MISSED");

    // 32 gzip bombs at once at the log-in call (64 KiB limit; each bomb is sent under it, as the
    // attack would be), then a 256 MiB chunked upload.
    std::string bomb = GzipOfZeros(size_t{60} << 20);
    std::string bombHead =
        "POST /v1/login/custom-id HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
        "Content-Length: " +
        std::to_string(bomb.size()) + "\r\n\r\n";
    // Counted from 32 threads at once, so it has to be atomic.
    std::atomic<int> refused{0};
    res.bombGrowthMb = PeakGrowthMb([&] {
      std::vector<std::thread> ts;
      for (int i = 0; i < 32; ++i)
        ts.emplace_back([&] {
          bool sent = false;
          if (SendRaw(port, bombHead, [&](std::string& p) {
                // The first call hands over the whole bomb and returns true; the second returns
                // false and ends the body. sent belongs to one thread, so each of the 32 sends its
                // own copy.
                p = sent ? "" : bomb;
                bool more = !sent;
                sent = true;
                return more;
              }) == 413)
            ++refused;
        });
      for (auto& t : ts) t.join();
    });
    std::printf(
        "  32 gzip bombs (%zu KB each, 60 MiB inflated): RSS growth %.1f MB, %d refused with 413 (target <= 16 MB: "
        "%s)\n",
        bomb.size() / 1024, res.bombGrowthMb, refused.load(), res.bombGrowthMb <= 16 ? "met" : "MISSED");
    // A chunk's length is written in hex: 100000 is 1,048,576, exactly the 1 MiB of data that
    // follows. Changing one means changing the other.
    std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    // Without the key (the attack) the ordinary 64 KiB limit applies; with it, the 8 MiB one. Last,
    // a 7 MiB upload that is stored: what the way to storage costs on top of the body.
    struct Upload {
      bool withKey;
      int mib;
      const char* what;
    };
    for (Upload u : {Upload{false, 256, "256 MiB chunked upload without the admin key"},
                     Upload{true, 256, "256 MiB chunked upload with the admin key (8 MiB limit)"},
                     Upload{true, 7, "7 MiB chunked upload with the admin key, stored"}}) {
      std::string chunkHead = std::string("PUT /v1/admin/content/big.bin HTTP/1.1\r\nHost: x\r\nX-Admin-Key: ") +
                              (u.withKey ? kAdminKey : "a-guess-0123456789") + "\r\nTransfer-Encoding: chunked\r\n\r\n";
      int status = 0;
      double growth = PeakGrowthMb([&] {
        int n = 0;
        status = SendRaw(port, chunkHead, [&](std::string& p) {
          // n counts the calls. For 7 MiB, calls 0 to 6 send a chunk, call 7 the empty chunk that
          // ends the body, and call 8 finds n = 8 > 7 and stops.
          if (n > u.mib) return false;
          p = n++ < u.mib ? chunk : "0\r\n\r\n";
          return true;
        });
      });
      // Keeps the worse of the two 256 MiB uploads. The 7 MiB one is only printed, as it has no
      // target.
      if (u.mib == 256) res.chunkedGrowthMb = std::max(res.chunkedGrowthMb, growth);
      std::printf("  %s: answered %d, RSS growth %.1f MB", u.what, status, growth);
      if (u.mib == 256) std::printf(" (target <= 16 MB: %s)", growth <= 16 ? "met" : "MISSED");
      std::printf("\n");
    }
  }

  // The server reads the board at start, so it is taken down for the second fill and started again
  // afterwards. The fill goes on at players + 1, because the lower ids are already in the tables.
  b.server.reset();
  double f2 = fill(o.players + 1, o.bigPlayers);
  StartServer(b, config, o.clients);
  // The log-in accounts of the first part are in the same storage, so they are added to the
  // bulk-filled players.
  std::printf("  board of %lld players: filled in %.1f s, server start (board load) %.2f s\n",
              static_cast<long long>(o.bigPlayers + logins), f2, b.loadSeconds);
  port = b.server->Port();
  res.around = Drive(port, o.clients, o.seconds, [&](httplib::Client& c, int t, int64_t i) {
    // 104729 shares no factor with the default 1,000,000, so a client would visit every player
    // before it asks for one again, and the answers cannot come from a few repeated positions.
    int64_t g = 1 + ((i * 104729 + t * 7919) % o.bigPlayers);
    std::string path = std::string("/v1/leaderboards/") + kBoard + "/around/" + PublicId(g) + "?count=1";
    // This start logged in only one account per client, so the ticket index is t alone and not the
    // blocks of 16 that auth() assumes.
    auto r = c.Get(path.c_str(), {{"Authorization", "Bearer " + b.tickets[static_cast<size_t>(t)]}});
    return r && r->status == 200 && r->body.find("\"position\"") != std::string::npos;
  });
  Print("around-player (1M board)", res.around, 0, 0);
  // The server has to let go of the database before its directory or schema is removed.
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

// redis-benchmark --csv:
// "test","rps","avg_latency_ms","min_latency_ms","p50_latency_ms","p95_latency_ms","p99_latency_ms","max_latency_ms"
Figures RedisFigures(const std::string& csv) {
  Figures f;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    // Skips the header row. Lines with fewer than seven columns are ignored below, and of several
    // result lines the last one counts.
    if (line.rfind("\"test\"", 0) == 0 || line.empty()) continue;
    std::vector<std::string> cols;
    std::string cell;
    std::istringstream ls(line);
    while (std::getline(ls, cell, ',')) {
      cell.erase(std::remove(cell.begin(), cell.end(), '"'), cell.end());
      cols.push_back(cell);
    }
    if (cols.size() >= 7) {
      // Counting from 0, column 1 is the rate, 4 the p50 and 6 the p99. If no line fits, all
      // figures stay 0, which RunRedis takes as a failed run.
      f.perSecond = std::stod(cols[1]);
      f.p50 = std::stod(cols[4]);
      f.p99 = std::stod(cols[6]);
    }
  }
  return f;
}

// Returns false when a Redis tool is not found or the ZADD run gave no figures; the caller then
// prints no ratios.
bool RunRedis(const Options& o, Figures& zadd, Figures& zrange) {
  if (Run("command -v redis-server").empty() || Run("command -v redis-benchmark").empty()) return false;
  // Derived from the process id to keep parallel runs apart: 12345 gives port 32345, and the range
  // is 20000 to 39999.
  int port = 20000 + static_cast<int>(::getpid() % 20000);
  std::string dir = "/tmp/playerd_bench_redis_" + std::to_string(::getpid());
  Run("mkdir -p " + dir + " && redis-server --port " + std::to_string(port) +
      " --bind 127.0.0.1 --save '' --appendonly no --dir " + dir + " --daemonize yes --pidfile " + dir +
      "/redis.pid >/dev/null 2>&1");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string base = "redis-benchmark -h 127.0.0.1 -p " + std::to_string(port) + " -c " + std::to_string(o.clients) +
                     " --csv ";
  // Fill a board of about 100k members first, as ours.
  Run(base + "-n 400000 -r " + std::to_string(o.players) + " zadd board __rand_int__ member:__rand_int__ 2>/dev/null");
  // The fill made 400,000 random draws from the same key range, which for 100,000 keys reaches
  // about 98 % of them. This run therefore mostly updates members that exist, as the posts of the
  // bench do.
  zadd = RedisFigures(Run(base + "-n 500000 -r " + std::to_string(o.players) +
                          " zadd board __rand_int__ member:__rand_int__ 2>/dev/null"));
  zrange = RedisFigures(Run(base + "-n 200000 zrevrange board 0 99 withscores 2>/dev/null"));
  // The short sleep gives the server time to exit before its working directory is deleted.
  Run("kill $(cat " + dir + "/redis.pid) 2>/dev/null; sleep 0.2; rm -rf " + dir);
  return zadd.perSecond > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Read before the arguments, so --pg overrides the environment.
  if (const char* dsn = std::getenv("VELMAR_TEST_PG_DSN")) o.pgDsn = dsn;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--help") {
      std::printf(
          "usage: velmar_playerd_bench [--seconds S] [--clients N] [--players N] [--big-players N] [--pg DSN]\n"
          "                            [--no-sqlite] [--no-postgres] [--no-redis] [--no-attack]\n");
      return 0;
    } else if (a == "--seconds")
      o.seconds = std::stod(next());
    else if (a == "--clients")
      o.clients = std::stoi(next());
    else if (a == "--players")
      o.players = std::stoll(next());
    else if (a == "--big-players")
      o.bigPlayers = std::stoll(next());
    else if (a == "--pg")
      o.pgDsn = next();
    else if (a == "--no-sqlite")
      o.sqlite = false;
    else if (a == "--no-postgres")
      o.postgres = false;
    else if (a == "--no-redis")
      o.redis = false;
    else if (a == "--no-attack")
      o.attack = false;
  }
  std::printf("velmar-playerd benchmark: %d loopback clients, %.0f s per phase, %u hardware threads\n", o.clients,
              o.seconds, std::thread::hardware_concurrency());
  try {
    std::vector<std::pair<std::string, Result>> results;
    if (o.sqlite) results.emplace_back("sqlite", RunStorage("sqlite", o));
    if (o.postgres && !o.pgDsn.empty())
      results.emplace_back("postgres", RunStorage("postgres", o));
    else if (o.postgres)
      std::printf("\n(PostgreSQL skipped: set VELMAR_TEST_PG_DSN or run through tools/with-postgres)\n");
    Figures zadd, zrange;
    // RunRedis fills both figures. It is called only after all back ends are done, so Redis does
    // not take processor time from them.
    if (o.redis && RunRedis(o, zadd, zrange)) {
      std::printf("\n== redis-benchmark (same machine, %d clients) ==\n", o.clients);
      Print("ZADD", zadd);
      Print("ZREVRANGE 0 99 WITHSCORES", zrange);
      std::printf("\n== ratio to redis (ours / redis, throughput) ==\n");
      for (auto& [kind, r] : results) {
        std::printf(
            "  %-9s posts/ZADD %.3f   top-100 (cached)/ZREVRANGE %.3f   top-100 with posters/ZREVRANGE %.3f   "
            "around(1M)/ZREVRANGE %.3f\n",
            kind.c_str(), r.posts.perSecond / zadd.perSecond, r.top.perSecond / zrange.perSecond,
            r.topWithPosters.perSecond / zrange.perSecond, r.around.perSecond / zrange.perSecond);
        if (kind == "sqlite")
          std::printf("  sqlite posts >= 0.5 x ZADD: %s\n",
                      r.posts.perSecond >= 0.5 * zadd.perSecond ? "met" : "MISSED");
      }
    } else if (o.redis) {
      std::printf("\n(redis-server or redis-benchmark not found: no ratios)\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
