/*
 * Builds a Config in layers: the defaults, then a JSON file, then VELMAR_PLAYERD_ environment
 * variables, and finally a check of the finished mix. A single static table gives each setting its
 * name, its help text and a setter that converts a JSON value into the member. ApplyFile looks up
 * the file's keys in that table, ApplyEnvironment walks the table and asks the environment for
 * each name, and Describe prints it. Load fixes the order, so the environment overrides the file.
 * Bad input ends in a std::runtime_error that names the setting, the variable or the rule.
 */
#include "playerd/Config.h"

#include <set>

#include "Validation.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace playerd {
namespace {

// One table drives the file, the environment and --help, so the three can never disagree.
struct Setting {
  // Used as the JSON key as it stands, and as the base from which EnvName derives the variable.
  const char* name;
  const char* help;
  // Throws when the value has the wrong type or range; the callers catch that and add the
  // setting's name.
  std::function<void(Config&, const nlohmann::json&)> set;
};

// Makes a setter from a member pointer, so that the conversion and its checks follow from the
// member's type T.
template <typename T> std::function<void(Config&, const nlohmann::json&)> Field(T Config::*member) {
  return [member](Config& c, const nlohmann::json& v) {
    // bool counts as an integral type in C++ and is left out here, so that true and false are not
    // refused as numbers.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // get<T> casts 1e300 (undefined) and wraps -1 into a size_t that lifts every limit.
      if (!v.is_number_integer()) throw std::invalid_argument("expected a whole number");
      // The parser stores non-negative integers as unsigned and negative ones as signed, so each
      // branch compares within one signedness. For an int member, 3000000000 fails the first
      // branch against 2147483647; for a size_t member, -1 fails the second against 0. An unsigned
      // T skips the upper bound there, as its maximum cast to int64_t could turn into -1.
      bool fits = v.is_number_unsigned()
                      ? v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                      : v.get<int64_t>() >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                            (std::is_unsigned_v<T> ||
                             v.get<int64_t>() <= static_cast<int64_t>(std::numeric_limits<T>::max()));
      if (!fits) throw std::out_of_range("out of range");
    }
    // Types other than integers rely on get<T> for the type check: it throws on a mismatch, before
    // the member is assigned.
    c.*member = v.get<T>();
  };
}

