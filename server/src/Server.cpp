/*
 * Runs the player service over HTTP: log-ins, profiles, player and title data, ranked statistics,
 * signed downloads and admin calls. Start prepares storage, the board index and the route table
 * before it accepts requests; Dispatch then picks a route, whose handler checks the caller and the
 * input, writes to storage and only afterwards updates the index or the caches. Handlers report
 * failure by throwing, and the wrapper round them turns that into a JSON answer. Storage holds the
 * lasting record, while sessions, profiles and pages are in-memory caches, each behind its own
 * mutex, that may be emptied at any time.
 */
#include "playerd/Server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "BoardIndex.h"
#include "Crypto.h"
#include "GeoIpLocator.h"
#include "Http.h"
#include "RateLimiter.h"
#include "Requests.h"
#include "Validation.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {

using json = nlohmann::json;
namespace route = playerprotocol::route;
namespace field = playerprotocol::field;
namespace param = playerprotocol::param;
namespace header = playerprotocol::header;
namespace error = playerprotocol::error;
namespace value = playerprotocol::value;

namespace {

const char* kVersion = "1.0.0";

// Wall-clock time, because expiry times are stored and compared again by later runs and other
// instances, where a monotonic clock would mean nothing.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The replace handler turns invalid UTF-8 into the replacement character; with the default handler
// dump would throw on such a string and the whole answer would be lost.
void SendJson(http::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// Fields in `extra` land beside code and message at the top level, as the current version does in
// a version conflict, so an extra field must not reuse those two names. Retry-After is sent only
// for a positive wait.
void SendError(http::Response& res, const ApiError& e) {
  json body = {{field::kCode, e.code}, {field::kMessage, e.message}};
  for (auto& [k, v] : e.extra.items()) body[k] = v;
  if (e.retryAfter > 0) res.set_header(header::kRetryAfter, std::to_string(e.retryAfter));
  SendJson(res, e.status, body);
}

using request::ParseRange;
using request::RequireStorable;
using request::SplitKeys;
using request::StringField;

json ParseBody(const http::Request& req) { return request::Body(req.body); }

// The fallback is returned without a range check, so callers must pass one that already lies
// within lo..hi.
int64_t IntParam(const http::Request& req, const char* name, int64_t fallback, int64_t lo, int64_t hi) {
  if (!req.has_param(name)) return fallback;
  return request::Integer(name, req.get_param_value(name), lo, hi);
}

// An unknown country gives an empty array rather than an entry holding the unknown-country value.
json Locations(const std::string& country) {
  json arr = json::array();
  if (!country.empty()) arr.push_back({{field::kCountryCode, country}});
  return arr;
}

}  // namespace

// Everything the server owns. Member order matters: the limiters and the board index are built
// from `config`, so it must be declared before them. Handlers and the janitor thread keep a
// pointer to this object, so it must stay at one address and outlive them; the Server destructor
// calls Stop first for that reason.
struct Server::Impl {
  Config config;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<GeoIpLocator> geo;
  std::unique_ptr<http::HttpServer> http;
  std::thread janitor;
  // Guards `stopping` and `stopped`, and is the mutex under which both the janitor and Wait sleep
  // on stopCv.
  std::mutex stopMutex;
  std::condition_variable stopCv;
  // Tells the janitor and Wait to finish; Stop sets it even when the server was never started.
  bool stopping = false;
  // Marks that one Stop call has taken on the shutdown, so later calls return at once.
  bool stopped = false;
  bool started = false;
  int port = 0;
  // HMAC key of the download addresses. Set in Start before requests are served and only read
  // afterwards, so it needs no lock.
  std::string signingSecret;

  RateLimiter writeLimiter;
  RateLimiter loginLimiter;
  RateLimiter adminFailures;
  // Filled in the constructor and read-only from then on, so request threads read it without a
  // lock.
  std::vector<validate::Cidr> trustedProxies;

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
  // Compared as a whole and only for equality: a new epoch empties the cache even if the version
  // number happens to be the same.
  std::pair<std::string, uint64_t> profilesAt;

  // Rendered top pages: the most read answer of the service is rebuilt only after the board or a
  // profile changed.
  struct Page {
    // Handed back to the index on the next request for this page, so that it can answer
    // "unchanged" instead of sending the rows.
    BoardVersions versions;
    std::string body;
  };
  std::mutex pageMutex;
  std::unordered_map<std::string, Page> pages;

  // The last stamp handed out by Stamp, shared by all request threads.
  std::atomic<int64_t> lastStamp{0};

  // The initialisers read `config`, not `c`, which has been moved from by then. Dividing by 60.0
  // keeps the fraction: 10 failures per minute become about 0.167 per second with a burst of 10.
  Impl(Config c, std::unique_ptr<Storage> s)
      : config(std::move(c)),
        storage(std::move(s)),
        writeLimiter(config.writeRatePerSecond, config.writeBurst),
        loginLimiter(config.loginRatePerSecond, config.loginBurst),
        adminFailures(config.adminFailuresPerMinute / 60.0, config.adminFailuresPerMinute),
        boards(OpenBoardIndex(config)) {
    for (const auto& p : config.trustedProxies) {
      validate::Cidr c;
      // An entry that does not parse is left out, so it grants no trust.
      if (validate::ParseCidr(p, c)) trustedProxies.push_back(c);
    }
  }

  // Microsecond stamps, strictly increasing within this process: the tie order of boards.
  int64_t Stamp() {
    // Takes the clock, or one more than the last stamp if the clock has not passed it. With the
    // last stamp at 1000 and a clock of 1000 the result is 1001; if the clock then steps back to
    // 900, the next one is 1002.
    int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    int64_t prev = lastStamp.load();
    while (true) {
      int64_t next = std::max(now, prev + 1);
      // On failure the exchange loads the current value into `prev`, so the next round starts from
      // the stamp another thread just took. Two threads can't return the same number.
      if (lastStamp.compare_exchange_weak(prev, next)) return next;
    }
  }

  bool Trusted(const std::string& address) const {
    return std::any_of(trustedProxies.begin(), trustedProxies.end(),
                       [&](const auto& c) { return validate::InCidr(address, c); });
  }

