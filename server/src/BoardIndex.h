#pragma once
// Where the service keeps its boards' order. Storage stays the source of truth; an index answers
// positions, top N and around-player without a scan. Two kinds: in this process's memory (one
// instance, the default) and in Redis sorted sets that every instance behind a load balancer reads
// and writes. Both give the same answers: higher value first; on equal values, whoever reached the
// value first; then the lower player key.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace playerd {

struct Config;
class Storage;
struct StatisticValue;

enum class Aggregation { Last = 0, Max = 1, Sum = 2 };
std::optional<Aggregation> ParseAggregation(const std::string& text);

struct BoardRow {
  int64_t position = 0;  // 0-based
  int64_t playerId = 0;
  int64_t value = 0;
};

// Change counters a cached answer is checked against: one per board, one for the public profile
// fields the boards show, and the epoch they count in (the shared index restarts them when it is
// rebuilt; empty for the in-memory index).
struct BoardVersions {
  uint64_t board = 0, profiles = 0;
  std::string epoch;
  bool operator==(const BoardVersions&) const = default;
};

struct BoardPage {
  bool found = false;      // false: no such board
  bool unchanged = false;  // the versions equal the caller's: rows left empty
  BoardVersions versions;
  std::vector<BoardRow> rows;
};

// The index cannot answer (Redis unreachable, or rebuilding from storage). The API answers 503:
// a board is never served from a guess.
struct BoardIndexUnavailable : std::runtime_error {
  BoardIndexUnavailable(const std::string& what, bool rebuilding) : std::runtime_error(what), rebuilding(rebuilding) {}
  bool rebuilding;
};

// One player's statistic post: reads the current values and, on Commit, applies the new ones with
// no other post of the same player in between (on every instance that shares the index). Ends
// without changes when dropped uncommitted.
class BoardPost {
 public:
  struct Board {
    Aggregation aggregation = Aggregation::Last;
    std::optional<int64_t> value;  // current value, when the player is on the board
    int64_t reachedAt = 0;
  };
  virtual ~BoardPost() = default;
  // In the order of the names given; nullopt: no such board.
  virtual const std::vector<std::optional<Board>>& Boards() const = 0;
  // `values` are stored already; their stamps must follow the boards' current ones.
  virtual void Commit(const std::vector<StatisticValue>& values) = 0;
};

class BoardIndex {
 public:
  virtual ~BoardIndex() = default;
  virtual std::string Kind() const = 0;  // "memory" or "redis"
  // True when several instances share the index (and so must not trust caches of their own).
  virtual bool Shared() const = 0;
  // Brings the index in line with storage at start (the shared index only when it is empty).
  virtual void Load(Storage& storage) = 0;
  virtual void Define(const std::string& name, Aggregation aggregation) = 0;
  // Players on the board; nullopt: no such board.
  virtual std::optional<int64_t> Size(const std::string& name) = 0;
  virtual std::unique_ptr<BoardPost> BeginPost(int64_t playerId, const std::vector<std::string>& names) = 0;
  // Rows [start, start + count). With `known` equal to the current versions, no rows are read.
  virtual BoardPage Top(const std::string& name, int64_t start, int64_t count, const BoardVersions* known) = 0;
  // `count` rows that include the player, centred on it where the board allows; none when absent.
  virtual BoardPage Around(const std::string& name, int64_t playerId, int64_t count) = 0;
  // A public profile field shown on boards changed (stored already).
  virtual void ProfileChanged() = 0;
};

std::unique_ptr<BoardIndex> MakeMemoryBoardIndex();
std::unique_ptr<BoardIndex> MakeRedisBoardIndex(const Config& config);
// The index the config names (board_index).
std::unique_ptr<BoardIndex> OpenBoardIndex(const Config& config);

}  // namespace playerd
