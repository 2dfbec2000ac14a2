/*
 * Keeps the leaderboards of a single process in memory and picks between this index and the Redis
 * one. Load fills the boards from storage; after that a post takes its player's lock, reads the
 * current values and applies the new ones on Commit, while Top and Around return rows with the
 * versions they belong to. The map lock covers finding and adding boards, not the reading or
 * writing of their rows.
 */
#include "BoardIndex.h"

#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "Leaderboard.h"
#include "playerd/Config.h"
#include "playerd/Log.h"
#include "playerd/Storage.h"

namespace playerd {

std::optional<Aggregation> ParseAggregation(const std::string& text) {
  if (text == "last") return Aggregation::Last;
  if (text == "max") return Aggregation::Max;
  if (text == "sum") return Aggregation::Sum;
  return std::nullopt;
}

namespace {

// The single-instance index: one order-statistic tree per board in this process.
class MemoryBoardIndex final : public BoardIndex {
 public:
  std::string Kind() const override { return "memory"; }
  bool Shared() const override { return false; }

  void Load(Storage& storage) override {
    for (const auto& def : storage.Statistics()) {
      // Text that ParseAggregation does not know falls back to Last.
      auto board = std::make_unique<Leaderboard>(ParseAggregation(def.aggregation).value_or(Aggregation::Last));
      auto* b = board.get();
      // Filled before it enters the map, so no reader sees a half-loaded board and the map lock is
      // not held while storage streams.
      storage.LoadStatisticValues(def.name,
                                  [b](const StatisticValue& v) { b->Apply(v.playerId, v.value, v.reachedAt); });
      log::Info("board loaded", {{"statistic", def.name}, {"aggregation", def.aggregation}, {"players", b->Size()}});
      std::unique_lock l(_boardsMutex);
      // Replaces a board of the same name and frees the old one, so Load must run before pointers
      // from Find are in use.
      _boards[def.name] = std::move(board);
    }
  }

  void Define(const std::string& name, Aggregation aggregation) override {
    std::unique_lock l(_boardsMutex);
    auto it = _boards.find(name);
    if (it == _boards.end())
      _boards[name] = std::make_unique<Leaderboard>(aggregation);
    else
      it->second->SetAggregation(aggregation);
  }

  std::optional<int64_t> Size(const std::string& name) override {
    auto* b = Find(name);
    if (!b) return std::nullopt;
    return static_cast<int64_t>(b->Size());
  }

  std::unique_ptr<BoardPost> BeginPost(int64_t playerId, const std::vector<std::string>& names) override {
    return std::make_unique<Post>(*this, playerId, names);
  }

  BoardPage Top(const std::string& name, int64_t start, int64_t count, const BoardVersions* known) override {
    BoardPage page;
    auto* b = Find(name);
    if (!b) return page;
    page.found = true;
    // If a post lands between the two reads, new rows carry the old version, say 7 instead of 8,
    // and the next check reads them again; the other order could mark old rows as current.
    page.versions = {b->Version(), _profileVersion.load(), {}};  // read before the rows
    if (known && *known == page.versions)
      page.unchanged = true;
    else
      page.rows = b->Top(start, count);
    return page;
  }

  BoardPage Around(const std::string& name, int64_t playerId, int64_t count) override {
    BoardPage page;
    auto* b = Find(name);
    if (!b) return page;
    page.found = true;
    page.versions = {b->Version(), _profileVersion.load(), {}};
    page.rows = b->Around(playerId, count);
    return page;
  }

  // One counter serves all boards, so a single profile change makes earlier versions of every
  // board differ.
  void ProfileChanged() override { ++_profileVersion; }

 private:
  // A player's posts run one at a time (read current, store, index), so aggregation and the index
  // never see two posts of one player interleaved; different players run in parallel and their
  // storage writes can share one commit.
  class Post final : public BoardPost {
   public:
    // Players 5 and 261 share lock 5, as 261 & 255 is 5. The lock is held until the post is
    // destroyed, so a thread must not begin a second post while it holds one: both could need the
    // same lock.
    Post(MemoryBoardIndex& index, int64_t playerId, const std::vector<std::string>& names)
        : _lock(index._stripes[static_cast<size_t>(playerId) & 255]) {
      for (const auto& name : names) {
        Leaderboard* b = index.Find(name);
        if (!b) {
          // An empty entry keeps Boards() in step with the names given.
          _boards.emplace_back();
          continue;
        }
        Board board{b->GetAggregation(), std::nullopt, 0};
        if (auto cur = b->Current(playerId)) {
          board.value = cur->first;
          board.reachedAt = cur->second;
        }
        _boards.emplace_back(board);
        _byName.emplace(name, b);
      }
    }
    const std::vector<std::optional<Board>>& Boards() const override { return _boards; }
    void Commit(const std::vector<StatisticValue>& values) override {
      // at() throws for a statistic that was not named at the start or has no board; values before
      // it are applied by then.
      for (const auto& v : values) _byName.at(v.statistic)->Apply(v.playerId, v.value, v.reachedAt);
    }

   private:
    std::lock_guard<std::mutex> _lock;
    std::vector<std::optional<Board>> _boards;
    std::map<std::string, Leaderboard*> _byName;
  };

  Leaderboard* Find(const std::string& name) {
    std::shared_lock l(_boardsMutex);
    auto it = _boards.find(name);
    return it == _boards.end() ? nullptr : it->second.get();
  }

  // Boards are only ever added, so a pointer handed out stays valid.
  std::shared_mutex _boardsMutex;
  std::map<std::string, std::unique_ptr<Leaderboard>> _boards;
  std::atomic<uint64_t> _profileVersion{0};
  std::array<std::mutex, 256> _stripes;
};

}  // namespace

std::unique_ptr<BoardIndex> MakeMemoryBoardIndex() { return std::make_unique<MemoryBoardIndex>(); }

std::unique_ptr<BoardIndex> OpenBoardIndex(const Config& config) {
  if (config.boardIndex == "redis") return MakeRedisBoardIndex(config);
  return MakeMemoryBoardIndex();
}

}  // namespace playerd
