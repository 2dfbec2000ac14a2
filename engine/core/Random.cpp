/*
 * Draws from one 64-bit Mersenne Twister, and isolates a scoped stream by saving and restoring
 * that engine's whole state.
 */
#include "engine/core/Random.h"

#include <random>

namespace engine::Random {
namespace {
std::uint64_t gSeed = 5489u;
std::mt19937_64& Engine() {
  static std::mt19937_64 e(gSeed);
  return e;
}
}  // namespace

void Seed(std::uint64_t seed) {
  gSeed = seed;
  Engine().seed(seed);
}
std::uint64_t CurrentSeed() { return gSeed; }

int Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // This distribution includes both ends, hence the minus one: Range(0, 3) yields 0, 1 or 2.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(Engine());
}
float Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
  return d(Engine());
}
float Value() { return Range(0.0f, 1.0f); }

struct ScopedStream::Saved {
  std::mt19937_64 engine;
  std::uint64_t seed;
};

// The copy is taken before reseeding. gSeed stays unchanged, so CurrentSeed() still reports the
// run's own seed.
ScopedStream::ScopedStream(std::uint64_t seed) : _saved(new Saved{Engine(), gSeed}) { Engine().seed(seed); }
ScopedStream::~ScopedStream() {
  Engine() = _saved->engine;
  gSeed = _saved->seed;
  delete _saved;
}
}  // namespace engine::Random
