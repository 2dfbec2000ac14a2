#pragma once
// One statistic's board: an order-statistic tree (GNU pb_ds red-black tree with subtree sizes) so
// a player's position, the top N and the rows around a player all cost O(log n + rows), never a
// scan. Order: higher value first; on equal values, whoever reached the value first.
// Rebuilt from storage at start; storage stays the source of truth.
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "BoardIndex.h"

namespace playerd {

class Leaderboard {
 public:
  using Aggregation = playerd::Aggregation;
  explicit Leaderboard(Aggregation aggregation) { SetAggregation(aggregation); }

  Aggregation GetAggregation() const { return static_cast<Aggregation>(_aggregation.load()); }
  void SetAggregation(Aggregation a) { _aggregation = static_cast<int>(a); }

  std::optional<std::pair<int64_t, int64_t>> Current(int64_t playerId) const;  // value, reachedAt
  void Apply(int64_t playerId, int64_t value, int64_t reachedAt);
  size_t Size() const;
  // Grows on every change; lets callers cache a rendered page until the board moves.
  uint64_t Version() const { return _version.load(); }
  std::vector<BoardRow> Top(int64_t start, int64_t count) const;
  // `count` rows that include the player, centred on it where the board allows; empty when absent.
  std::vector<BoardRow> Around(int64_t playerId, int64_t count) const;

 private:
  struct Key {
    int64_t negValue;
    int64_t reachedAt;
    int64_t playerId;
    bool operator<(const Key& o) const {
      if (negValue != o.negValue) return negValue < o.negValue;
      if (reachedAt != o.reachedAt) return reachedAt < o.reachedAt;
      return playerId < o.playerId;
    }
  };
  using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;

  std::vector<BoardRow> Range(int64_t start, int64_t count) const;  // caller holds _indexLock

  std::atomic<int> _aggregation{0};
  mutable std::shared_mutex _indexLock;
  Tree _tree;
  std::unordered_map<int64_t, Key> _byPlayer;
  std::atomic<uint64_t> _version{0};
};

}  // namespace playerd
