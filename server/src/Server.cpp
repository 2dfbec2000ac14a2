#include "playerd/Server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "BoardIndex.h"
#include "Crypto.h"
#include "GeoIpLocator.h"
#include "RateLimiter.h"
#include "Validation.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {

using json = nlohmann::json;

namespace {

const char* kVersion = "1.0.0";

// Every failure the API reports: an HTTP status plus a stable code and a readable message.
struct ApiError {
  int status;
  std::string code;
  std::string message;
  json extra = json::object();
  int retryAfter = 0;
};

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, const ApiError& e) {
  json body = {{"code", e.code}, {"message", e.message}};
  for (auto& [k, v] : e.extra.items()) body[k] = v;
  if (e.retryAfter > 0) res.set_header("Retry-After", std::to_string(e.retryAfter));
  SendJson(res, e.status, body);
}

json ParseBody(const httplib::Request& req) {
  if (req.body.empty()) throw ApiError{400, "InvalidRequest", "request body must be a JSON object"};
  try {
    json j = json::parse(req.body);
    if (!j.is_object()) throw ApiError{400, "InvalidRequest", "request body must be a JSON object"};
    return j;
  } catch (const json::exception&) {
    throw ApiError{400, "InvalidRequest", "request body is not valid JSON"};
  }
}

std::string StringField(const json& body, const char* name, bool required, const std::string& fallback = {}) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) {
    if (required) throw ApiError{400, "InvalidParameter", std::string(name) + " is required"};
    return fallback;
  }
  if (!it->is_string()) throw ApiError{400, "InvalidParameter", std::string(name) + " must be a string"};
  return it->get<std::string>();
}

int64_t IntParam(const httplib::Request& req, const char* name, int64_t fallback, int64_t lo, int64_t hi) {
  if (!req.has_param(name)) return fallback;
  std::string v = req.get_param_value(name);
  if (v.empty() || v.size() > 12) throw ApiError{400, "InvalidParameter", std::string(name) + " must be an integer"};
  size_t used = 0;
  int64_t n = 0;
  try {
    n = std::stoll(v, &used);
  } catch (...) {
    used = 0;
  }
  if (used != v.size()) throw ApiError{400, "InvalidParameter", std::string(name) + " must be an integer"};
  if (n < lo || n > hi)
    throw ApiError{400, "InvalidParameter", std::string(name) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi)};
  return n;
}

std::vector<std::string> SplitKeys(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    std::string k = s.substr(start, comma - start);
    if (!k.empty()) out.push_back(k);
    start = comma + 1;
  }
  return out;
}

json Locations(const std::string& country) {
  json arr = json::array();
  if (!country.empty()) arr.push_back({{"countryCode", country}});
  return arr;
}

}  // namespace

struct Server::Impl {
  Config config;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<GeoIpLocator> geo;
  httplib::Server http;
  std::thread listenThread;
  std::thread janitor;
  std::mutex stopMutex;
  std::condition_variable stopCv;
  bool stopping = false;
  bool stopped = false;
  std::atomic<bool> listenEnded{false};
  int listenSocket = -1;
  bool started = false;
  int port = 0;
  std::string signingSecret;

  RateLimiter writeLimiter;
  RateLimiter loginLimiter;

  std::unique_ptr<BoardIndex> boards;

  // Live sessions by ticket hash. Exact only while this process alone creates and deletes them:
  // with a shared board index other instances log players out too, so it is not used then.
  struct Session {
    int64_t playerId;
    int64_t expiresAt;
  };
  std::mutex sessionMutex;
  std::unordered_map<std::string, Session> sessions;

  // Public profile fields of players recently shown on a board, as of the index's profile version
  // and epoch in `profilesAt` (so a change on any instance empties it).
  std::mutex profileMutex;
  std::unordered_map<int64_t, PlayerRow> profiles;
  std::pair<std::string, uint64_t> profilesAt;

  // Rendered top pages: the most read answer of the service is rebuilt only after the board or a
  // profile changed.
  struct Page {
    BoardVersions versions;
    std::string body;
  };
  std::mutex pageMutex;
  std::unordered_map<std::string, Page> pages;

  std::atomic<int64_t> lastStamp{0};

  Impl(Config c, std::unique_ptr<Storage> s)
      : config(std::move(c)),
        storage(std::move(s)),
        writeLimiter(config.writeRatePerSecond, config.writeBurst),
        loginLimiter(config.loginRatePerSecond, config.loginBurst),
        boards(OpenBoardIndex(config)) {}