  // Each trusted proxy appends the address it was reached from, so reading right to left across
  // every X-Forwarded-For line, the first entry no trusted proxy could have written is the client.
  // Everything left of it was written by the client itself and means nothing.
  std::string ClientAddress(const http::Request& req) const {
    // A peer that is not a trusted proxy is itself the client, and its forwarding header is
    // ignored. Otherwise, with the header "A, C, P" and P trusted, the loop below passes P and
    // returns C; A is never looked at.
    std::string address = req.remote_addr;
    if (trustedProxies.empty() || !Trusted(address)) return address;
    std::vector<std::string> hops;
    for (const auto& line : req.header_values(header::kForwardedFor)) {
      std::stringstream in(line);
      for (std::string hop; std::getline(in, hop, ',');) {
        // A blank hop ends up empty: the first erase removes everything when no other character is
        // found, and the second then starts at 0. The empty text fails to parse below.
        hop.erase(0, hop.find_first_not_of(" \t"));
        hop.erase(hop.find_last_not_of(" \t") + 1);
        hops.push_back(hop);
      }
    }
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
      validate::Cidr parsed;
      // A hop must be a single full address, 32 bits for IPv4 or 128 for IPv6; a network range is
      // treated as garbage.
      if (!validate::ParseCidr(*it, parsed) || parsed.prefix != (parsed.family == 4 ? 32 : 128))
        return address;  // garbage: stop at the proxy
      if (!Trusted(*it)) return *it;
      // Remembers the furthest trusted proxy reached, which is the answer if the next hop is
      // garbage or the list runs out.
      address = *it;
    }
    return address;
  }

  // ---- authentication -------------------------------------------------------------------------

