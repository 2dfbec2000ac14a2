/*
 * Keeps two views of one board in step: a tree sorted by rank, and a hash from each player to the
 * exact key the tree holds. Apply changes both under the exclusive lock. Top and Around take the
 * shared lock and then read rows through Range, which takes none itself.
 */
#include "Leaderboard.h"

#include <algorithm>

namespace playerd {

std::optional<std::pair<int64_t, int64_t>> Leaderboard::Current(int64_t playerId) const {
  std::shared_lock lock(_indexLock);
  auto it = _byPlayer.find(playerId);
  if (it == _byPlayer.end()) return std::nullopt;
  return std::make_pair(-it->second.negValue, it->second.reachedAt);
}

void Leaderboard::Apply(int64_t playerId, int64_t value, int64_t reachedAt) {
  std::unique_lock lock(_indexLock);
  ++_version;
  auto it = _byPlayer.find(playerId);
  if (it != _byPlayer.end()) {
    // The old key has to leave the tree before it is overwritten; afterwards nothing could find it
    // and the player would hold two rows.
    _tree.erase(it->second);
    it->second = Key{-value, reachedAt, playerId};
    _tree.insert(it->second);
  } else {
    Key k{-value, reachedAt, playerId};
    _byPlayer.emplace(playerId, k);
    _tree.insert(k);
  }
}

size_t Leaderboard::Size() const {
  std::shared_lock lock(_indexLock);
  return _tree.size();
}

std::vector<BoardRow> Leaderboard::Range(int64_t start, int64_t count) const {
  std::vector<BoardRow> rows;
  int64_t size = static_cast<int64_t>(_tree.size());
  if (start < 0) start = 0;
  if (start >= size || count <= 0) return rows;
  int64_t end = std::min(size, start + count);
  rows.reserve(static_cast<size_t>(end - start));
  auto it = _tree.find_by_order(static_cast<size_t>(start));
  for (int64_t pos = start; pos < end && it != _tree.end(); ++pos, ++it)
    rows.push_back(BoardRow{pos, it->playerId, -it->negValue});
  return rows;
}

std::vector<BoardRow> Leaderboard::Top(int64_t start, int64_t count) const {
  std::shared_lock lock(_indexLock);
  return Range(start, count);
}

std::vector<BoardRow> Leaderboard::Around(int64_t playerId, int64_t count) const {
  std::shared_lock lock(_indexLock);
  auto it = _byPlayer.find(playerId);
  if (it == _byPlayer.end() || count <= 0) return {};
  int64_t pos = static_cast<int64_t>(_tree.order_of_key(it->second));
  int64_t size = static_cast<int64_t>(_tree.size());
  int64_t start = pos - count / 2;
  // Near the bottom the window slides up to stay full: with size 10, count 5 and pos 9, start goes
  // from 7 to 5, giving rows 5 to 9.
  start = std::min(start, size - count);
  start = std::max<int64_t>(0, start);
  return Range(start, count);
}

}  // namespace playerd
