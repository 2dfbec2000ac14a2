#include "playerd/Config.h"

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
  const char* name;
  const char* help;
  std::function<void(Config&, const nlohmann::json&)> set;
};

template <typename T>
std::function<void(Config&, const nlohmann::json&)> Field(T Config::*member) {
  return [member](Config& c, const nlohmann::json& v) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // get<T> casts 1e300 (undefined) and wraps -1 into a size_t that lifts every limit.
      if (!v.is_number_integer()) throw std::invalid_argument("expected a whole number");
      bool fits = v.is_number_unsigned()
                      ? v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                      : v.get<int64_t>() >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                            (std::is_unsigned_v<T> ||
                             v.get<int64_t>() <= static_cast<int64_t>(std::numeric_limits<T>::max()));
      if (!fits) throw std::out_of_range("out of range");
    }
    c.*member = v.get<T>();
  };
}

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"listen_address", "address to bind (default 127.0.0.1)", Field(&Config::listenAddress)},
      {"port", "TCP port (default 8787; 0 = any free port)", Field(&Config::port)},
      {"storage", "\"sqlite\" (default) or \"postgres\"", Field(&Config::storage)},
      {"sqlite_path", "SQLite database file (default velmar-playerd.sqlite3)", Field(&Config::sqlitePath)},
      {"postgres_dsn", "libpq connection string for storage postgres", Field(&Config::postgresDsn)},
      {"admin_key", "key that admin calls must send in X-Admin-Key; unset = admin refused", Field(&Config::adminKey)},
      {"public_base_url", "base URL used in download addresses (default http://<listen>:<port>)", Field(&Config::publicBaseUrl)},
      {"geoip_database", "GeoIP country database, IPv4", Field(&Config::geoipDatabase)},
      {"geoip_v6_database", "GeoIP country database, IPv6", Field(&Config::geoipV6Database)},
      {"trust_forwarded_for", "take client address from X-Forwarded-For (only behind your own proxy)", Field(&Config::trustForwardedFor)},
      {"threads", "request worker threads, one per open keep-alive connection (default 64)", Field(&Config::threads)},
      {"db_connections", "storage connection pool size (default 8)", Field(&Config::dbConnections)},
      {"session_ttl_seconds", "session ticket lifetime (default 86400)", Field(&Config::sessionTtlSeconds)},
      {"write_rate_per_second", "per-player sustained write rate (default 5)", Field(&Config::writeRatePerSecond)},
      {"write_burst", "per-player write burst (default 20)", Field(&Config::writeBurst)},
      {"login_rate_per_second", "per-address log-in rate (default 5)", Field(&Config::loginRatePerSecond)},
      {"login_burst", "per-address log-in burst (default 20)", Field(&Config::loginBurst)},
      {"max_request_bytes", "largest request body except content uploads (default 65536)", Field(&Config::maxRequestBytes)},
      {"max_content_bytes", "largest content file (default 8388608)", Field(&Config::maxContentBytes)},
      {"download_url_ttl_seconds", "lifetime of a signed download address (default 3600)", Field(&Config::downloadUrlTtlSeconds)},
      {"log_level", "debug, info (default), warn or error", Field(&Config::logLevel)},
      {"access_log", "one log line per request (default true)", Field(&Config::accessLog)},
  };
  return settings;
}

std::string EnvName(const char* name) {
  std::string s = "VELMAR_PLAYERD_";
  for (const char* p = name; *p; ++p) s += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return s;
}

}  // namespace

void Config::ApplyFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read config file " + path);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("config file " + path + " is not valid JSON: " + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("config file " + path + " must hold a JSON object");
  for (auto& [k, v] : doc.items()) {
    bool known = false;
    for (const auto& s : Settings()) {
      if (k == s.name) {
        try {
          s.set(*this, v);
        } catch (const std::exception&) {
          throw std::runtime_error("config setting " + k + " has the wrong type");
        }
        known = true;
      }
    }
    if (!known) throw std::runtime_error("unknown config setting " + k);
  }
}

void Config::ApplyEnvironment() {
  for (const auto& s : Settings()) {
    const char* v = std::getenv(EnvName(s.name).c_str());
    if (!v) continue;
    // Environment values are text: take them as JSON when they parse as the field's type
    // (numbers, true/false), else as a plain string.
    nlohmann::json parsed;
    try {
      parsed = nlohmann::json::parse(v);
    } catch (...) {
      parsed = std::string(v);
    }
    try {
      s.set(*this, parsed);
    } catch (const std::exception&) {
      try {
        s.set(*this, nlohmann::json(std::string(v)));
      } catch (const std::exception&) {
        throw std::runtime_error("environment variable " + EnvName(s.name) + " has the wrong type");
      }
    }
  }
}

Config Config::Load(const std::string& path) {
  Config c;
  if (!path.empty()) c.ApplyFile(path);
  c.ApplyEnvironment();
  if (c.storage != "sqlite" && c.storage != "postgres") throw std::runtime_error("storage must be sqlite or postgres");
  if (c.storage == "postgres" && c.postgresDsn.empty()) throw std::runtime_error("storage postgres needs postgres_dsn");
  if (c.threads < 1 || c.dbConnections < 1) throw std::runtime_error("threads and db_connections must be positive");
  return c;
}

std::string Config::Describe() {
  std::ostringstream out;
  for (const auto& s : Settings()) {
    out << "  " << s.name;
    for (size_t i = std::string(s.name).size(); i < 26; ++i) out << ' ';
    out << s.help << "\n" << "  " << std::string(26, ' ') << "env: " << EnvName(s.name) << "\n";
  }
  return out.str();
}

}  // namespace playerd
