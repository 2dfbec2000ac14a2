/*
 * Passes callables from posting threads to the draining one: posts gather in one vector under the
 * lock, and a drain takes the whole batch at once.
 */
#include "engine/core/MainThreadQueue.h"

#include <exception>

#include "engine/core/Log.h"

namespace engine {

MainThreadQueue& MainThreadQueue::Main() {
  static MainThreadQueue q;
  return q;
}

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard lock(_mutex);
  _pending.push_back(std::move(work));
}

std::size_t MainThreadQueue::Drain() {
  {
    std::lock_guard lock(_mutex);
    if (_pending.empty()) return 0;
    // Swapping lets the batch run unlocked, so work may call Post without deadlocking.
    _running.swap(_pending);
  }
  for (auto& work : _running) {
    try {
      if (work) work();
    } catch (const std::exception& e) {
      Log::Error("main-thread callback failed: {}", e.what());
    }
  }
  std::size_t n = _running.size();
  _running.clear();
  return n;
}

std::size_t MainThreadQueue::PendingCount() {
  std::lock_guard lock(_mutex);
  return _pending.size();
}

}  // namespace engine