  int64_t Authenticate(const http::Request& req) {
    // Turns the bearer ticket into a player id: check the form, hash the ticket, look in the
    // session cache, then ask storage and cache what it says. Handlers call it before reading
    // anything else from the request, so a caller without a session learns only that.
    std::string h = req.get_header_value(header::kAuthorization);
    const std::string prefix = header::kBearerPrefix;
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0)
      throw ApiError{401, error::kNotAuthenticated, "send the session ticket as Authorization: Bearer <ticket>"};
    std::string ticket = h.substr(prefix.size());
    // Login issues 32 random bytes as 64 hex characters, so any other length is refused without
    // hashing or a storage query.
    if (ticket.size() != 64)
      throw ApiError{401, error::kInvalidSession, "the session ticket is unknown or has expired"};
    std::string hash = crypto::Sha256Hex(ticket);
    int64_t now = NowSeconds();
    // With a shared index another instance may have logged the player out, so this block is
    // skipped and storage is asked each time.
    if (!boards->Shared()) {
      std::lock_guard l(sessionMutex);
      auto it = sessions.find(hash);
      if (it != sessions.end()) {
        // A session is valid while expiresAt is later than now; at the very second it expires it
        // is already refused. The expired entry is dropped here without asking storage.
        if (it->second.expiresAt > now) return it->second.playerId;
        sessions.erase(it);
        throw ApiError{401, error::kInvalidSession, "the session ticket is unknown or has expired"};
      }
    }
    int64_t expires = 0;
    // Reached after a restart, after the cache was emptied, or for an unknown ticket. The caching
    // below makes the next request of this session skip the query.
    auto player = storage->SessionPlayer(hash, now, expires);
    if (!player) throw ApiError{401, error::kInvalidSession, "the session ticket is unknown or has expired"};
    CacheSession(hash, *player, expires);
    return *player;
  }

  // Does nothing with a shared index, matching the check in Authenticate, which would not read the
  // entry anyway.
  void CacheSession(const std::string& hash, int64_t playerId, int64_t expires) {
    if (boards->Shared()) return;
    std::lock_guard l(sessionMutex);
    if (sessions.size() > 500000) sessions.clear();  // a cache: storage still knows every session
    sessions[hash] = Session{playerId, expires};
  }

  void RequireAdmin(const http::Request& req) {
    // Must come before the comparison below: with no key configured there is nothing a caller
    // could rightly match, so every admin call is refused.
    if (config.adminKey.empty())
      throw ApiError{403, error::kAdminDisabled, "admin calls are refused until the server has an admin_key setting"};
    // Only failures spend the address's allowance, so a correct key is never slowed down, but
    // guessing is.
    std::string bucket = "x" + http::HttpServer::AddressKey(ClientAddress(req));
    int retry = 0;
    // Available only looks, Take below spends. Because this comes before the key check, an address
    // that has used up its failures gets 429 even with the right key, so the answer does not
    // reveal a lucky guess.
    if (!adminFailures.Available(bucket, retry))
      throw ApiError{429, error::kRateLimited, "too many failed admin attempts from this address; retry later",
                     json::object(), retry};
    if (!crypto::ConstantTimeEquals(req.get_header_value(header::kAdminKey), config.adminKey)) {
      adminFailures.Take(bucket, retry);
      throw ApiError{403, error::kAdminKeyInvalid, "the X-Admin-Key header is missing or wrong"};
    }
  }

  // One allowance per player, shared by profile, data and statistics writes. Handlers call it
  // after checking the input, so a malformed request spends nothing.
  void LimitWrite(int64_t playerId) {
    int retry = 0;
    if (!writeLimiter.Take("p" + std::to_string(playerId), retry))
      throw ApiError{429, error::kRateLimited, "too many writes; retry later", json::object(), retry};
  }

  // ---- players --------------------------------------------------------------------------------

  PlayerRow ResolvePlayer(const std::string& id, int64_t caller) {
    // The word for "me" is looked up by the caller's internal id, anything else by public id. A
    // badly formed id gets the same 404 as an unknown one, without a storage query.
    if (id == route::kMe) {
      auto rows = storage->PlayersByIds({caller});
      if (rows.empty()) throw ApiError{404, error::kPlayerNotFound, "no such player"};
      return rows.front();
    }
    if (!validate::PublicPlayerId(id)) throw ApiError{404, error::kPlayerNotFound, "no such player"};
    auto p = storage->PlayerByPublicId(id);
    if (!p) throw ApiError{404, error::kPlayerNotFound, "no such player"};
    return *p;
  }

  // Called once the change is stored; the answer to the change waits for it, so no instance
  // serves the old profile after the change was acknowledged.
  void ForgetProfile(int64_t playerId) {
    {
      // The lock is released before the index is called, so a slow index doesn't block readers of
      // the cache. ProfileChanged can throw BoardIndexUnavailable; the change is stored by then,
      // so a caller that lets it through answers 503 for a write that did take effect.
      std::lock_guard l(profileMutex);
      profiles.erase(playerId);
    }
    boards->ProfileChanged();
  }

  // `versions`: what the index reported with the rows. A reader that read its version before a
  // change empties the cache of the readers after it at worst: it never serves their rows.
  std::unordered_map<int64_t, PlayerRow> Profiles(const std::vector<int64_t>& ids, const BoardVersions& versions) {
    // Returns what the cache holds and fetches the remainder in one query. Ids without a stored
    // player are simply absent from the result, so callers must use find.
    std::unordered_map<int64_t, PlayerRow> out;
    if (ids.empty()) return out;
    std::pair<std::string, uint64_t> at{versions.epoch, versions.profiles};
    std::vector<int64_t> missing;
    {
      std::lock_guard l(profileMutex);
      // Any difference in epoch or version empties the cache, since the index does not say which
      // player changed.
      if (at != profilesAt) {
        profiles.clear();
        profilesAt = at;
      }
      for (int64_t id : ids) {
        auto it = profiles.find(id);
        if (it != profiles.end())
          out.emplace(id, it->second);
        else
          missing.push_back(id);
      }
    }
    if (!missing.empty()) {
      // Queried without the lock, so other requests can use the cache meanwhile; the state must
      // therefore be checked again afterwards.
      auto rows = storage->PlayersByIds(missing);
      std::lock_guard l(profileMutex);
      if (profiles.size() > 100000) profiles.clear();
      // False if another request moved the cache to a different version during the query. Rows
      // read at version 7 may predate the change behind version 8, so they go into this answer but
      // not into the cache.
      bool cacheable = at == profilesAt;
      for (auto& r : rows) {
        if (cacheable) profiles[r.id] = r;
        out.emplace(r.id, r);
      }
    }
    return out;
  }

  // Empty text in storage means "not set": name and avatar go out as null, the country as the
  // unknown-country value.
  static json ProfileJson(const PlayerRow& p) {
    return {{field::kPlayerId, p.publicId},
            {field::kDisplayName, p.displayName.empty() ? json(nullptr) : json(p.displayName)},
            {field::kAvatarUrl, p.avatarUrl.empty() ? json(nullptr) : json(p.avatarUrl)},
            {field::kCountryCode, p.countryCode.empty() ? value::kUnknownCountry : p.countryCode},
            {field::kLocations, Locations(p.countryCode)},
            {field::kCreatedAt, p.createdAt},
            {field::kLastLoginAt, p.lastLoginAt}};
  }

  // ---- boards ---------------------------------------------------------------------------------

  // `known`: a profile the caller already holds (the player an around-query is centred on).
  json RowsJson(const BoardPage& page, const PlayerRow* known = nullptr) {
    // Joins the index's rows, which hold internal ids, with the profiles to show. A `known` player
    // is left out of the lookup and added afterwards, which saves a query when it is the only row.
    const auto& rows = page.rows;
    std::vector<int64_t> ids;
    for (auto& r : rows)
      if (!known || r.playerId != known->id) ids.push_back(r.playerId);
    auto profs = Profiles(ids, page.versions);
    if (known) profs.emplace(known->id, *known);
    json out = json::array();
    for (auto& r : rows) {
      auto it = profs.find(r.playerId);
      // A row whose player has no profile is dropped. Positions come from the index, so the
      // remaining rows keep theirs and a gap shows.
      if (it == profs.end()) continue;
      const auto& p = it->second;
      out.push_back({{field::kPosition, r.position},
                     {field::kValue, r.value},
                     {field::kPlayerId, p.publicId},
                     {field::kDisplayName, p.displayName.empty() ? json(nullptr) : json(p.displayName)},
                     {field::kAvatarUrl, p.avatarUrl.empty() ? json(nullptr) : json(p.avatarUrl)},
                     {field::kCountryCode, p.countryCode.empty() ? value::kUnknownCountry : p.countryCode},
                     {field::kLocations, Locations(p.countryCode)}});
    }
    return out;
  }

  // ---- routes ---------------------------------------------------------------------------------

  // Handlers may take the request's body (an upload is moved on to storage, never copied).
  using Handler = std::function<void(http::Request&, http::Response&)>;
  // One entry of the route table. The pattern must match the whole path, and is compiled once at
  // start rather than per request.
  struct Route {
    const char* method;
    std::regex pattern;
    Handler handler;
    bool ranges;  // serves Range requests itself
  };
  // Filled by Routes before the HTTP server starts and not changed afterwards, so request threads
  // read it without a lock. The first entry that fits both path and method wins.
  std::vector<Route> routes;
  void Get(const std::string& pattern, Handler h, bool ranges = false) {
    routes.push_back({"GET", std::regex(pattern), std::move(h), ranges});
  }
  void Post(const std::string& pattern, Handler h) {
    routes.push_back({"POST", std::regex(pattern), std::move(h), false});
  }
  void Put(const std::string& pattern, Handler h) {
    routes.push_back({"PUT", std::regex(pattern), std::move(h), false});
  }
  // A route with one path segment as parameter: prefix + segment + suffix.
  static constexpr const char* kSegment = "([^/]+)";
  // The prefix "/a/" with the suffix "/b" matches /a/x/b but not /a/x/y/b, as a segment can't hold
  // a slash. Prefix and suffix become part of a regular expression unescaped, so a dot in them
  // would match any character.
  static std::string Seg(const std::string& prefix, const char* suffix = "") { return prefix + kSegment + suffix; }

  void Dispatch(http::Request& req, http::Response& res) {
    // HEAD runs the GET handler, so handlers need no case of their own for it.
    std::string method = req.method == "HEAD" ? "GET" : req.method;
    bool pathKnown = false;
    for (const auto& r : routes) {
      std::smatch m;
      if (!std::regex_match(req.path, m, r.pattern)) continue;
      pathKnown = true;
      // The same path may be listed again under another method, so the search goes on. If none
      // fits, `pathKnown` makes the answer 405 instead of 404.
      if (method != r.method) continue;
      // Index 0 is the whole path; the handlers' first parameter is at index 1.
      req.matches.assign(m.begin(), m.end());
      if (!r.ranges && req.has_header("Range"))
        return SendError(
            res, {416, error::kRangeNotSupported, "API answers are sent whole; send the request without Range"});
      return r.handler(req, res);
    }
    if (pathKnown) return SendError(res, {405, error::kMethodNotAllowed, "method not allowed"});
    SendError(res, {404, error::kNotFound, "no such call"});
  }

  // Gives every handler the same error answers. The specific types must be caught before
  // std::exception, or their status would be lost in a plain 500. An unexpected error's text goes
  // to the log and the client gets a fixed sentence. An index failure becomes 503 with a
  // Retry-After of 1. Headers set before the throw stay on the response.
  Handler Wrap(Handler h) {
    return [this, h](http::Request& req, http::Response& res) {
      try {
        h(req, res);
      } catch (const ApiError& e) {
        SendError(res, e);
      } catch (const BoardIndexUnavailable& e) {
        SendError(res,
                  {503, e.rebuilding ? "BoardIndexRebuilding" : "BoardIndexUnavailable", e.what(), json::object(), 1});
      } catch (const std::exception& e) {
        log::Error("request failed", {{"method", req.method}, {"path", req.path}, {"error", e.what()}});
        SendError(res, {500, error::kInternalError, "the server could not complete the request"});
      }
    };
  }

  void Routes() {
    // Needs no ticket. Only a failed storage ping makes it 503; the index is named in the answer
    // but not probed.
    Get(route::kHealth, Wrap([this](const http::Request&, http::Response& res) {
          bool ok = storage->Ping();
          SendJson(res, ok ? 200 : 503,
                   {{field::kStatus, ok ? "ok" : "storage unavailable"},
                    {field::kStorage, storage->Kind()},
                    {"boardIndex", boards->Kind()},
                    {field::kVersion, kVersion}});
        }));

    Post(route::kLogin, Wrap([this](const http::Request& req, http::Response& res) { Login(req, res); }));

    Post(route::kLogout, Wrap([this](const http::Request& req, http::Response& res) {
           // Also proves that the header has the bearer prefix and a 64-character ticket, which
           // the substr below depends on.
           Authenticate(req);
           std::string hash = crypto::Sha256Hex(
               req.get_header_value(header::kAuthorization).substr(std::string(header::kBearerPrefix).size()));
           // Storage first: if the cache entry went first, a request arriving in between could
           // load the session from storage into the cache again.
           storage->DeleteSession(hash);
           {
             std::lock_guard l(sessionMutex);
             sessions.erase(hash);
           }
           SendJson(res, 200, json::object());
         }));

    Get(Seg(route::kPlayers, route::kProfileSuffix), Wrap([this](const http::Request& req, http::Response& res) {
          int64_t caller = Authenticate(req);
          SendJson(res, 200, ProfileJson(ResolvePlayer(req.matches[1], caller)));
        }));

    Put(route::kMyDisplayName, Wrap([this](const http::Request& req, http::Response& res) {
          int64_t caller = Authenticate(req);
          json body = ParseBody(req);
          // `sent` is the text as received, `name` what the check makes of it. The second is what
          // gets stored and returned, so clients should show the answer rather than their own
          // input.
          std::string sent = StringField(body, field::kDisplayName, true), name, why;
          if (!validate::DisplayName(sent, name, why)) throw ApiError{400, error::kInvalidDisplayName, why};
          LimitWrite(caller);
          storage->SetDisplayName(caller, name);
          ForgetProfile(caller);
          SendJson(res, 200, {{field::kDisplayName, name}});
        }));

    Put(route::kMyAvatarUrl, Wrap([this](const http::Request& req, http::Response& res) {
          int64_t caller = Authenticate(req);
          json body = ParseBody(req);
          std::string url = StringField(body, field::kAvatarUrl, false);
          if (!validate::AvatarUrl(url))
            throw ApiError{400, error::kInvalidParameter, "avatarUrl must be an http(s) URL of at most 512 characters"};
          // The order is the same for both profile fields: check, spend the allowance, store,
          // forget. Forgetting before storing would let another request cache the old row again.
          LimitWrite(caller);
          storage->SetAvatarUrl(caller, url);
          ForgetProfile(caller);
          // An empty address means no picture and is returned as null, the same way ProfileJson
          // shows it.
          SendJson(res, 200, {{field::kAvatarUrl, url.empty() ? json(nullptr) : json(url)}});
        }));

    Get(Seg(route::kPlayers, route::kDataSuffix), Wrap([this](const http::Request& req, http::Response& res) {
          int64_t caller = Authenticate(req);
          PlayerRow p = ResolvePlayer(req.matches[1], caller);
          std::vector<std::string> keys;
          if (req.has_param(param::kKeys)) keys = SplitKeys(req.get_param_value(param::kKeys));
          // Compares internal ids, so players who ask by their own public id see their private
          // entries too.
          bool own = p.id == caller;
          json data = json::object();
          for (auto& e : storage->PlayerData(p.id)) {
            if (!own && e.permission == Permission::Private) continue;  // never shown to others
            // An empty key list means no filter. Requested keys that don't exist are missing from
            // the answer and cause no error.
            if (!keys.empty() && std::find(keys.begin(), keys.end(), e.key) == keys.end()) continue;
            data[e.key] = {{field::kValue, e.value},
                           {field::kPermission, e.permission == Permission::Public ? value::kPublic : value::kPrivate},
                           {field::kVersion, e.version},
                           {field::kUpdatedAt, e.updatedAt}};
          }
          SendJson(res, 200, {{field::kPlayerId, p.publicId}, {field::kData, data}});
        }));

    Put(Seg(route::kMyData), Wrap([this](const http::Request& req, http::Response& res) {
          int64_t caller = Authenticate(req);
          std::string key = req.matches[1];
          if (!validate::Key(key))
            throw ApiError{400, error::kInvalidKey, "keys are 1-64 characters of A-Z a-z 0-9 _ - ."};
          auto write = request::ReadDataWrite(ParseBody(req));
          DataEntry e;
          e.key = key;
          e.value = std::move(write.value);
          e.permission = write.permission;
          const WriteCondition& cond = write.condition;
          LimitWrite(caller);
          e.updatedAt = NowSeconds();
          // The version condition and the entry limit travel with the write instead of being
          // checked here, because another request could change the entry between a check and the
          // write.
          auto r = storage->WritePlayerData(caller, e, cond, limits::kPlayerEntriesMax);
          // The conflict answer carries the stored version, so the client can read the entry again
          // and retry against it.
          if (r.status == DataWriteResult::Status::Conflict)
            throw ApiError{409,
                           error::kVersionConflict,
                           "the stored entry has a different version",
                           {{field::kCurrentVersion, r.version}}};
          if (r.status == DataWriteResult::Status::TooManyEntries)
            throw ApiError{400, error::kTooManyEntries, "a player holds at most 100 data entries"};
          SendJson(res, 200, {{field::kKey, key}, {field::kVersion, r.version}});
        }));

    Get(route::kTitleData, Wrap([this](const http::Request& req, http::Response& res) {
          // The player id is not needed; the call only demands a valid session.
          Authenticate(req);
          auto keys = SplitKeys(req.get_param_value(param::kKeys));
          if (keys.empty()) throw ApiError{400, error::kInvalidParameter, "keys must list at least one key"};
          if (keys.size() > limits::kTitleKeysPerRequest)
            throw ApiError{400, error::kInvalidParameter, "at most 50 keys per request"};
          for (const auto& k : keys)
            if (!validate::Key(k))
              throw ApiError{400, error::kInvalidKey, "keys are 1-64 characters of A-Z a-z 0-9 _ - ."};
          json data = json::object();
          // Keys without a stored value are left out, so a client must expect fewer entries than
          // it asked for.
          for (auto& [k, v] : storage->TitleData(keys)) data[k] = v;
          SendJson(res, 200, {{field::kData, data}});
        }));

    Post(route::kMyStatistics, Wrap([this](const http::Request& req, http::Response& res) {
           int64_t caller = Authenticate(req);
           PostStatistics(caller, ParseBody(req), res);
         }));

    Get(Seg(route::kLeaderboards), Wrap([this](const http::Request& req, http::Response& res) {
          Authenticate(req);
          // A name that cannot be a statistic is not one: the index is never asked.
          if (!validate::Key(req.matches[1])) throw ApiError{404, error::kStatisticNotFound, "no such statistic"};
          int64_t start = IntParam(req, param::kStart, 0, 0, 1000000000);
          int64_t count = IntParam(req, param::kCount, limits::kLeaderboardRowsMax, 1, limits::kLeaderboardRowsMax);
          // Uses the values after defaults are applied, so a request without a count shares its
          // page with one that spells out the maximum. The bar can't occur in a valid name, which
          // keeps different requests apart.
          std::string key = req.matches[1] + "|" + std::to_string(start) + "|" + std::to_string(count);
          // A copy, not a pointer into the map: another request may replace or clear the entry
          // while the index is being asked.
          std::optional<Page> cached;
          {
            std::lock_guard l(pageMutex);
            auto it = pages.find(key);
            if (it != pages.end()) cached = it->second;
          }
          // The index's versions are read with the rows (one round trip with Redis), so a page cached
          // here is served only while no instance has changed the board or a profile since.
          BoardPage page = boards->Top(req.matches[1], start, count, cached ? &cached->versions : nullptr);
          if (!page.found) throw ApiError{404, error::kStatisticNotFound, "no such statistic"};
          // Relies on Top reporting "unchanged" only when it was given versions to compare;
          // `cached` is empty otherwise.
          if (page.unchanged) {
            res.status = 200;
            res.set_content(cached->body, "application/json");
            return;
          }
          // Written out here rather than through SendJson because the finished text is also what
          // gets cached; the dump settings are the same, so both paths send equal bytes.
          json body = {{field::kStatistic, req.matches[1]}, {field::kEntries, RowsJson(page)}};
          std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
          {
            std::lock_guard l(pageMutex);
            // Clients choose start and count, so the number of different pages needs a bound.
            // Emptying the map costs only a rebuild of pages that are asked for again.
            if (pages.size() > 1000) pages.clear();
            // Stored under the versions that came with the rows, so a change made while this page
            // was being built causes a rebuild on the next request.
            pages[key] = Page{page.versions, text};
          }
          res.status = 200;
          res.set_content(text, "application/json");
        }));

    Get(Seg(route::kLeaderboards, route::kAroundInfix) + kSegment,
        Wrap([this](const http::Request& req, http::Response& res) {
          int64_t caller = Authenticate(req);
          if (!validate::Key(req.matches[1])) throw ApiError{404, error::kStatisticNotFound, "no such statistic"};
          int64_t count = IntParam(req, param::kCount, 1, 1, limits::kLeaderboardRowsMax);
          PlayerRow p;
          // The board's existence is asked only after the player lookup failed, so a good request
          // makes no extra index call.
          try {
            p = ResolvePlayer(req.matches[2], caller);
          } catch (const ApiError&) {
            // A board that does not exist is the first thing wrong with the request.
            if (!boards->Size(req.matches[1])) throw ApiError{404, error::kStatisticNotFound, "no such statistic"};
            throw;
          }
          BoardPage page = boards->Around(req.matches[1], p.id, count);
          if (!page.found) throw ApiError{404, error::kStatisticNotFound, "no such statistic"};
          // Passing the player just read saves looking it up again for its own row.
          SendJson(res, 200, {{field::kStatistic, req.matches[1]}, {field::kEntries, RowsJson(page, &p)}});
        }));

    Get(Seg(route::kContent, route::kDownloadUrlSuffix), Wrap([this](const http::Request& req, http::Response& res) {
          Authenticate(req);
          std::string key = req.matches[1];
          if (!validate::Key(key)) throw ApiError{404, error::kContentNotFound, "no such content file"};
          std::string method = req.has_param(param::kMethod) ? req.get_param_value(param::kMethod) : "GET";
          if (method != "GET") throw ApiError{400, error::kInvalidParameter, "method must be GET"};
          // Checked up front, so a client learns of a missing file here and not from a signed
          // address that leads nowhere.
          if (!storage->Content(key)) throw ApiError{404, error::kContentNotFound, "no such content file"};
          int64_t expires = NowSeconds() + config.downloadUrlTtlSeconds;
          // The line break keeps key and expiry apart. Without it, key a1 with expiry 23 and key a
          // with expiry 123 would both sign the text a123. The download handler must build exactly
          // the same text.
          std::string sig = crypto::HmacSha256Hex(signingSecret, key + "\n" + std::to_string(expires));
          std::string url = PublicBase() + "/v1/content/" + key + "?expires=" + std::to_string(expires) +
                            "&signature=" + sig;
          SendJson(res, 200, {{field::kUrl, url}, {field::kExpiresAt, expires}});
        }));

    // The download itself carries no ticket (engines fetch pictures with plain GETs), so the
    // address is signed and expires instead.
    Get(Seg(route::kContent), Wrap([this](const http::Request& req, http::Response& res) {
          std::string key = req.matches[1];
          // A missing expiry counts as 0, which lies in the past and is refused below.
          int64_t expires = IntParam(req, param::kExpires, 0, 0, 99999999999);
          std::string sig = req.get_param_value(param::kSignature);
          // Recomputed from the request's own key and expiry, so altering either one makes the
          // signature differ. This also works on any instance that shares the database, since the
          // secret is read from there.
          std::string want = crypto::HmacSha256Hex(signingSecret, key + "\n" + std::to_string(expires));
          // The address still works during the second in which it expires. Both failures give the
          // same answer, and the file is looked up only after this check.
          if (!crypto::ConstantTimeEquals(sig, want) || expires < NowSeconds())
            throw ApiError{403, error::kInvalidSignature, "the download address is invalid or has expired"};
          if (!validate::Key(key)) throw ApiError{404, error::kContentNotFound, "no such content file"};
          auto file = storage->Content(key);
          if (!file) throw ApiError{404, error::kContentNotFound, "no such content file"};
          // Uploaded files may hold any bytes: nosniff keeps a browser to the declared type, and
          // the sandbox policy stops an uploaded page from running scripts as part of this site.
          // With max-age a browser may go on using its copy for an hour, even past the address's
          // expiry.
          res.set_header("X-Content-Type-Options", "nosniff");
          res.set_header("Content-Security-Policy", "sandbox");
          res.set_header("Cache-Control", "private, max-age=3600");
          res.set_header("Accept-Ranges", "bytes");
          // Taken now because the data is moved out of `file` at the end.
          size_t size = file->data.size();
          if (req.has_header("Range")) {
            size_t from = 0, to = 0;
            if (!ParseRange(req.get_header_value("Range"), size, from, to)) {
              // The header survives the throw, since the wrapper writes the error into this same
              // response.
              res.set_header("Content-Range", "bytes */" + std::to_string(size));
              throw ApiError{416, error::kRangeNotSatisfiable, "send one range of bytes=FIRST-LAST within the file"};
            }
            res.status = 206;
            res.set_header("Content-Range",
                           "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
            // Both ends are inclusive, hence the + 1: bytes 0 to 99 of a 500-byte file are 100
            // bytes, announced as "bytes 0-99/500".
            res.set_content(file->data.substr(from, to - from + 1), file->contentType);
            return;
          }
          res.status = 200;
          res.set_content(std::move(file->data), file->contentType);
        }),
        true);

    // ---- admin ----
    Put(Seg(route::kAdminTitleData), Wrap([this](const http::Request& req, http::Response& res) {
          // The key is checked before the body is parsed. Admin writes do not spend a player's
          // write allowance.
          RequireAdmin(req);
          std::string key = req.matches[1];
          if (!validate::Key(key))
            throw ApiError{400, error::kInvalidKey, "keys are 1-64 characters of A-Z a-z 0-9 _ - ."};
          json body = ParseBody(req);
          std::string value = StringField(body, field::kValue, true);
          // Counts bytes, not characters, so text outside ASCII reaches the limit sooner.
          if (value.size() > limits::kTitleValueMax)
            throw ApiError{400, error::kValueTooLarge, "a title-data value holds at most 262144 bytes"};
          RequireStorable(value, field::kValue);
          storage->PutTitleData(key, value, NowSeconds());
          log::Info("title data written", {{field::kKey, key}, {"bytes", value.size()}});
          SendJson(res, 200, {{field::kKey, key}});
        }));

    Get(route::kAdminStatistics, Wrap([this](const http::Request& req, http::Response& res) {
          RequireAdmin(req);
          json out = json::array();
          // Definitions come from storage and player counts from the index; a statistic the index
          // does not hold is listed with 0.
          for (auto& d : storage->Statistics())
            out.push_back({{field::kName, d.name},
                           {field::kAggregation, d.aggregation},
                           {field::kPlayers, boards->Size(d.name).value_or(0)}});
          SendJson(res, 200, {{field::kStatistics, out}});
        }));

    // The slash is added here because the same constant, without it, is the address of the list
    // above.
    Put(Seg(std::string(route::kAdminStatistics) + "/"), Wrap([this](const http::Request& req, http::Response& res) {
          RequireAdmin(req);
          std::string name = req.matches[1];
          if (!validate::Key(name))
            throw ApiError{400, error::kInvalidKey, "statistic names are 1-64 characters of A-Z a-z 0-9 _ - ."};
          json body = ParseBody(req);
          std::string agg = StringField(body, field::kAggregation, true);
          if (agg != value::kLast && agg != value::kMax && agg != value::kSum)
            throw ApiError{400, error::kInvalidParameter, "aggregation must be last, max or sum"};
          DefineStatistic(name, agg);
          SendJson(res, 200, {{field::kName, name}, {field::kAggregation, agg}});
        }));

    Put(Seg(route::kAdminContent), Wrap([this](http::Request& req, http::Response& res) {
          // Still needed although the body limit in Configure looks at the key as well: that one
          // only picks the allowed size, and a smaller upload without the key gets this far.
          RequireAdmin(req);
          std::string key = req.matches[1];
          if (!validate::Key(key))
            throw ApiError{400, error::kInvalidKey, "keys are 1-64 characters of A-Z a-z 0-9 _ - ."};
          std::string type = req.get_header_value("Content-Type");
          // The type is sent back as a header on every download, so it may hold printable ASCII
          // only; a line break in it would break the header. Anything else is stored under the
          // generic type instead of being refused.
          bool printable = !type.empty() && type.size() <= 100 &&
                           std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
          if (!printable) type = "application/octet-stream";
          // Read before the body is moved into storage on the next line.
          size_t size = req.body.size();
          storage->PutContent(ContentFile{key, type, std::move(req.body), NowSeconds()});
          log::Info("content written", {{field::kKey, key}, {"bytes", size}});
          SendJson(res, 200, {{field::kKey, key}, {field::kSize, size}});
        }));
  }

  // Base of the download addresses. Trailing slashes are dropped because the caller adds a path
  // that starts with one.
  std::string PublicBase() const {
    if (!config.publicBaseUrl.empty()) {
      std::string b = config.publicBaseUrl;
      while (!b.empty() && b.back() == '/') b.pop_back();
      return b;
    }
    // An address that means "all interfaces" is not one a client can connect to, so loopback
    // stands in for it. Clients on other machines then need publicBaseUrl to be set.
    std::string host = config.listenAddress == "0.0.0.0" || config.listenAddress.empty() ? "127.0.0.1"
                                                                                         : config.listenAddress;
    // An IPv6 address contains colons and needs brackets, or the port could not be told apart from
    // it.
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
  }

  // Storage first, so if the index fails the definition is still kept. `agg` must be last, max or
  // sum: the parsed result is dereferenced without a check, and the route handler has already
  // refused other words.
  void DefineStatistic(const std::string& name, const std::string& agg) {
    storage->PutStatistic({name, agg}, NowSeconds());
    boards->Define(name, *ParseAggregation(agg));
  }

  void Login(const http::Request& req, http::Response& res) {
    // Spends the address's allowance before the body is parsed, so malformed and failed attempts
    // count too, unlike player writes, which are counted after the input checks.
    std::string address = ClientAddress(req);
    int retry = 0;
    if (!loginLimiter.Take("a" + http::HttpServer::AddressKey(address), retry))
      throw ApiError{429, error::kRateLimited, "too many log-ins from this address; retry later", json::object(),
                     retry};
    auto login = request::ReadLogin(ParseBody(req));
    const std::string& customId = login.customId;
    const bool create = login.createAccount;
    const std::string& regionCode = login.region;

    int64_t now = NowSeconds();
    bool created = false;
    // Custom ids are bearer secrets of a kind (whoever knows one logs in as that player), so
    // only their hash is stored.
    auto player = storage->FindOrCreatePlayer(
        crypto::Sha256Hex("velmar-custom-id\n" + customId), create,
        [] {
          // A public id for a new account: 16 hex characters in upper case. It is generated on
          // every log-in, since whether the account exists is known only after the call. The
          // unsigned char cast is there because toupper is undefined for negative values.
          std::string id = crypto::RandomHex(8);
          for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          return id;
        }(),
        now, created);
    // Nothing comes back when the account is unknown and the client did not ask to create one.
    if (!player)
      throw ApiError{404, error::kAccountNotFound, "no account has this custom id; log in with createAccount true"};

    // The address lookup wins over the region the client names, which serves only as a fallback.
    // If both are empty the country goes out as unknown.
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

    // The plain ticket leaves only in the answer below. Storage and the cache get its hash, and
    // the log line gets neither.
    std::string ticket = crypto::RandomHex(32);  // 256 bits
    std::string hash = crypto::Sha256Hex(ticket);
    int64_t expires = now + config.sessionTtlSeconds;
    // Stored before it is cached: if storing throws, no session is left that only this process
    // would know.
    storage->CreateSession(hash, player->id, expires);
    CacheSession(hash, player->id, expires);
    log::Info("login", {{"player", player->publicId},
                        {"created", created},
                        {"country", country.empty() ? value::kUnknownCountry : country}});
    SendJson(res, 200,
             {{field::kPlayerId, player->publicId},
              {field::kSessionTicket, ticket},
              {field::kExpiresAt, expires},
              {field::kNewlyCreated, created},
              {field::kCountryCode, country.empty() ? value::kUnknownCountry : country}});
  }

  // Works in three passes so that a post takes effect as a whole or not at all: every name must
  // exist, then every new value is worked out and range-checked, and only then is anything
  // written. The answer lists the resulting value of each statistic, including those that did not
  // change.
  void PostStatistics(int64_t caller, const json& body, http::Response& res) {
    std::map<std::string, int64_t> wanted = request::ReadStatistics(
        body);  // sorted: the answer lists the statistics by name
    std::vector<std::string> names;
    for (auto& [name, v] : wanted) names.push_back(name);
    // Holds off this player's other posts (on every instance) until the values are indexed.
    auto post = boards->BeginPost(caller, names);
    // Boards() runs parallel to `names`. One unknown name refuses the entire post, before it
    // spends the write allowance.
    for (size_t i = 0; i < names.size(); ++i)
      if (!post->Boards()[i]) throw ApiError{404, error::kStatisticNotFound, "no such statistic: " + names[i]};
    LimitWrite(caller);

    std::vector<StatisticValue> writes;
    json out = json::array();
    for (size_t i = 0; i < names.size(); ++i) {
      const auto& b = *post->Boards()[i];
      int64_t posted = wanted[names[i]];
      // With 40 held and 25 posted, "last" gives 25, "max" 40 and "sum" 65. A player without a
      // value yet gets the posted number whatever the aggregation.
      int64_t next = posted;
      if (b.value && b.aggregation == Aggregation::Max) next = std::max(*b.value, posted);
      if (b.value && b.aggregation == Aggregation::Sum) next = *b.value + posted;
      // The sum is formed in 64 bits, so 2147483647 + 1 arrives here as 2147483648 and is refused
      // instead of wrapping. Nothing has been written at this point, so the other statistics of
      // the post stay as they were.
      if (next < limits::kStatisticMin || next > limits::kStatisticMax)
        throw ApiError{400, error::kStatisticOutOfRange, "the sum would leave the range -2147483648..2147483647"};
      out.push_back({{field::kName, names[i]}, {field::kValue, next}});
      if (b.value && *b.value == next) continue;  // unchanged: keep the moment it was first reached
      // After the held stamp even when another instance's clock ran ahead of ours.
      writes.push_back(StatisticValue{names[i], caller, next, std::max(Stamp(), b.reachedAt + 1)});
    }
    if (!writes.empty()) {
      // Storage before the index: if this throws, Commit is not reached and boards don't show a
      // value that was never stored.
      storage->WriteStatisticValues(writes, NowSeconds());
      post->Commit(writes);
    }
    SendJson(res, 200, {{field::kStatistics, out}});
  }

  // Creates the HTTP server and fills the route table. It must run before Bind and Start, which
  // use both.
  void Configure() {
    http::Options o;
    o.workers = config.threads;
    o.loops = config.eventLoops;
    o.maxConnections = config.maxConnections;
    o.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    o.maxHeaderBytes = config.maxHeaderBytes;
    o.maxHeaderCount = config.maxHeaderCount;
    o.headerTimeoutSeconds = config.headerTimeoutSeconds;
    o.idleTimeoutSeconds = config.idleTimeoutSeconds;
    o.bodyMinBytesPerSecond = config.bodyMinBytesPerSecond;
    // Only a caller with the admin key may send a content-sized body: anyone else could make
    // every connection buffer max_content_bytes before the handler refused it.
    auto limit = [this](const http::Request& head) {
      // Decided from the request's head, before the body is read. rfind with position 0 tests
      // whether the path begins with the prefix.
      bool upload = head.path.rfind(route::kAdminContent, 0) == 0 && !config.adminKey.empty() &&
                    crypto::ConstantTimeEquals(head.get_header_value(header::kAdminKey), config.adminKey);
      return upload ? config.maxContentBytes : config.maxRequestBytes;
    };
    auto handle = [this](http::Request& req, http::Response& res) {
      // A second net behind Wrap, for what Dispatch itself throws, such as an error from matching
      // a pattern.
      try {
        Dispatch(req, res);
      } catch (const ApiError& e) {
        SendError(res, e);
      } catch (const std::exception& e) {
        log::Error("request failed", {{"method", req.method}, {"path", req.path}, {"error", e.what()}});
        // Starts from a blank response, so half-set headers or content do not end up in the error
        // answer.
        res = http::Response{};
        SendError(res, {500, error::kInternalError, "the server could not complete the request"});
      }
    };
    http::AccessLog access;
    // With the access log off the callback stays empty.
    if (config.accessLog) {
      access = [](const http::Request& req, int status) {
        // Path only: no query string, no headers, so no ticket, key or signature is written.
        log::Info("request",
                  {{"method", req.method}, {"path", req.path}, {field::kStatus, status}, {"remote", req.remote_addr}});
      };
    }
    http = std::make_unique<http::HttpServer>(o, limit, handle, access);
    Routes();
  }

  // Removes expired sessions from storage and from the cache until Stop is called. It starts with
  // a wait, so the first clean-up does not run at start.
  void JanitorLoop() {
    std::unique_lock l(stopMutex);
    while (!stopping) {
      // Has no predicate on purpose of the loop: an early wake-up merely cleans sooner, and a stop
      // request is seen by the check that follows.
      stopCv.wait_for(l, std::chrono::minutes(10));
      if (stopping) break;
      // The clean-up runs without stopMutex, so Stop can set its flag while a slow query is in
      // progress.
      l.unlock();
      // An exception that left the thread's function would end the whole process; after a failed
      // clean-up the next round tries again.
      try {
        int64_t n = storage->DeleteExpiredSessions(NowSeconds());
        if (n > 0) log::Info("expired sessions removed", {{"count", n}});
      } catch (const std::exception& e) {
        log::Warn("session clean-up failed", {{"error", e.what()}});
      }
      {
        // Uses the same boundary as Authenticate: expired once expiresAt is no later than now.
        std::lock_guard sl(sessionMutex);
        int64_t now = NowSeconds();
        for (auto it = sessions.begin(); it != sessions.end();)
          it = it->second.expiresAt <= now ? sessions.erase(it) : std::next(it);
      }
      l.lock();
    }
  }
};

