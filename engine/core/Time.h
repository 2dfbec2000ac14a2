#pragma once
// Frame clock. Scaled values follow timeScale; unscaled ones follow the wall (or virtual) clock.
namespace engine {

class Time {
 public:
  static float deltaTime;          // seconds, scaled, of the frame being run
  static float unscaledDeltaTime;  // seconds
  static double time;              // seconds of scaled time since start
  static double unscaledTime;      // seconds since start
  static float timeScale;          // 0 pauses scaled time; routines waiting on it wait too
  static long long frameCount;     // frames begun since start
  static float maximumDeltaTime;   // a long stall (debugger, load) advances at most this much

  // Called once per frame by the main loop, before anything else runs.
  static void BeginFrame(float unscaledSeconds);
  static void Reset();
};

}  // namespace engine
