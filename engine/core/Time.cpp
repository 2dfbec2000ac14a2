/*
 * Advances the shared frame clock: BeginFrame clamps the step, scales it and adds it to running
 * totals; by default, with timeScale 0.5, a one-second stall counts as 0.333 unscaled and 0.167
 * scaled seconds.
 */
#include "engine/core/Time.h"

#include <algorithm>

namespace engine {
float Time::deltaTime = 0.0f;
float Time::unscaledDeltaTime = 0.0f;
double Time::time = 0.0;
double Time::unscaledTime = 0.0;
float Time::timeScale = 1.0f;
long long Time::frameCount = 0;
float Time::maximumDeltaTime = 1.0f / 3.0f;

void Time::BeginFrame(float unscaledSeconds) {
  unscaledDeltaTime = std::clamp(unscaledSeconds, 0.0f, maximumDeltaTime);
  deltaTime = unscaledDeltaTime * std::max(0.0f, timeScale);
  unscaledTime += unscaledDeltaTime;
  time += deltaTime;
  ++frameCount;
}

void Time::Reset() {
  deltaTime = unscaledDeltaTime = 0.0f;
  time = unscaledTime = 0.0;
  timeScale = 1.0f;
  frameCount = 0;
}
}  // namespace engine