namespace {
// The config is checked before storage is opened, so a refused config leaves the database as it was.
const Config& Checked(const Config& c) {
  c.Validate();
  return c;
}
}  // namespace

// `config` is copied into the second constructor, not moved: the order in which arguments are
// evaluated is unspecified, so a move could empty it before OpenStorage reads it.
Server::Server(Config config) : Server(config, OpenStorage(Checked(config))) {}

// Validates again for callers who bring their own storage. The comma operator makes the check run
// before the config is moved into Impl.
Server::Server(Config config, std::unique_ptr<Storage> storage)
    : _impl((config.Validate(), std::make_unique<Impl>(std::move(config), std::move(storage)))) {}

// May block for the configured drain time if the server is still running.
Server::~Server() { Stop(); }

// Brings the server up in a fixed order: tables, signing secret, location lookup, boards, routes,
// port, then requests. `started` is never reset, so a stopped server cannot be started again.
void Server::Start() {
  auto& m = *_impl;
  if (m.started) return;
  log::SetLevel(m.config.logLevel);
  // Must come before the secret is read, because the migrations create the meta table.
  m.storage->Migrate();
  auto secret = m.storage->Meta("content_signing_secret");
  if (!secret) {
    // Not PutMeta: a second instance starting at the same moment must not replace the first's
    // secret, or each would refuse the other's download addresses.
    m.storage->InsertMeta("content_signing_secret", crypto::RandomHex(32));
    // Read back rather than taken from the generated value: if another instance inserted first,
    // its secret is the one that counts.
    secret = m.storage->Meta("content_signing_secret");
  }
  m.signingSecret = *secret;
  m.geo = std::make_unique<GeoIpLocator>(m.config.geoipDatabase, m.config.geoipV6Database);
  // Done before the port is bound, so the first request already finds the boards filled.
  m.boards->Load(*m.storage);
  m.Configure();
  // The port has to be known before requests are served, because PublicBase puts it into download
  // addresses.
  m.port = m.http->Bind(m.config.listenAddress, m.config.port);
  m.http->Start();
  // Set only after binding succeeded; if Bind throws, Stop finds nothing to shut down.
  m.started = true;
  m.janitor = std::thread([&m] { m.JanitorLoop(); });
  log::Info("listening", {{"address", m.config.listenAddress},
                          {"port", m.port},
                          {field::kStorage, m.storage->Kind()},
                          {"boardIndex", m.boards->Kind()},
                          {"admin", !m.config.adminKey.empty()},
                          {field::kVersion, kVersion}});
}

