#pragma once
// Workers (web requests, background loads, service clients) hand results back here; the main
// loop runs them at the start of each frame, so every callback of the game runs on one thread.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
 public:
  static MainThreadQueue& Main();
  // Thread-safe; never blocks on the main thread's work.
  void Post(std::function<void()> work);
  // Main thread only. Runs what was posted before the call; work posted meanwhile waits a frame.
  // Returns the number of items run.
  std::size_t Drain();
  std::size_t PendingCount();

 private:
  std::mutex _mutex;
  std::vector<std::function<void()>> _pending;
  std::vector<std::function<void()>> _running;
};

}  // namespace engine
