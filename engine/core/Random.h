#pragma once
// Every random draw of the game goes through here so that `--seed N` replays a run exactly.
#include <cstdint>

namespace engine::Random {
void Seed(std::uint64_t seed);
std::uint64_t CurrentSeed();
// Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
// Uniform float in [minInclusive, maxInclusive].
float Range(float minInclusive, float maxInclusive);
// Uniform float in [0, 1].
float Value();

// While one is alive, draws come from its own sequence seeded by `seed`, and the game's sequence
// stays where it was: content made on demand (procedural surfaces) then looks the same whenever
// and in whatever order it is made, and making it does not change what a seeded run plays.
class ScopedStream {
 public:
  explicit ScopedStream(std::uint64_t seed);
  ~ScopedStream();
  ScopedStream(const ScopedStream&) = delete;
  ScopedStream& operator=(const ScopedStream&) = delete;

 private:
  struct Saved;
  Saved* _saved;
};
}  // namespace engine::Random