// Built on first use and shared from then on. The order of the entries is the order of the help
// text and of the environment lookups.
const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"listen_address", "address to bind (default 127.0.0.1)", Field(&Config::listenAddress)},
      {"port", "TCP port (default 8787; 0 = any free port)", Field(&Config::port)},
      {"storage", "\"sqlite\" (default) or \"postgres\"", Field(&Config::storage)},
      {"sqlite_path", "SQLite database file (default velmar-playerd.sqlite3)", Field(&Config::sqlitePath)},
      {"postgres_dsn", "libpq connection string for storage postgres", Field(&Config::postgresDsn)},
      {"admin_key", "key that admin calls must send in X-Admin-Key; unset = admin refused", Field(&Config::adminKey)},
      {"public_base_url", "base URL used in download addresses (default http://<listen>:<port>)",
       Field(&Config::publicBaseUrl)},
      {"geoip_database", "GeoIP country database, IPv4", Field(&Config::geoipDatabase)},
      {"geoip_v6_database", "GeoIP country database, IPv6", Field(&Config::geoipV6Database)},
      {"trusted_proxies", "list of proxy addresses/CIDR blocks whose X-Forwarded-For is believed (default [] = none)",
       [](Config& c, const nlohmann::json& v) {
         // A list, or (from the environment) one comma-separated string.
         if (v.is_array()) return void(c.trustedProxies = v.get<std::vector<std::string>>());
         // The text replaces a list set by an earlier source instead of adding to it.
         c.trustedProxies.clear();
         std::stringstream in(v.get<std::string>());
         for (std::string item; std::getline(in, item, ',');) {
           // For an item of blanks only, find_first_not_of gives npos and this erases all of it.
           // The next line then computes npos + 1, which wraps to 0, and erasing from 0 in an
           // empty string does nothing.
           item.erase(0, item.find_first_not_of(' '));
           item.erase(item.find_last_not_of(' ') + 1);
           // Empty pieces are dropped, so "a, ,b," gives the two entries a and b.
           if (!item.empty()) c.trustedProxies.push_back(item);
         }
       }},
      {"threads", "request handler threads (default 16); connections are served by one event loop",
       Field(&Config::threads)},
      {"event_loops", "event-loop threads serving the connections (default 0 = one per 4 hardware threads, 1 to 8)",
       Field(&Config::eventLoops)},
      {"db_connections", "storage connection pool size (default 8)", Field(&Config::dbConnections)},
      {"session_ttl_seconds", "session ticket lifetime (default 86400)", Field(&Config::sessionTtlSeconds)},
      {"write_rate_per_second", "per-player sustained write rate (default 5)", Field(&Config::writeRatePerSecond)},
      {"write_burst", "per-player write burst (default 20)", Field(&Config::writeBurst)},
      {"login_rate_per_second", "per-address log-in rate (default 5)", Field(&Config::loginRatePerSecond)},
      {"login_burst", "per-address log-in burst (default 20)", Field(&Config::loginBurst)},
      {"max_request_bytes", "largest request body except content uploads (default 65536)",
       Field(&Config::maxRequestBytes)},
      {"max_content_bytes", "largest content file (default 8388608)", Field(&Config::maxContentBytes)},
      {"download_url_ttl_seconds", "lifetime of a signed download address (default 3600)",
       Field(&Config::downloadUrlTtlSeconds)},
      {"board_index", "\"memory\" (default, one instance) or \"redis\" (shared by several instances)",
       Field(&Config::boardIndex)},
      {"redis_host", "Redis host for board_index redis (default 127.0.0.1)", Field(&Config::redisHost)},
      {"redis_port", "Redis port (default 6379)", Field(&Config::redisPort)},
      {"redis_password", "Redis AUTH password; unset = no AUTH", Field(&Config::redisPassword)},
      {"redis_key_prefix", "prefix of every Redis key (default velmar:)", Field(&Config::redisKeyPrefix)},
      {"redis_connections", "Redis connection pool size (default 16)", Field(&Config::redisConnections)},
      {"redis_timeout_ms", "Redis connect and reply time-out; board calls answer 503 past it (default 1000)",
       Field(&Config::redisTimeoutMs)},
      {"max_connections", "open connections in all (default 4096)", Field(&Config::maxConnections)},
      {"max_connections_per_address", "open connections per client address, IPv6 per /64 (default 64)",
       Field(&Config::maxConnectionsPerAddress)},
      {"max_header_bytes", "request line and headers together (default 16384)", Field(&Config::maxHeaderBytes)},
      {"max_header_count", "header lines per request (default 64)", Field(&Config::maxHeaderCount)},
      {"header_timeout_seconds", "time for a request head to arrive (default 5)", Field(&Config::headerTimeoutSeconds)},
      {"idle_timeout_seconds", "idle keep-alive connections are closed after this (default 10)",
       Field(&Config::idleTimeoutSeconds)},
      {"body_min_bytes_per_second", "slower request bodies are cut off (default 4096)",
       Field(&Config::bodyMinBytesPerSecond)},
      {"shutdown_drain_seconds", "on SIGTERM, time for requests in progress before the rest is closed (default 10)",
       Field(&Config::shutdownDrainSeconds)},
      {"admin_failures_per_minute", "failed admin-key attempts allowed per address (default 10)",
       Field(&Config::adminFailuresPerMinute)},
      {"log_level", "debug, info (default), warn or error", Field(&Config::logLevel)},
      {"access_log", "one log line per request (default true)", Field(&Config::accessLog)},
  };
  return settings;
}

// max_connections becomes VELMAR_PLAYERD_MAX_CONNECTIONS.
std::string EnvName(const char* name) {
  std::string s = "VELMAR_PLAYERD_";
  // toupper is undefined for negative values, hence the detour through unsigned char.
  for (const char* p = name; *p; ++p) s += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return s;
}

}  // namespace

// Changes only the members that the file names. Settings are applied one at a time, so when a
// later key throws, the earlier ones are already set on this object; Load then drops the object
// with the exception.
void Config::ApplyFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read config file " + path);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("config file " + path + " is not valid JSON: " + e.what());
  }
  // An array or a plain number is valid JSON too, but has no setting names to look up.
  if (!doc.is_object()) throw std::runtime_error("config file " + path + " must hold a JSON object");
  for (auto& [k, v] : doc.items()) {
    bool known = false;
    // The scan goes on after a match; the names in the table are distinct, so at most one setter
    // runs per key.
    for (const auto& s : Settings()) {
      if (k == s.name) {
        try {
          s.set(*this, v);
        } catch (const std::exception&) {
          // Range failures arrive here as well, since Field reports them by throwing like a type
          // mismatch.
          throw std::runtime_error("config setting " + k + " has the wrong type");
        }
        known = true;
      }
    }
    if (!known && k == "trust_forwarded_for")
      throw std::runtime_error(
          "config setting trust_forwarded_for is replaced by trusted_proxies (a list of proxy addresses)");
    // An unknown key stops the load, so a misspelt setting cannot go unnoticed.
    if (!known) throw std::runtime_error("unknown config setting " + k);
  }
}

