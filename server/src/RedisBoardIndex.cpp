// The shared index: every board is a Redis sorted set that all instances read and write.
//
// A member is the stamp the value was reached at and the player key, both as 20 fixed-width
// digits (offset so negatives order too), and its score is minus the value: ZRANGE's ascending
// order (score, then member bytes) is then exactly the in-memory order — higher value, earlier
// stamp, lower player key. A hash per board maps the player to its member. Every read and write
// is one Lua script, so it sees the board as of one moment.
//
// Storage stays the source of truth. Values are applied only when their stamp is newer than the
// one held, so a rebuild racing live posts, or an apply retried late, never moves a player back.
// The index counts as present only while its "ready" key names the Redis run it was built on:
// an empty or restarted Redis is rebuilt from storage, by one instance at a time. The key also
// carries a token of that rebuild, the epoch of the change counters (they restart with it), so a
// cache never takes a counter of a new epoch for the same one of the old.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <iterator>
#include <map>
#include <thread>
#include <utility>

#include "BoardIndex.h"
#include "Crypto.h"
#include "RedisClient.h"
#include "playerd/Config.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {
namespace {

// KEYS: ready, the player's post lock, defs. ARGV: token, milliseconds, board names. Answers each
// board's aggregation ('' when there is no such board).
const RedisScript kBeginPost(R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 then return {'building'} end
if not redis.call('SET', KEYS[2], ARGV[1], 'NX', 'PX', ARGV[2]) then return {'busy'} end
local out = {'ok'}
for i = 3, #ARGV do out[#out + 1] = redis.call('HGET', KEYS[3], ARGV[i]) or '' end
return out
)lua");

// KEYS: lock, then z, p, v per board. ARGV: token, player, then member, score per board.
const RedisScript kEndPost(R"lua(
local n = 0
for b = 0, (#KEYS - 1) / 3 - 1 do
  local z, p, v = KEYS[2 + b * 3], KEYS[3 + b * 3], KEYS[4 + b * 3]
  local member, score = ARGV[3 + b * 2], ARGV[4 + b * 2]
  local old = redis.call('HGET', p, ARGV[2])
  if not old or string.sub(old, 1, 20) < string.sub(member, 1, 20) then
    if old then redis.call('ZREM', z, string.sub(old, 1, 40)) end
    redis.call('ZADD', z, score, member)
    redis.call('HSET', p, ARGV[2], member .. score)
    redis.call('INCR', v)
    n = n + 1
  end
end
if ARGV[1] ~= '' and redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return n
)lua");

// KEYS: z, p, v of one board. ARGV: player, member, score, repeated.
const RedisScript kApplyMany(R"lua(
local n = 0
for i = 1, #ARGV, 3 do
  local old = redis.call('HGET', KEYS[2], ARGV[i])
  if not old or string.sub(old, 1, 20) < string.sub(ARGV[i + 1], 1, 20) then
    if old then redis.call('ZREM', KEYS[1], string.sub(old, 1, 40)) end
    redis.call('ZADD', KEYS[1], ARGV[i + 2], ARGV[i + 1])
    redis.call('HSET', KEYS[2], ARGV[i], ARGV[i + 1] .. ARGV[i + 2])
    n = n + 1
  end
end
if n > 0 then redis.call('INCR', KEYS[3]) end
return n
)lua");

// The start of every read: KEYS ready, defs, z, v, profile version; ARGV[1] the board's name.
// Answers {tag, board version, profile version, epoch, rows, first position}.
const std::string kReadChecks = R"lua(
local epoch = redis.call('GET', KEYS[1])
if not epoch then return {'building'} end
if redis.call('HEXISTS', KEYS[2], ARGV[1]) == 0 then return {'absent'} end
local bv = redis.call('GET', KEYS[4]) or '0'
local pv = redis.call('GET', KEYS[5]) or '0'
)lua";

// ARGV: name, start, stop, the known board version, profile version and epoch.
const RedisScript kTop(kReadChecks + R"lua(
if bv == ARGV[4] and pv == ARGV[5] and epoch == ARGV[6] then return {'same', bv, pv, epoch} end
return {'rows', bv, pv, epoch, redis.call('ZRANGE', KEYS[3], ARGV[2], ARGV[3], 'WITHSCORES'), tonumber(ARGV[2])}
)lua");

// KEYS[6]: the board's player hash. ARGV: name, player, count.
const RedisScript kAround(kReadChecks + R"lua(
local h = redis.call('HGET', KEYS[6], ARGV[2])
local rank = h and redis.call('ZRANK', KEYS[3], string.sub(h, 1, 40))
if not rank then return {'rows', bv, pv, epoch, {}, 0} end
local count = tonumber(ARGV[3])
local size = redis.call('ZCARD', KEYS[3])
local start = rank - math.floor(count / 2)
if start > size - count then start = size - count end
if start < 0 then start = 0 end
return {'rows', bv, pv, epoch, redis.call('ZRANGE', KEYS[3], start, start + count - 1, 'WITHSCORES'), start}
)lua");

// KEYS: lock. ARGV: token, milliseconds. Extends a lock only while it is still ours.
const RedisScript kExtend(R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end
return 0
)lua");

const RedisScript kRelease(R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0
)lua");

constexpr int kPostLockMs = 5000;
constexpr int kRebuildLockMs = 30000;
constexpr size_t kRebuildBatch = 500;

std::string Digits(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%020" PRIu64, static_cast<uint64_t>(v) ^ (uint64_t{1} << 63));
  return buf;
}
int64_t FromDigits(const std::string& s, size_t at) {
  return static_cast<int64_t>(std::strtoull(s.substr(at, 20).c_str(), nullptr, 10) ^ (uint64_t{1} << 63));
}
std::string Member(int64_t reachedAt, int64_t playerId) { return Digits(reachedAt) + Digits(playerId); }
std::string Score(int64_t value) { return std::to_string(-value); }
int64_t ValueOfScore(const std::string& score) { return -std::llround(std::stod(score)); }
uint64_t Version(const RedisReply& r) { return std::strtoull(r.str.c_str(), nullptr, 10); }

const char* AggregationName(Aggregation a) {
  return a == Aggregation::Max ? "max" : a == Aggregation::Sum ? "sum" : "last";
}

class RedisBoardIndex final : public BoardIndex {
 public:
  explicit RedisBoardIndex(const Config& c)
      : _prefix(c.redisKeyPrefix),
        _redis(RedisSettings{c.redisHost, c.redisPort, c.redisPassword, c.redisConnections, c.redisTimeoutMs}),
        _timeoutMs(c.redisTimeoutMs) {
    _redis.OnConnect([this](const std::string& runId, const RedisClient::Runner& run) {
      {
        std::lock_guard l(_runMutex);
        _runId = runId;
      }
      // A Redis that restarted with its data on disk may have lost the last writes: rebuild.
      auto ready = run({"GET", Key("ready")});
      if (!ready.IsNil() && ready.str.rfind(runId + ":", 0) != 0) {
        log::Warn("board index: redis restarted, rebuilding from storage", {{"run", runId}});
        run({"DEL", Key("ready")});
      }
    });
    _worker = std::thread([this] { WorkerLoop(); });
  }

