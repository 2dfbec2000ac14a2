#pragma once
// A velmar-playerd on a loopback port over a throw-away database, and a small JSON client for it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "playerd/Config.h"
#include "playerd/Server.h"
#include "playerd/Storage.h"

namespace playerd::test {

using json = nlohmann::json;

struct Reply {
  int status = 0;
  json body;
  httplib::Headers headers;
  std::string raw;
  std::string Code() const { return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : ""; }
};

inline std::string PostgresDsn() {
  const char* dsn = std::getenv("VELMAR_TEST_PG_DSN");
  return dsn ? dsn : "";
}

// The throw-away redis-server of tools/with-redis; 0 when none.
inline int RedisPort() {
  const char* port = std::getenv("VELMAR_TEST_REDIS_PORT");
  return port ? std::atoi(port) : 0;
}

inline std::string UniqueName(const std::string& stem) {
  static std::atomic<int> n{0};
  return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + "_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

// One database per test: a temp SQLite file, or a fresh schema in the test PostgreSQL server
// (so ctest -j can run PostgreSQL tests side by side).
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& kind) : _kind(kind) {
    if (kind == "sqlite") {
      _dir = std::filesystem::temp_directory_path() / UniqueName("playerd_test");
      std::filesystem::create_directories(_dir);
      _path = (_dir / "players.sqlite3").string();
    } else {
      _schema = UniqueName("t");
      Exec("CREATE SCHEMA " + _schema);
    }
  }
  ~TestDatabase() {
    if (_kind == "sqlite") {
      std::error_code ec;
      std::filesystem::remove_all(_dir, ec);
    } else {
      try {
        Exec("DROP SCHEMA " + _schema + " CASCADE");
      } catch (...) {
      }
    }
  }
  void Fill(Config& c) const {
    c.storage = _kind;
    c.sqlitePath = _path;
    c.postgresDsn = _kind == "postgres" ? PostgresDsn() + " options='-c search_path=" + _schema + "'" : "";
  }
  std::unique_ptr<Storage> Open() const {
    Config c;
    Fill(c);
    c.dbConnections = 2;
    return OpenStorage(c);
  }
  const std::filesystem::path& Dir() const { return _dir; }

 private:
  // Schema set-up runs through psql-free libpq: one statement on a private connection.
  void Exec(const std::string& sql);
  std::string _kind, _path, _schema;
  std::filesystem::path _dir;
};

// A server for tests: any free port, quiet, limits far above what a test sends.
inline Config TestConfig(const std::string& adminKey) {
  Config c;
  c.port = 0;
  c.adminKey = adminKey;
  c.accessLog = false;
  c.logLevel = "warn";
  c.threads = 8;
  c.dbConnections = 4;
  c.writeRatePerSecond = c.writeBurst = c.loginRatePerSecond = c.loginBurst = 1000;
  return c;
}

// Points `c` at the test Redis as the shared board index, under a key prefix of its own.
inline void UseRedisIndex(Config& c, const std::string& prefix) {
  c.boardIndex = "redis";
  c.redisHost = "127.0.0.1";
  c.redisPort = RedisPort();
  c.redisKeyPrefix = prefix;
  c.redisConnections = 4;
}

class Api {
 public:
  explicit Api(int port) : _port(port) {}
  Reply Send(const std::string& method, const std::string& path, const json* body = nullptr,
             const std::string& ticket = "", httplib::Headers extra = {}) {
    httplib::Client c("127.0.0.1", _port);
    c.set_connection_timeout(5);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(10);
    httplib::Headers h = std::move(extra);
    if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
    std::string payload = body ? body->dump() : "";
    httplib::Result r{nullptr, httplib::Error::Unknown};
    if (method == "GET")
      r = c.Get(path.c_str(), h);
    else if (method == "POST")
      r = c.Post(path.c_str(), h, payload, "application/json");
    else if (method == "PUT")
      r = c.Put(path.c_str(), h, payload, "application/json");
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.headers = r->headers;
    out.raw = r->body;
    try {
      out.body = json::parse(r->body);
    } catch (...) {
    }
    return out;
  }
  Reply Get(const std::string& path, const std::string& ticket = "") { return Send("GET", path, nullptr, ticket); }
  Reply Post(const std::string& path, const json& body, const std::string& ticket = "") {
    return Send("POST", path, &body, ticket);
  }
  Reply Put(const std::string& path, const json& body, const std::string& ticket = "") {
    return Send("PUT", path, &body, ticket);
  }
  Reply Admin(const std::string& path, const json& body, const std::string& key) {
    return Send("PUT", path, &body, "", {{"X-Admin-Key", key}});
  }

  struct Login {
    std::string playerId, ticket;
  };
  Login LoginAs(const std::string& customId, const std::string& region = "") {
    json b = {{"customId", customId}, {"createAccount", true}};
    if (!region.empty()) b["region"] = region;
    auto r = Post("/v1/login/custom-id", b);
    EXPECT_EQ(r.status, 200) << r.raw;
    if (r.status != 200) return {};
    return {r.body["playerId"], r.body["sessionTicket"]};
  }

 private:
  int _port;
};

}  // namespace playerd::test
