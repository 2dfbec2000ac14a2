#pragma once
// Holds the frame rate to the cap the game sets, with vsync off. Sleeps most of the wait and
// yields the last millisecond, since sleep alone overshoots by a scheduler tick.
#include <chrono>

namespace engine::render {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(int fpsCap = 60) { SetCap(fpsCap); }
  void SetCap(int fpsCap);  // frames per second; 0 or less runs uncapped
  int Cap() const { return _cap; }
  // Blocks until the next frame is due; returns seconds since the previous call (the frame delta).
  double Wait();

  // The deadline after `previous`: one period later, or `now` when the game has fallen more than
  // a frame behind (a hitch is not made up by racing through frames afterwards).
  static Clock::time_point NextDeadline(Clock::time_point previous, Clock::time_point now, Clock::duration period);

 private:
  int _cap = 60;
  Clock::duration _period{};
  Clock::time_point _deadline{};
  Clock::time_point _lastReturn{};
  bool _started = false;
};

}  // namespace engine::render
