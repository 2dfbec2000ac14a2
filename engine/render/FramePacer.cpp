/*
 * Paces frames against a running deadline instead of sleeping a fixed time, so small oversleeps
 * don't add up. The first Wait() only sets the starting times and returns 0.
 */
#include "engine/render/FramePacer.h"

#include <thread>

namespace engine::render {

void FramePacer::SetCap(int fpsCap) {
  _cap = fpsCap > 0 ? fpsCap : 0;
  _period = _cap > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / _cap))
                     : Clock::duration::zero();
}

FramePacer::Clock::time_point FramePacer::NextDeadline(Clock::time_point previous, Clock::time_point now,
                                                       Clock::duration period) {
  if (period <= Clock::duration::zero()) return now;
  const Clock::time_point next = previous + period;
  // With a 10 ms period and previous at 100, now = 115 gives 110 and no wait, keeping the
  // schedule; now = 125 restarts from 125.
  return next + period < now ? now : next;
}

double FramePacer::Wait() {
  Clock::time_point now = Clock::now();
  if (!_started) {
    _started = true;
    _deadline = now;
    _lastReturn = now;
    return 0.0;
  }
  _deadline = NextDeadline(_deadline, now, _period);
  if (_deadline > now) {
    const auto coarse = _deadline - now - std::chrono::milliseconds(1);
    if (coarse > Clock::duration::zero()) std::this_thread::sleep_for(coarse);
    while (Clock::now() < _deadline) std::this_thread::yield();
  }
  now = Clock::now();
  // Measured from return to return, so the delta includes the time spent waiting.
  const double dt = std::chrono::duration<double>(now - _lastReturn).count();
  _lastReturn = now;
  return dt;
}

}  // namespace engine::render
