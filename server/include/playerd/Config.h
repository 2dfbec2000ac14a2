#pragma once
// Settings of one velmar-playerd instance. Every field has a usable default; a config file (JSON
// object with the same names) and VELMAR_PLAYERD_<NAME> environment variables override it.
#include <cstdint>
#include <string>
#include <vector>

namespace playerd {

struct Config {
  std::string listenAddress = "127.0.0.1";  // loopback unless the operator opens it up
  int port = 8787;                           // 0 picks a free port (embedded mode, tests)
  std::string storage = "sqlite";            // "sqlite" or "postgres"
  std::string sqlitePath = "velmar-playerd.sqlite3";
  std::string postgresDsn;                   // libpq connection string, for storage "postgres"
  std::string adminKey;                      // empty: every admin call is refused
  std::string publicBaseUrl;                 // base of download addresses; empty: http://<listen>:<port>
  std::string geoipDatabase = "/usr/share/GeoIP/GeoIP.dat";
  std::string geoipV6Database = "/usr/share/GeoIP/GeoIPv6.dat";
  bool trustForwardedFor = false;            // take the client address from X-Forwarded-For (behind a proxy)
  int threads = 64;                          // request worker threads (one per open connection)
  int dbConnections = 8;                     // storage connection pool size
  int64_t sessionTtlSeconds = 24 * 3600;     // lifetime of a session ticket
  double writeRatePerSecond = 5.0;           // per-player sustained writes (data, statistics, name)
  double writeBurst = 20.0;                  // per-player burst of writes
  double loginRatePerSecond = 5.0;           // per client address
  double loginBurst = 20.0;
  size_t maxRequestBytes = 64 * 1024;        // any call but content upload
  size_t maxContentBytes = 8 * 1024 * 1024;  // one content file
  int64_t downloadUrlTtlSeconds = 3600;      // lifetime of a signed download address
  // Board index: "memory" (one instance) or "redis" (several instances on one database).
  std::string boardIndex = "memory";
  std::string redisHost = "127.0.0.1";
  int redisPort = 6379;
  std::string redisPassword;                 // empty: no AUTH
  std::string redisKeyPrefix = "velmar:";    // lets several deployments share one Redis
  int redisConnections = 16;
  int redisTimeoutMs = 1000;                 // connect and each reply; board calls answer 503 past it
  std::string logLevel = "info";             // debug, info, warn, error
  bool accessLog = true;                     // one structured line per request

  // Loads `path` (when not empty) then the environment. Throws std::runtime_error on bad input.
  static Config Load(const std::string& path);
  void ApplyFile(const std::string& path);
  void ApplyEnvironment();
  // Names and meanings of every setting, for --help.
  static std::string Describe();
};

}  // namespace playerd
