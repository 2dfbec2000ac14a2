#include "playerd/Server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "Crypto.h"
#include "GeoIpLocator.h"
#include "Leaderboard.h"
#include "RateLimiter.h"
#include "Requests.h"
#include "Validation.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {

using json = nlohmann::json;

namespace {

const char* kVersion = "1.0.0";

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

using request::SplitKeys;
using request::StringField;

json ParseBody(const httplib::Request& req) { return request::Body(req.body); }

int64_t IntParam(const httplib::Request& req, const char* name, int64_t fallback, int64_t lo, int64_t hi) {
  if (!req.has_param(name)) return fallback;
  return request::Integer(name, req.get_param_value(name), lo, hi);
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

  // Boards by statistic name. The map changes only through the admin interface.
  std::shared_mutex boardsMutex;
  std::map<std::string, std::unique_ptr<Leaderboard>> boards;

  // Live sessions by ticket hash. Only this process creates or deletes them, so the cache is exact.
  struct Session {
    int64_t playerId;
    int64_t expiresAt;
  };
  std::mutex sessionMutex;
  std::unordered_map<std::string, Session> sessions;

  // Public profile fields of players recently shown on a board.
  std::mutex profileMutex;
  std::unordered_map<int64_t, PlayerRow> profiles;

  std::atomic<uint64_t> profileVersion{0};

  // Rendered top pages: the most read answer of the service is rebuilt only after the board or a
  // profile changed.
  struct Page {
    uint64_t boardVersion, profileVersion;
    std::string body;
  };
  std::mutex pageMutex;
  std::unordered_map<std::string, Page> pages;

  std::atomic<int64_t> lastStamp{0};

  // A player's statistic posts run one at a time (read current, store, index), so aggregation and
  // the index never see two posts of one player interleaved; different players run in parallel
  // and their storage writes can share one commit.
  std::array<std::mutex, 256> playerStripes;
  std::mutex& PlayerStripe(int64_t playerId) { return playerStripes[static_cast<size_t>(playerId) & 255]; }

  Impl(Config c, std::unique_ptr<Storage> s)
      : config(std::move(c)),
        storage(std::move(s)),
        writeLimiter(config.writeRatePerSecond, config.writeBurst),
        loginLimiter(config.loginRatePerSecond, config.loginBurst) {}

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
    {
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

  void ForgetProfile(int64_t playerId) {
    std::lock_guard l(profileMutex);
    profiles.erase(playerId);
    ++profileVersion;
  }

  std::unordered_map<int64_t, PlayerRow> Profiles(const std::vector<int64_t>& ids) {
    std::unordered_map<int64_t, PlayerRow> out;
    if (ids.empty()) return out;
    std::vector<int64_t> missing;
    {
      std::lock_guard l(profileMutex);
      for (int64_t id : ids) {
        auto it = profiles.find(id);
        if (it != profiles.end()) out.emplace(id, it->second);
        else missing.push_back(id);
      }
    }
    if (!missing.empty()) {
      uint64_t before = profileVersion.load();
      auto rows = storage->PlayersByIds(missing);
      std::lock_guard l(profileMutex);
      if (profiles.size() > 100000) profiles.clear();
      // A profile changed while we read: answer with what we read, but do not cache it.
      bool cacheable = profileVersion.load() == before;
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

  Leaderboard* Board(const std::string& name) {
    std::shared_lock l(boardsMutex);
    auto it = boards.find(name);
    return it == boards.end() ? nullptr : it->second.get();
  }

  void LoadBoards() {
    for (const auto& def : storage->Statistics()) {
      auto board = std::make_unique<Leaderboard>(def.aggregation);
      auto* b = board.get();
      storage->LoadStatisticValues(def.name, [b](const StatisticValue& v) { b->Apply(v.playerId, v.value, v.reachedAt); });
      log::Info("board loaded", {{"statistic", def.name}, {"aggregation", def.aggregation}, {"players", b->Size()}});

      std::unique_lock l(boardsMutex);
      boards[def.name] = std::move(board);
    }
  }

  // `known`: a profile the caller already holds (the player an around-query is centred on).
  json RowsJson(const std::vector<BoardRow>& rows, const PlayerRow* known = nullptr) {
    std::vector<int64_t> ids;
    for (auto& r : rows)
      if (!known || r.playerId != known->id) ids.push_back(r.playerId);
    auto profs = Profiles(ids);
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
               {{"status", ok ? "ok" : "storage unavailable"}, {"storage", storage->Kind()}, {"version", kVersion}});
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
      auto write = request::ReadDataWrite(ParseBody(req));
      DataEntry e;
      e.key = key;
      e.value = std::move(write.value);
      e.permission = write.permission;
      const WriteCondition& cond = write.condition;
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
      auto* board = Board(req.matches[1]);
      if (!board) throw ApiError{404, "StatisticNotFound", "no such statistic"};
      int64_t start = IntParam(req, "start", 0, 0, 1000000000);
      int64_t count = IntParam(req, "count", limits::kLeaderboardRowsMax, 1, limits::kLeaderboardRowsMax);
      std::string key = req.matches[1].str() + "|" + std::to_string(start) + "|" + std::to_string(count);
      uint64_t bv = board->Version(), pv = profileVersion.load();  // read before rendering
      {
        std::lock_guard l(pageMutex);
        auto it = pages.find(key);
        if (it != pages.end() && it->second.boardVersion == bv && it->second.profileVersion == pv) {
          res.status = 200;
          res.set_content(it->second.body, "application/json");
          return;
        }
      }
      json body = {{"statistic", req.matches[1].str()}, {"entries", RowsJson(board->Top(start, count))}};
      std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
      {
        std::lock_guard l(pageMutex);
        if (pages.size() > 1000) pages.clear();
        pages[key] = Page{bv, pv, text};
      }
      res.status = 200;
      res.set_content(text, "application/json");
    }));

    http.Get(R"(/v1/leaderboards/([^/]+)/around/([^/]+))", Wrap([this](const httplib::Request& req, httplib::Response& res) {
      int64_t caller = Authenticate(req);
      auto* board = Board(req.matches[1]);
      if (!board) throw ApiError{404, "StatisticNotFound", "no such statistic"};
      int64_t count = IntParam(req, "count", 1, 1, limits::kLeaderboardRowsMax);
      PlayerRow p = ResolvePlayer(req.matches[2], caller);
      SendJson(res, 200, {{"statistic", req.matches[1].str()}, {"entries", RowsJson(board->Around(p.id, count), &p)}});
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
      for (auto& d : storage->Statistics()) {
        auto* b = Board(d.name);
        out.push_back({{"name", d.name}, {"aggregation", d.aggregation}, {"players", b ? b->Size() : 0}});
      }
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
    std::unique_lock l(boardsMutex);
    auto it = boards.find(name);
    if (it == boards.end()) boards[name] = std::make_unique<Leaderboard>(agg);
    else it->second->SetAggregation(agg);
  }

  void Login(const httplib::Request& req, httplib::Response& res) {
    std::string address = ClientAddress(req);
    int retry = 0;
    if (!loginLimiter.Take("a" + address, retry))
      throw ApiError{429, "RateLimited", "too many log-ins from this address; retry later", json::object(), retry};
    auto login = request::ReadLogin(ParseBody(req));
    const std::string& customId = login.customId;
    const bool create = login.createAccount;
    const std::string& regionCode = login.region;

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
    ForgetProfile(player->id);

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
    std::map<std::string, int64_t> wanted = request::ReadStatistics(body);  // sorted: boards are locked in name order
    std::vector<std::pair<std::string, Leaderboard*>> targets;
    for (auto& [name, v] : wanted) {
      auto* b = Board(name);
      if (!b) throw ApiError{404, "StatisticNotFound", "no such statistic: " + name};
      targets.emplace_back(name, b);
    }
    LimitWrite(caller);

    std::lock_guard stripe(PlayerStripe(caller));
    std::vector<StatisticValue> writes;
    json out = json::array();
    for (auto& [name, b] : targets) {
      int64_t posted = wanted[name];
      auto cur = b->Current(caller);
      int64_t next = posted;
      if (cur && b->GetAggregation() == Leaderboard::Aggregation::Max) next = std::max(cur->first, posted);
      if (cur && b->GetAggregation() == Leaderboard::Aggregation::Sum) next = cur->first + posted;
      if (next < limits::kStatisticMin || next > limits::kStatisticMax)
        throw ApiError{400, "StatisticOutOfRange", "the sum would leave the range -2147483648..2147483647"};
      out.push_back({{"name", name}, {"value", next}});
      if (cur && cur->first == next) continue;  // unchanged: keep the moment it was first reached
      writes.push_back(StatisticValue{name, caller, next, Stamp()});
    }
    if (!writes.empty()) {
      storage->WriteStatisticValues(writes, NowSeconds());
      for (auto& w : writes) Board(w.statistic)->Apply(w.playerId, w.value, w.reachedAt);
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
    m.storage->PutMeta("content_signing_secret", crypto::RandomHex(32));
    secret = m.storage->Meta("content_signing_secret");
  }
  m.signingSecret = *secret;
  m.geo = std::make_unique<GeoIpLocator>(m.config.geoipDatabase, m.config.geoipV6Database);
  m.LoadBoards();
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