// Goes by the table and not by the environment, so a variable with the prefix but no matching
// setting is ignored. Each value gets up to two tries, first as JSON and then as raw text.
void Config::ApplyEnvironment() {
  for (const auto& s : Settings()) {
    const char* v = std::getenv(EnvName(s.name).c_str());
    if (!v) continue;
    // Environment values are text: take them as JSON when they parse as the field's type
    // (numbers, true/false), else as a plain string.
    nlohmann::json parsed;
    try {
      // 9000 becomes a number and true a boolean, while sqlite is no JSON and stays text. A value
      // in double quotes is a JSON string and loses its quotes.
      parsed = nlohmann::json::parse(v);
    } catch (...) {
      parsed = std::string(v);
    }
    try {
      s.set(*this, parsed);
    } catch (const std::exception&) {
      try {
        // Serves string members whose text happens to be JSON: a redis_password of digits only
        // parses as a number, the setter refuses it, and the original text is used here. Letters
        // given for a number fail both tries.
        s.set(*this, nlohmann::json(std::string(v)));
      } catch (const std::exception&) {
        throw std::runtime_error("environment variable " + EnvName(s.name) + " has the wrong type");
      }
    }
  }
}

// An empty path skips the file. Validation waits until the end because one source may supply what
// another lacks, such as storage postgres from the file and postgres_dsn from the environment.
Config Config::Load(const std::string& path) {
  Config c;
  if (!path.empty()) c.ApplyFile(path);
  c.ApplyEnvironment();
  c.Validate();
  return c;
}

// Throws at the first broken rule and changes nothing. The connection string and the Redis host
// and port matter only when their back end is chosen; the Redis pool size and time-out are checked
// in either case.
void Config::Validate() const {
  if (storage != "sqlite" && storage != "postgres") throw std::runtime_error("storage must be sqlite or postgres");
  if (storage == "postgres" && postgresDsn.empty()) throw std::runtime_error("storage postgres needs postgres_dsn");
  if (threads < 1 || dbConnections < 1) throw std::runtime_error("threads and db_connections must be positive");
  if (eventLoops < 0 || eventLoops > 64) throw std::runtime_error("event_loops must be 0 (automatic) to 64");
  if (boardIndex != "memory" && boardIndex != "redis") throw std::runtime_error("board_index must be memory or redis");
  if (boardIndex == "redis" && (redisHost.empty() || redisPort < 1 || redisPort > 65535))
    throw std::runtime_error("board_index redis needs redis_host and a redis_port of 1-65535");
  if (redisConnections < 1 || redisTimeoutMs < 1)
    throw std::runtime_error("redis_connections and redis_timeout_ms must be positive");
  // An empty key passes, because it stands for no admin key at all.
  if (!adminKey.empty()) {
    // The set keeps one copy of each character: "abababababababab" is 16 long and passes the
    // length rule, but has only 2 different characters and is refused.
    std::set<char> distinct(adminKey.begin(), adminKey.end());
    if (adminKey.size() < 16) throw std::runtime_error("admin_key must be at least 16 characters");
    if (distinct.size() < 8)
      throw std::runtime_error(
          "admin_key is too weak: it needs at least 8 different characters (try: openssl rand -hex 24)");
  }
  // Only whether the entry parses counts here; the parsed block is dropped and the texts stay in
  // the list.
  for (const auto& p : trustedProxies) {
    validate::Cidr cidr;
    if (!validate::ParseCidr(p, cidr))
      throw std::runtime_error("trusted_proxies entry \"" + p + "\" is not an IP address or CIDR block");
  }
  if (maxConnections < 1 || maxConnectionsPerAddress < 1 || maxHeaderCount < 1 || maxHeaderBytes < 1024)
    throw std::runtime_error(
        "max_connections, max_connections_per_address and max_header_count must be positive, max_header_bytes at least "
        "1024");
  // A body rate of 0 is allowed and means no minimum: Sweep in the HTTP layer compares the bytes
  // received with rate times seconds, and no count is below 0.
  if (headerTimeoutSeconds <= 0 || idleTimeoutSeconds <= 0 || bodyMinBytesPerSecond < 0 || shutdownDrainSeconds < 0)
    throw std::runtime_error(
        "header_timeout_seconds and idle_timeout_seconds must be positive, body_min_bytes_per_second and "
        "shutdown_drain_seconds not negative");
}

// Prints two lines per setting, the help text and below it the environment variable, from the same
// table that the loaders use.
std::string Config::Describe() {
  std::ostringstream out;
  for (const auto& s : Settings()) {
    out << "  " << s.name;
    // Pads the name to 26 columns, so port is followed by 22 blanks.
    for (size_t i = std::string(s.name).size(); i < 26; ++i) out << ' ';
    out << s.help << "\n"
        << "  " << std::string(26, ' ') << "env: " << EnvName(s.name) << "\n";
  }
  return out.str();
}

}  // namespace playerd