  // Microsecond stamps, strictly increasing within this process: the tie order of boards.
  int64_t Stamp() {
    int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    int64_t prev = lastStamp.load();
    while (true) {
      int64_t next = std::max(now, prev + 1);
      if (lastStamp.compare_exchange_weak(prev, next)) return next;
    }
  }

  std::string ClientAddress(const httplib::Request& req) const {
    if (config.trustForwardedFor && req.has_header("X-Forwarded-For")) {
      // The right-most entry is the one our own proxy appended; the rest is client-supplied.
      std::string v = req.get_header_value("X-Forwarded-For");
      size_t comma = v.rfind(',');
      std::string last = comma == std::string::npos ? v : v.substr(comma + 1);
      last.erase(0, last.find_first_not_of(' '));
      last.erase(last.find_last_not_of(' ') + 1);
      if (!last.empty()) return last;
    }
    return req.remote_addr;
  }

  // ---- authentication -------------------------------------------------------------------------

  int64_t Authenticate(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0)
      throw ApiError{401, "NotAuthenticated", "send the session ticket as Authorization: Bearer <ticket>"};
    std::string ticket = h.substr(prefix.size());
    if (ticket.size() != 64) throw ApiError{401, "InvalidSession", "the session ticket is unknown or has expired"};
    std::string hash = crypto::Sha256Hex(ticket);
    int64_t now = NowSeconds();
    if (!boards->Shared()) {
      std::lock_guard l(sessionMutex);
      auto it = sessions.find(hash);
      if (it != sessions.end()) {
        if (it->second.expiresAt > now) return it->second.playerId;
        sessions.erase(it);
        throw ApiError{401, "InvalidSession", "the session ticket is unknown or has expired"};
      }
    }
    int64_t expires = 0;
    auto player = storage->SessionPlayer(hash, now, expires);
    if (!player) throw ApiError{401, "InvalidSession", "the session ticket is unknown or has expired"};
    CacheSession(hash, *player, expires);
    return *player;
  }

  void CacheSession(const std::string& hash, int64_t playerId, int64_t expires) {
    if (boards->Shared()) return;
    std::lock_guard l(sessionMutex);
    if (sessions.size() > 500000) sessions.clear();  // a cache: storage still knows every session
    sessions[hash] = Session{playerId, expires};
  }

  void RequireAdmin(const httplib::Request& req) {
    if (config.adminKey.empty())
      throw ApiError{403, "AdminDisabled", "admin calls are refused until the server has an admin_key setting"};
    if (!crypto::ConstantTimeEquals(req.get_header_value("X-Admin-Key"), config.adminKey))
      throw ApiError{403, "AdminKeyInvalid", "the X-Admin-Key header is missing or wrong"};
  }

  void LimitWrite(int64_t playerId) {
    int retry = 0;
    if (!writeLimiter.Take("p" + std::to_string(playerId), retry))
      throw ApiError{429, "RateLimited", "too many writes; retry later", json::object(), retry};
  }

  // ---- players --------------------------------------------------------------------------------

  PlayerRow ResolvePlayer(const std::string& id, int64_t caller) {
    if (id == "me") {
      auto rows = storage->PlayersByIds({caller});
      if (rows.empty()) throw ApiError{404, "PlayerNotFound", "no such player"};
      return rows.front();
    }
    if (id.empty() || id.size() > 32) throw ApiError{404, "PlayerNotFound", "no such player"};
    auto p = storage->PlayerByPublicId(id);
    if (!p) throw ApiError{404, "PlayerNotFound", "no such player"};
    return *p;
  }

  // Called once the change is stored; the answer to the change waits for it, so no instance
  // serves the old profile after the change was acknowledged.
  void ForgetProfile(int64_t playerId) {
    {
      std::lock_guard l(profileMutex);
      profiles.erase(playerId);
    }
    boards->ProfileChanged();
  }

  // `versions`: what the index reported with the rows. A reader that read its version before a
  // change empties the cache of the readers after it at worst: it never serves their rows.
  std::unordered_map<int64_t, PlayerRow> Profiles(const std::vector<int64_t>& ids, const BoardVersions& versions) {
    std::unordered_map<int64_t, PlayerRow> out;
    if (ids.empty()) return out;
    std::pair<std::string, uint64_t> at{versions.epoch, versions.profiles};
    std::vector<int64_t> missing;
    {
      std::lock_guard l(profileMutex);
      if (at != profilesAt) {
        profiles.clear();
        profilesAt = at;
      }
      for (int64_t id : ids) {
        auto it = profiles.find(id);
        if (it != profiles.end()) out.emplace(id, it->second);
        else missing.push_back(id);
      }
    }
    if (!missing.empty()) {
      auto rows = storage->PlayersByIds(missing);
      std::lock_guard l(profileMutex);
      if (profiles.size() > 100000) profiles.clear();
      bool cacheable = at == profilesAt;
      for (auto& r : rows) {
        if (cacheable) profiles[r.id] = r;
        out.emplace(r.id, r);
      }
    }
    return out;
  }

  static json ProfileJson(const PlayerRow& p) {
    return {{"playerId", p.publicId},
            {"displayName", p.displayName.empty() ? json(nullptr) : json(p.displayName)},
            {"avatarUrl", p.avatarUrl.empty() ? json(nullptr) : json(p.avatarUrl)},
            {"countryCode", p.countryCode.empty() ? "unknown" : p.countryCode},
            {"locations", Locations(p.countryCode)},
            {"createdAt", p.createdAt},
            {"lastLoginAt", p.lastLoginAt}};
  }

  // ---- boards ---------------------------------------------------------------------------------

  // `known`: a profile the caller already holds (the player an around-query is centred on).
  json RowsJson(const BoardPage& page, const PlayerRow* known = nullptr) {
    const auto& rows = page.rows;
    std::vector<int64_t> ids;
    for (auto& r : rows)
      if (!known || r.playerId != known->id) ids.push_back(r.playerId);
    auto profs = Profiles(ids, page.versions);
    if (known) profs.emplace(known->id, *known);
    json out = json::array();
    for (auto& r : rows) {
      auto it = profs.find(r.playerId);
      if (it == profs.end()) continue;
      const auto& p = it->second;
      out.push_back({{"position", r.position},
                     {"value", r.value},
                     {"playerId", p.publicId},
                     {"displayName", p.displayName.empty() ? json(nullptr) : json(p.displayName)},
                     {"avatarUrl", p.avatarUrl.empty() ? json(nullptr) : json(p.avatarUrl)},
                     {"countryCode", p.countryCode.empty() ? "unknown" : p.countryCode},
                     {"locations", Locations(p.countryCode)}});
    }
    return out;
  }

  // ---- routes ---------------------------------------------------------------------------------

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  Handler Wrap(Handler h) {
    return [this, h](const httplib::Request& req, httplib::Response& res) {
      try {
        h(req, res);
      } catch (const ApiError& e) {
        SendError(res, e);
      } catch (const BoardIndexUnavailable& e) {
        SendError(res, {503, e.rebuilding ? "BoardIndexRebuilding" : "BoardIndexUnavailable", e.what(), json::object(), 1});
      } catch (const std::exception& e) {
        log::Error("request failed", {{"method", req.method}, {"path", req.path}, {"error", e.what()}});
        SendError(res, {500, "InternalError", "the server could not complete the request"});
      }
    };
  }

  void Routes() {
    http.Get("/health", Wrap([this](const httplib::Request&, httplib::Response& res) {
      bool ok = storage->Ping();
      SendJson(res, ok ? 200 : 503,
               {{"status", ok ? "ok" : "storage unavailable"}, {"storage", storage->Kind()}, {"boardIndex", boards->Kind()},
                {"version", kVersion}});
    }));

    http.Post("/v1/login/custom-id", Wrap([this](const httplib::Request& req, httplib::Response& res) { Login(req, res); }));

    http.Post("/v1/logout", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      Authenticate(req);
      std::string hash = crypto::Sha256Hex(req.get_header_value("Authorization").substr(7));
      storage->DeleteSession(hash);
      {
        std::lock_guard l(sessionMutex);
        sessions.erase(hash);
      }
      SendJson(res, 200, json::object());
    }));

    http.Get(R"(/v1/players/([^/]+)/profile)", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      SendJson(res, 200, ProfileJson(ResolvePlayer(req.matches[1], caller)));
    }));

    http.Put("/v1/players/me/display-name", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      json body = ParseBody(req);
      std::string name = StringField(body, "displayName", true), why;
      if (!validate::DisplayName(name, why)) throw ApiError{400, "InvalidDisplayName", why};
      LimitWrite(caller);
      storage->SetDisplayName(caller, name);
      ForgetProfile(caller);
      SendJson(res, 200, {{"displayName", name}});
    }));

    http.Put("/v1/players/me/avatar-url", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      json body = ParseBody(req);
      std::string url = StringField(body, "avatarUrl", false);
      if (!validate::AvatarUrl(url)) throw ApiError{400, "InvalidParameter", "avatarUrl must be an http(s) URL of at most 512 characters"};
      LimitWrite(caller);
      storage->SetAvatarUrl(caller, url);
      ForgetProfile(caller);
      SendJson(res, 200, {{"avatarUrl", url.empty() ? json(nullptr) : json(url)}});
    }));

    http.Get(R"(/v1/players/([^/]+)/data)", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      PlayerRow p = ResolvePlayer(req.matches[1], caller);
      std::vector<std::string> keys;
      if (req.has_param("keys")) keys = SplitKeys(req.get_param_value("keys"));
      bool own = p.id == caller;
      json data = json::object();
      for (auto& e : storage->PlayerData(p.id)) {
        if (!own && e.permission == Permission::Private) continue;  // never shown to others
        if (!keys.empty() && std::find(keys.begin(), keys.end(), e.key) == keys.end()) continue;
        data[e.key] = {{"value", e.value},
                       {"permission", e.permission == Permission::Public ? "public" : "private"},
                       {"version", e.version},
                       {"updatedAt", e.updatedAt}};
      }
      SendJson(res, 200, {{"playerId", p.publicId}, {"data", data}});
    }));

    http.Put(R"(/v1/players/me/data/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      std::string key = req.matches[1];
      if (!validate::Key(key)) throw ApiError{400, "InvalidKey", "keys are 1-64 characters of A-Z a-z 0-9 _ - ."};
      json body = ParseBody(req);
      DataEntry e;
      e.key = key;
      e.value = StringField(body, "value", true);
      if (e.value.size() > limits::kPlayerValueMax) throw ApiError{400, "ValueTooLarge", "a value holds at most 16384 bytes"};
      std::string perm = StringField(body, "permission", false, "private");
      if (perm == "public") e.permission = Permission::Public;
      else if (perm == "private") e.permission = Permission::Private;
      else throw ApiError{400, "InvalidParameter", "permission must be public or private"};
      WriteCondition cond;
      if (body.contains("expectedVersion") && !body["expectedVersion"].is_null()) {
        if (!body["expectedVersion"].is_number_integer() || body["expectedVersion"].get<int64_t>() < 0)
          throw ApiError{400, "InvalidParameter", "expectedVersion must be a non-negative integer"};
        cond.kind = WriteCondition::Kind::ExpectVersion;
        cond.expectedVersion = body["expectedVersion"].get<int64_t>();
      }
      if (body.contains("onlyIfAbsent") && !body["onlyIfAbsent"].is_null()) {
        if (!body["onlyIfAbsent"].is_boolean()) throw ApiError{400, "InvalidParameter", "onlyIfAbsent must be true or false"};
        if (body["onlyIfAbsent"].get<bool>()) {
          if (cond.kind != WriteCondition::Kind::None)
            throw ApiError{400, "InvalidParameter", "send expectedVersion or onlyIfAbsent, not both"};
          cond.kind = WriteCondition::Kind::OnlyIfAbsent;
        }
      }
      LimitWrite(caller);
      e.updatedAt = NowSeconds();
      auto r = storage->WritePlayerData(caller, e, cond, limits::kPlayerEntriesMax);
      if (r.status == DataWriteResult::Status::Conflict)
        throw ApiError{409, "VersionConflict", "the stored entry has a different version", {{"currentVersion", r.version}}};
      if (r.status == DataWriteResult::Status::TooManyEntries)
        throw ApiError{400, "TooManyEntries", "a player holds at most 100 data entries"};
      SendJson(res, 200, {{"key", key}, {"version", r.version}});
    }));

    http.Get("/v1/title-data", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      Authenticate(req);
      auto keys = SplitKeys(req.get_param_value("keys"));
      if (keys.empty()) throw ApiError{400, "InvalidParameter", "keys must list at least one key"};
      if (keys.size() > limits::kTitleKeysPerRequest) throw ApiError{400, "InvalidParameter", "at most 50 keys per request"};
      json data = json::object();
      for (auto& [k, v] : storage->TitleData(keys)) data[k] = v;
      SendJson(res, 200, {{"data", data}});
    }));

    http.Post("/v1/players/me/statistics", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      PostStatistics(caller, ParseBody(req), res);
    }));

    http.Get(R"(/v1/leaderboards/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      Authenticate(req);
      int64_t start = IntParam(req, "start", 0, 0, 1000000000);
      int64_t count = IntParam(req, "count", limits::kLeaderboardRowsMax, 1, limits::kLeaderboardRowsMax);
      std::string key = req.matches[1].str() + "|" + std::to_string(start) + "|" + std::to_string(count);
      std::optional<Page> cached;
      {
        std::lock_guard l(pageMutex);
        auto it = pages.find(key);
        if (it != pages.end()) cached = it->second;
      }
      // The index's versions are read with the rows (one round trip with Redis), so a page cached
      // here is served only while no instance has changed the board or a profile since.
      BoardPage page = boards->Top(req.matches[1], start, count, cached ? &cached->versions : nullptr);
      if (!page.found) throw ApiError{404, "StatisticNotFound", "no such statistic"};
      if (page.unchanged) {
        res.status = 200;
        res.set_content(cached->body, "application/json");
        return;
      }
      json body = {{"statistic", req.matches[1].str()}, {"entries", RowsJson(page)}};
      std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
      {
        std::lock_guard l(pageMutex);
        if (pages.size() > 1000) pages.clear();
        pages[key] = Page{page.versions, text};
      }
      res.status = 200;
      res.set_content(text, "application/json");
    }));

    http.Get(R"(/v1/leaderboards/([^/]+)/around/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      int64_t count = IntParam(req, "count", 1, 1, limits::kLeaderboardRowsMax);
      PlayerRow p = ResolvePlayer(req.matches[2], caller);
      BoardPage page = boards->Around(req.matches[1], p.id, count);
      if (!page.found) throw ApiError{404, "StatisticNotFound", "no such statistic"};
      SendJson(res, 200, {{"statistic", req.matches[1].str()}, {"entries", RowsJson(page, &p)}});
    }));

    http.Get(R"(/v1/content/([^/]+)/download-url)", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      Authenticate(req);
      std::string key = req.matches[1];
      if (!validate::Key(key)) throw ApiError{404, "ContentNotFound", "no such content file"};
      std::string method = req.has_param("method") ? req.get_param_value("method") : "GET";
      if (method != "GET") throw ApiError{400, "InvalidParameter", "method must be GET"};
      if (!storage->Content(key)) throw ApiError{404, "ContentNotFound", "no such content file"};
      int64_t expires = NowSeconds() + config.downloadUrlTtlSeconds;
      std::string sig = crypto::HmacSha256Hex(signingSecret, key + "\n" + std::to_string(expires));
      std::string url = PublicBase() + "/v1/content/" + key + "?expires=" + std::to_string(expires) + "&signature=" + sig;
      SendJson(res, 200, {{"url", url}, {"expiresAt", expires}});
    }));

    // The download itself carries no ticket (engines fetch pictures with plain GETs), so the
    // address is signed and expires instead.
    http.Get(R"(/v1/content/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      std::string key = req.matches[1];
      int64_t expires = IntParam(req, "expires", 0, 0, 99999999999);
      std::string sig = req.get_param_value("signature");
      std::string want = crypto::HmacSha256Hex(signingSecret, key + "\n" + std::to_string(expires));
      if (!crypto::ConstantTimeEquals(sig, want) || expires < NowSeconds())
        throw ApiError{403, "InvalidSignature", "the download address is invalid or has expired"};
      auto file = storage->Content(key);
      if (!file) throw ApiError{404, "ContentNotFound", "no such content file"};
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Content-Security-Policy", "sandbox");
      res.set_header("Cache-Control", "private, max-age=3600");
      res.status = 200;
      res.set_content(file->data, file->contentType.c_str());
    }));

    // ---- admin ----
    http.Put(R"(/v1/admin/title-data/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      RequireAdmin(req);
      std::string key = req.matches[1];
      if (!validate::Key(key)) throw ApiError{400, "InvalidKey", "keys are 1-64 characters of A-Z a-z 0-9 _ - ."};
      json body = ParseBody(req);
      std::string value = StringField(body, "value", true);
      if (value.size() > limits::kTitleValueMax) throw ApiError{400, "ValueTooLarge", "a title-data value holds at most 262144 bytes"};
      storage->PutTitleData(key, value, NowSeconds());
      log::Info("title data written", {{"key", key}, {"bytes", value.size()}});
      SendJson(res, 200, {{"key", key}});
    }));

    http.Get("/v1/admin/statistics", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      RequireAdmin(req);
      json out = json::array();
      for (auto& d : storage->Statistics())
        out.push_back({{"name", d.name}, {"aggregation", d.aggregation}, {"players", boards->Size(d.name).value_or(0)}});
      SendJson(res, 200, {{"statistics", out}});
    }));

    http.Put(R"(/v1/admin/statistics/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      RequireAdmin(req);
      std::string name = req.matches[1];
      if (!validate::Key(name)) throw ApiError{400, "InvalidKey", "statistic names are 1-64 characters of A-Z a-z 0-9 _ - ."};
      json body = ParseBody(req);
      std::string agg = StringField(body, "aggregation", true);
      if (agg != "last" && agg != "max" && agg != "sum") throw ApiError{400, "InvalidParameter", "aggregation must be last, max or sum"};
      DefineStatistic(name, agg);
      SendJson(res, 200, {{"name", name}, {"aggregation", agg}});
    }));

    http.Put(R"(/v1/admin/content/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      RequireAdmin(req);
      std::string key = req.matches[1];
      if (!validate::Key(key)) throw ApiError{400, "InvalidKey", "keys are 1-64 characters of A-Z a-z 0-9 _ - ."};
      std::string type = req.get_header_value("Content-Type");
      bool printable = !type.empty() && type.size() <= 100 &&
                       std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
      if (!printable) type = "application/octet-stream";
      storage->PutContent(ContentFile{key, type, req.body, NowSeconds()});
      log::Info("content written", {{"key", key}, {"bytes", req.body.size()}});
      SendJson(res, 200, {{"key", key}, {"size", req.body.size()}});
    }));
  }

  std::string PublicBase() const {
    if (!config.publicBaseUrl.empty()) {
      std::string b = config.publicBaseUrl;
      while (!b.empty() && b.back() == '/') b.pop_back();
      return b;
    }
    std::string host = config.listenAddress == "0.0.0.0" || config.listenAddress.empty() ? "127.0.0.1" : config.listenAddress;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
  }

  void DefineStatistic(const std::string& name, const std::string& agg) {
    storage->PutStatistic({name, agg}, NowSeconds());
    boards->Define(name, *ParseAggregation(agg));
  }

  void Login(const httplib::Request& req, httplib::Response& res) {
    std::string address = ClientAddress(req);
    int retry = 0;
    if (!loginLimiter.Take("a" + address, retry))
      throw ApiError{429, "RateLimited", "too many log-ins from this address; retry later", json::object(), retry};
    json body = ParseBody(req);
    std::string customId = StringField(body, "customId", true);
    if (customId.size() < limits::kCustomIdMin || customId.size() > limits::kCustomIdMax)
      throw ApiError{400, "InvalidParameter", "customId must be 1 to 128 bytes"};
    bool create = false;
    if (body.contains("createAccount")) {
      if (!body["createAccount"].is_boolean()) throw ApiError{400, "InvalidParameter", "createAccount must be true or false"};
      create = body["createAccount"].get<bool>();
    }
    std::string region = StringField(body, "region", false), regionCode;
    if (!region.empty() && !validate::CountryCode(region, regionCode))
      throw ApiError{400, "InvalidParameter", "region must be a two-letter country code"};

    int64_t now = NowSeconds();
    bool created = false;
    // Custom ids are bearer secrets of a kind (whoever knows one logs in as that player), so
    // only their hash is stored.
    auto player = storage->FindOrCreatePlayer(crypto::Sha256Hex("velmar-custom-id\n" + customId), create,
                                              [] {
                                                std::string id = crypto::RandomHex(8);
                                                for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                                                return id;
                                              }(),
                                              now, created);
    if (!player) throw ApiError{404, "AccountNotFound", "no account has this custom id; log in with createAccount true"};

    std::string country = geo ? geo->CountryOf(address) : std::string();
    if (country.empty()) country = regionCode;
    storage->RecordLogin(player->id, country, now);
    // Of what a log-in writes, boards show only the country: other log-ins keep their pages.
    if (country != player->countryCode) {
      try {
        ForgetProfile(player->id);
      } catch (const BoardIndexUnavailable&) {
        // Logging in matters more than the flag beside the name: boards may show the old one.
        log::Warn("login: board index unreachable, boards may show the old country", {{"player", player->publicId}});
      }
    }

    std::string ticket = crypto::RandomHex(32);  // 256 bits
    std::string hash = crypto::Sha256Hex(ticket);
    int64_t expires = now + config.sessionTtlSeconds;
    storage->CreateSession(hash, player->id, expires);
    CacheSession(hash, player->id, expires);
    log::Info("login", {{"player", player->publicId}, {"created", created}, {"country", country.empty() ? "unknown" : country}});
    SendJson(res, 200,
             {{"playerId", player->publicId},
              {"sessionTicket", ticket},
              {"expiresAt", expires},
              {"newlyCreated", created},
              {"countryCode", country.empty() ? "unknown" : country}});
  }

  void PostStatistics(int64_t caller, const json& body, httplib::Response& res) {
    auto it = body.find("statistics");
    if (it == body.end() || !it->is_array() || it->empty())
      throw ApiError{400, "InvalidParameter", "statistics must be a non-empty array of {name, value}"};
    if (it->size() > limits::kStatisticsPerRequest) throw ApiError{400, "InvalidParameter", "at most 25 statistics per request"};
    std::map<std::string, int64_t> wanted;  // sorted: the answer lists the statistics by name
    for (const auto& s : *it) {
      if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("value"))
        throw ApiError{400, "InvalidParameter", "each statistic needs a string name and an integer value"};
      if (!s["value"].is_number_integer())
        throw ApiError{400, "InvalidParameter", "statistic values must be integers"};
      std::string name = s["name"];
      int64_t v = 0;
      try {
        v = s["value"].get<int64_t>();
      } catch (...) {
        throw ApiError{400, "StatisticOutOfRange", "statistic values must be between -2147483648 and 2147483647"};
      }
      if (s["value"].is_number_unsigned() && s["value"].get<uint64_t>() > static_cast<uint64_t>(limits::kStatisticMax))
        throw ApiError{400, "StatisticOutOfRange", "statistic values must be between -2147483648 and 2147483647"};
      if (v < limits::kStatisticMin || v > limits::kStatisticMax)
        throw ApiError{400, "StatisticOutOfRange", "statistic values must be between -2147483648 and 2147483647"};
      if (!wanted.emplace(name, v).second) throw ApiError{400, "InvalidParameter", "statistic " + name + " appears twice"};
    }
    std::vector<std::string> names;
    for (auto& [name, v] : wanted) names.push_back(name);
    // Holds off this player's other posts (on every instance) until the values are indexed.
    auto post = boards->BeginPost(caller, names);
    for (size_t i = 0; i < names.size(); ++i)
      if (!post->Boards()[i]) throw ApiError{404, "StatisticNotFound", "no such statistic: " + names[i]};
    LimitWrite(caller);

    std::vector<StatisticValue> writes;
    json out = json::array();
    for (size_t i = 0; i < names.size(); ++i) {
      const auto& b = *post->Boards()[i];
      int64_t posted = wanted[names[i]];
      int64_t next = posted;
      if (b.value && b.aggregation == Aggregation::Max) next = std::max(*b.value, posted);
      if (b.value && b.aggregation == Aggregation::Sum) next = *b.value + posted;
      if (next < limits::kStatisticMin || next > limits::kStatisticMax)
        throw ApiError{400, "StatisticOutOfRange", "the sum would leave the range -2147483648..2147483647"};
      out.push_back({{"name", names[i]}, {"value", next}});
      if (b.value && *b.value == next) continue;  // unchanged: keep the moment it was first reached
      // After the held stamp even when another instance's clock ran ahead of ours.
      writes.push_back(StatisticValue{names[i], caller, next, std::max(Stamp(), b.reachedAt + 1)});
    }
    if (!writes.empty()) {
      storage->WriteStatisticValues(writes, NowSeconds());
      post->Commit(writes);
    }
    SendJson(res, 200, {{"statistics", out}});
  }

  void Configure() {
    if (!config.adminKey.empty() && config.adminKey.size() < 16)
      throw std::runtime_error("admin_key must be at least 16 characters");
    http.new_task_queue = [n = static_cast<size_t>(config.threads)] { return new httplib::ThreadPool(n); };
    http.set_payload_max_length(std::max(config.maxContentBytes, config.maxRequestBytes));
    http.set_keep_alive_timeout(2);
    http.set_keep_alive_max_count(100000);  // the default 5 makes busy clients reconnect all the time
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    http.set_tcp_nodelay(true);
    // Remember the listening socket: httplib listens with a backlog of 5, which drops
    // connections when many clients connect at once; Start() raises it.
    http.set_socket_options([this](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listenSocket = sock;
    });
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      size_t limit = req.path.rfind("/v1/admin/content/", 0) == 0 ? config.maxContentBytes : config.maxRequestBytes;
      if (req.has_header("Content-Length")) {
        auto len = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
        if (len > limit) {
          SendError(res, {413, "RequestTooLarge", "the request body is larger than " + std::to_string(limit) + " bytes"});
          res.set_header("Connection", "close");
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      if (res.status == 404) SendError(res, {404, "NotFound", "no such call"});
      else if (res.status == 413) SendError(res, {413, "RequestTooLarge", "the request body is too large"});
      else if (res.status == 405) SendError(res, {405, "MethodNotAllowed", "method not allowed"});
      else SendError(res, {res.status, "InvalidRequest", "the request could not be handled"});
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      SendError(res, {500, "InternalError", "the server could not complete the request"});
    });
    if (config.accessLog) {
      http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // Path only: no query string, no headers, so no ticket, key or signature is written.
        log::Info("request", {{"method", req.method}, {"path", req.path}, {"status", res.status}, {"remote", req.remote_addr}});
      });
    }
    Routes();
  }

  void JanitorLoop() {
    std::unique_lock l(stopMutex);
    while (!stopping) {
      stopCv.wait_for(l, std::chrono::minutes(10));
      if (stopping) break;
      l.unlock();
      try {
        int64_t n = storage->DeleteExpiredSessions(NowSeconds());
        if (n > 0) log::Info("expired sessions removed", {{"count", n}});
      } catch (const std::exception& e) {
        log::Warn("session clean-up failed", {{"error", e.what()}});
      }
      {
        std::lock_guard sl(sessionMutex);
        int64_t now = NowSeconds();
        for (auto it = sessions.begin(); it != sessions.end();) it = it->second.expiresAt <= now ? sessions.erase(it) : std::next(it);
      }
      l.lock();
    }
  }
};

