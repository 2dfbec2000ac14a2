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
}  // namespace engine::Random