  ~RedisBoardIndex() override {
    {
      std::lock_guard l(_workMutex);
      _stopping = true;
    }
    _workCv.notify_all();
    _worker.join();
  }

  std::string Kind() const override { return "redis"; }
  bool Shared() const override { return true; }

  void Load(Storage& storage) override {
    _storage = &storage;
    try {
      Sync();
    } catch (const RedisError& e) {
      // Start anyway: the other calls work, board calls answer 503 until Redis is back.
      log::Error("board index: redis unreachable at start; boards answer 503 until it is back", {{"error", e.what()}});
      _down = true;
      RequestRebuild();
    }
  }

  void Define(const std::string& name, Aggregation aggregation) override {
    Call([&] { return _redis.Command({"HSET", Key("defs"), name, AggregationName(aggregation)}); });
  }

  std::optional<int64_t> Size(const std::string& name) override {
    return Call([&]() -> std::optional<int64_t> {
      if (_redis.Command({"EXISTS", Key("ready")}).integer == 0) Rebuilding();
      if (_redis.Command({"HEXISTS", Key("defs"), name}).integer == 0) return std::nullopt;
      return _redis.Command({"ZCARD", BoardKey(name, "z")}).integer;
    });
  }

  std::unique_ptr<BoardPost> BeginPost(int64_t playerId, const std::vector<std::string>& names) override {
    std::string token = crypto::RandomHex(8);
    std::vector<std::string> keys{Key("ready"), Key("post:" + std::to_string(playerId)), Key("defs")};
    std::vector<std::string> args{token, std::to_string(kPostLockMs)};
    args.insert(args.end(), names.begin(), names.end());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_timeoutMs);
    RedisReply r = Call([&] {
      FlushPending();
      return _redis.Eval(kBeginPost, keys, args);
    });
    // Another post of this player is in flight, perhaps on another instance: wait for it.
    while (Tag(r) == "busy") {
      if (std::chrono::steady_clock::now() > deadline)
        throw BoardIndexUnavailable("another statistic post of this player is still in progress", false);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      r = Call([&] { return _redis.Eval(kBeginPost, keys, args); });
    }
    CheckBuilt(r);
    auto post = std::make_unique<Post>(*this, playerId, token);
    // The current values come from storage, not from Redis: under the lock storage holds every
    // earlier post of this player, even one whose index write is still waiting for a retry.
    std::vector<std::string> known;
    for (size_t i = 0; i < names.size(); ++i)
      if (!r.elements[1 + i].str.empty()) known.push_back(names[i]);
    std::map<std::string, StatisticValue> stored;
    for (auto& v : _storage.load()->PlayerStatistics(playerId, known)) stored.emplace(v.statistic, v);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& agg = r.elements[1 + i].str;
      if (agg.empty()) {
        post->boards.emplace_back();
        continue;
      }
      BoardPost::Board b{ParseAggregation(agg).value_or(Aggregation::Last), std::nullopt, 0};
      if (auto it = stored.find(names[i]); it != stored.end()) {
        b.value = it->second.value;
        b.reachedAt = it->second.reachedAt;
      }
      post->boards.emplace_back(b);
    }
    return post;
  }

  BoardPage Top(const std::string& name, int64_t start, int64_t count, const BoardVersions* known) override {
    std::vector<std::string> keys{Key("ready"), Key("defs"), BoardKey(name, "z"), BoardKey(name, "v"),
                                  Key("profiles:v")};
    std::vector<std::string> args{name,
                                  std::to_string(start),
                                  std::to_string(start + count - 1),
                                  known ? std::to_string(known->board) : "",
                                  known ? std::to_string(known->profiles) : "",
                                  known ? known->epoch : ""};
    return Page(Call([&] {
      FlushPending();
      return _redis.Eval(kTop, keys, args);
    }));
  }

  BoardPage Around(const std::string& name, int64_t playerId, int64_t count) override {
    std::vector<std::string> keys{Key("ready"),        Key("defs"),       BoardKey(name, "z"),
                                  BoardKey(name, "v"), Key("profiles:v"), BoardKey(name, "p")};
    std::vector<std::string> args{name, std::to_string(playerId), std::to_string(count)};
    return Page(Call([&] {
      FlushPending();
      return _redis.Eval(kAround, keys, args);
    }));
  }

  void ProfileChanged() override {
    Call([&] { return _redis.Command({"INCR", Key("profiles:v")}); });
  }

 private:
  class Post final : public BoardPost {
   public:
    Post(RedisBoardIndex& index, int64_t playerId, std::string token)
        : _index(index), _playerId(playerId), _token(std::move(token)) {}
    ~Post() override {
      if (_committed) return;
      try {
        _index._redis.Eval(kRelease, {_index.Key("post:" + std::to_string(_playerId))}, {_token});
      } catch (const std::exception&) {
        // The lock runs out by itself.
      }
    }
    const std::vector<std::optional<Board>>& Boards() const override { return boards; }
    void Commit(const std::vector<StatisticValue>& values) override {
      _committed = true;
      Pending p;
      p.keys = {_index.Key("post:" + std::to_string(_playerId))};
      p.args = {_token, std::to_string(_playerId)};
      for (const auto& v : values) {
        for (const char* part : {"z", "p", "v"}) p.keys.push_back(_index.BoardKey(v.statistic, part));
        p.args.push_back(Member(v.reachedAt, v.playerId));
        p.args.push_back(Score(v.value));
      }
      try {
        _index._redis.Eval(kEndPost, p.keys, p.args);
      } catch (const RedisError& e) {
        // Stored but not yet indexed: retried until Redis takes it (stamps keep the retry safe).
        log::Error("board index: post stored but not indexed yet, will retry", {{"error", e.what()}});
        _index.AddPending(std::move(p));
      }
    }
    std::vector<std::optional<Board>> boards;

   private:
    RedisBoardIndex& _index;
    int64_t _playerId;
    std::string _token;
    bool _committed = false;
  };

  struct Pending {
    std::vector<std::string> keys, args;
  };

  std::string Key(const std::string& rest) const { return _prefix + rest; }
  std::string BoardKey(const std::string& name, const char* part) const { return _prefix + "b:" + name + ":" + part; }

  static std::string Tag(const RedisReply& r) { return r.elements.empty() ? "" : r.elements[0].str; }

  template <typename F> auto Call(F f) -> decltype(f()) {
    try {
      auto r = f();
      if (_down.exchange(false)) log::Info("board index: redis reachable again", {});
      return r;
    } catch (const RedisError& e) {
      if (!_down.exchange(true)) log::Error("board index: redis unreachable", {{"error", e.what()}});
      throw BoardIndexUnavailable("the board index cannot be reached; retry later", false);
    }
  }

  void CheckBuilt(const RedisReply& r) {
    if (Tag(r) == "building") Rebuilding();
  }
  [[noreturn]] void Rebuilding() {
    RequestRebuild();
    throw BoardIndexUnavailable("the board index is being rebuilt from storage; retry shortly", true);
  }

  BoardPage Page(const RedisReply& r) {
    CheckBuilt(r);
    BoardPage page;
    std::string tag = Tag(r);
    if (tag == "absent") return page;
    page.found = true;
    page.versions = {Version(r.elements[1]), Version(r.elements[2]), r.elements[3].str};
    if (tag == "same") {
      page.unchanged = true;
      return page;
    }
    const auto& flat = r.elements[4].elements;
    int64_t position = r.elements[5].integer;
    for (size_t i = 0; i + 1 < flat.size(); i += 2)
      page.rows.push_back(BoardRow{position++, FromDigits(flat[i].str, 20), ValueOfScore(flat[i + 1].str)});
    return page;
  }

  // Storage's definitions win over what Redis holds (a change whose Redis write failed heals at
  // the next start).
  void PublishDefinitions() {
    auto defs = _storage.load()->Statistics();
    if (defs.empty()) return;
    std::vector<std::string> cmd{"HSET", Key("defs")};
    for (const auto& d : defs) {
      cmd.push_back(d.name);
      cmd.push_back(d.aggregation);
    }
    _redis.Command(cmd);
  }

  void Sync() {
    PublishDefinitions();
    EnsureBuilt();
  }

  // Returns once the index is built, by this instance or by another one holding the lock.
  void EnsureBuilt() {
    std::string token = crypto::RandomHex(8);
    while (!Stopping()) {
      if (_redis.Command({"EXISTS", Key("ready")}).integer == 1) return;
      auto got = _redis.Command({"SET", Key("rebuild"), token, "NX", "PX", std::to_string(kRebuildLockMs)});
      if (got.IsNil()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      // Another instance may have finished between our look at "ready" and taking the lock.
      if (_redis.Command({"EXISTS", Key("ready")}).integer == 1) {
        _redis.Eval(kRelease, {Key("rebuild")}, {token});
        return;
      }
      try {
        Rebuild(token);
      } catch (...) {
        try {
          _redis.Eval(kRelease, {Key("rebuild")}, {token});
        } catch (...) {
        }
        throw;
      }
      _redis.Eval(kRelease, {Key("rebuild")}, {token});
      return;
    }
  }

  void Rebuild(const std::string& token) {
    auto t0 = std::chrono::steady_clock::now();
    PublishDefinitions();
    int64_t players = 0;
    Storage& storage = *_storage.load();
    for (const auto& def : storage.Statistics()) {
      std::vector<std::string> keys{BoardKey(def.name, "z"), BoardKey(def.name, "p"), BoardKey(def.name, "v")};
      std::vector<std::string> batch;
      auto flush = [&] {
        if (batch.empty()) return;
        _redis.Eval(kApplyMany, keys, batch);
        _redis.Eval(kExtend, {Key("rebuild")}, {token, std::to_string(kRebuildLockMs)});
        batch.clear();
      };
      storage.LoadStatisticValues(def.name, [&](const StatisticValue& v) {
        batch.push_back(std::to_string(v.playerId));
        batch.push_back(Member(v.reachedAt, v.playerId));
        batch.push_back(Score(v.value));
        ++players;
        if (batch.size() >= kRebuildBatch * 3) flush();
      });
      flush();
      _redis.Command({"INCR", BoardKey(def.name, "v")});
    }
    std::string runId;
    {
      std::lock_guard l(_runMutex);
      runId = _runId;
    }
    _redis.Command({"SET", Key("ready"), runId + ":" + token});
    _redis.Command({"INCR", Key("rebuilds")});
    log::Info("board index rebuilt from storage",
              {{"players", players},
               {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()}});
  }

  void RequestRebuild() {
    {
      std::lock_guard l(_workMutex);
      _rebuildWanted = true;
    }
    _workCv.notify_all();
  }

  void AddPending(Pending p) {
    {
      std::lock_guard l(_workMutex);
      _pending.push_back(std::move(p));
      _hasPending = true;
    }
    _workCv.notify_all();
  }

  // Applies posts whose index write failed before answering anything newer from this instance.
  void FlushPending() {
    if (!_hasPending) return;
    std::lock_guard flush(_flushMutex);
    std::vector<Pending> work;
    {
      std::lock_guard l(_workMutex);
      work.swap(_pending);
      _hasPending = false;
    }
    size_t done = 0;
    try {
      for (; done < work.size(); ++done) _redis.Eval(kEndPost, work[done].keys, work[done].args);
    } catch (const RedisError&) {
      std::lock_guard l(_workMutex);
      _pending.insert(_pending.begin(), std::make_move_iterator(work.begin() + static_cast<long>(done)),
                      std::make_move_iterator(work.end()));
      _hasPending = true;
      throw;
    }
  }

  bool Stopping() {
    std::lock_guard l(_workMutex);
    return _stopping;
  }

  void WorkerLoop() {
    std::unique_lock l(_workMutex);
    while (!_stopping) {
      _workCv.wait_for(l, std::chrono::milliseconds(200));
      if (_stopping) break;
      bool rebuild = std::exchange(_rebuildWanted, false);
      l.unlock();
      try {
        if (rebuild && _storage) Sync();
        FlushPending();
      } catch (const std::exception&) {
        // Unreachable still: tried again on the next round or request.
        if (rebuild) RequestRebuildLater();
      }
      l.lock();
    }
  }
  void RequestRebuildLater() {
    std::lock_guard l(_workMutex);
    _rebuildWanted = true;
  }

  std::string _prefix;
  RedisClient _redis;
  int _timeoutMs;
  std::atomic<Storage*> _storage{nullptr};  // set by Load, read by the worker
  std::atomic<bool> _down{false};

  std::mutex _runMutex;
  std::string _runId;

  std::mutex _flushMutex;
  std::mutex _workMutex;
  std::condition_variable _workCv;
  bool _stopping = false;
  bool _rebuildWanted = false;
  std::vector<Pending> _pending;
  std::atomic<bool> _hasPending{false};
  std::thread _worker;
};

}  // namespace

std::unique_ptr<BoardIndex> MakeRedisBoardIndex(const Config& config) {
  return std::make_unique<RedisBoardIndex>(config);
}

}  // namespace playerd