Server::Server(Config config) : Server(config, OpenStorage(config)) {}

Server::Server(Config config, std::unique_ptr<Storage> storage)
    : _impl(std::make_unique<Impl>(std::move(config), std::move(storage))) {}

Server::~Server() { Stop(); }

void Server::Start() {
  auto& m = *_impl;
  if (m.started) return;
  log::SetLevel(m.config.logLevel);
  m.storage->Migrate();
  auto secret = m.storage->Meta("content_signing_secret");
  if (!secret) {
    // Not PutMeta: a second instance starting at the same moment must not replace the first's
    // secret, or each would refuse the other's download addresses.
    m.storage->InsertMeta("content_signing_secret", crypto::RandomHex(32));
    secret = m.storage->Meta("content_signing_secret");
  }
  m.signingSecret = *secret;
  m.geo = std::make_unique<GeoIpLocator>(m.config.geoipDatabase, m.config.geoipV6Database);
  m.boards->Load(*m.storage);
  m.Configure();
  if (m.config.port == 0) m.port = m.http.bind_to_any_port(m.config.listenAddress);
  else m.port = m.http.bind_to_port(m.config.listenAddress, m.config.port) ? m.config.port : -1;
  if (m.port <= 0) throw std::runtime_error("cannot listen on " + m.config.listenAddress + ":" + std::to_string(m.config.port));
  if (m.listenSocket >= 0) ::listen(m.listenSocket, 1024);  // Linux updates the backlog of a listening socket
  m.started = true;
  m.listenThread = std::thread([&m] {
    m.http.listen_after_bind();
    m.listenEnded = true;
  });
  // httplib's stop() is a no-op until the accept loop runs; wait so Stop() can never be lost.
  while (!m.http.is_running() && !m.listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m.janitor = std::thread([&m] { m.JanitorLoop(); });
  log::Info("listening", {{"address", m.config.listenAddress}, {"port", m.port}, {"storage", m.storage->Kind()},
                          {"boardIndex", m.boards->Kind()},
                          {"admin", !m.config.adminKey.empty()}, {"version", kVersion}});
}

void Server::Wait() {
  std::unique_lock l(_impl->stopMutex);
  _impl->stopCv.wait(l, [this] { return _impl->stopping; });
}

void Server::Stop() {
  auto& m = *_impl;
  {
    std::lock_guard l(m.stopMutex);
    m.stopping = true;
    m.stopCv.notify_all();
    if (!m.started || m.stopped) return;
    m.stopped = true;
  }
  // stop() closes the listening socket; the pool then drains the requests already accepted.
  m.http.stop();
  if (m.listenThread.joinable()) m.listenThread.join();
  if (m.janitor.joinable()) m.janitor.join();
  log::Info("stopped", {{"port", m.port}});
}

int Server::Port() const { return _impl->port; }
std::string Server::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_impl->port); }
Storage& Server::GetStorage() { return *_impl->storage; }

}  // namespace playerd