// Returns when a stop is requested, not when it is complete, and at once if that has already
// happened. The predicate covers spurious wake-ups.
void Server::Wait() {
  std::unique_lock l(_impl->stopMutex);
  _impl->stopCv.wait(l, [this] { return _impl->stopping; });
}

void Server::Stop() { Stop(_impl->config.shutdownDrainSeconds); }

// The first call on a started server does the work; a later or concurrent one returns without
// waiting for the drain to end.
void Server::Stop(double drainSeconds) {
  auto& m = *_impl;
  {
    std::lock_guard l(m.stopMutex);
    // Set before the check below, so Wait returns even if the server was never started.
    m.stopping = true;
    m.stopCv.notify_all();
    if (!m.started || m.stopped) return;
    m.stopped = true;
  }
  // No new connections; requests in progress get `drainSeconds`, then what is left is closed.
  m.http->Stop(drainSeconds);
  // Must run without stopMutex: the janitor takes that mutex again after a clean-up, and joining
  // it while holding the lock would deadlock.
  if (m.janitor.joinable()) m.janitor.join();
  log::Info("stopped", {{"port", m.port}});
}

// 0 until Start has bound the port.
int Server::Port() const { return _impl->port; }
// Gives the loopback address whatever listenAddress or publicBaseUrl say, so it serves callers on
// the same machine.
std::string Server::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_impl->port); }
// The server keeps ownership, so the reference is valid only as long as the server lives. Writes
// made through it do not update the session cache, the profile cache or the board index.
Storage& Server::GetStorage() { return *_impl->storage; }

}  // namespace playerd
