#pragma once
// Timed routines: C++20 coroutines owned by a component and resumed by the main loop.
//   Routine Blink() { while (true) { co_await Wait(0.5f); Toggle(); } }
//   StartCoroutine(Blink());
// A routine ends when it returns, when it is stopped, or when its owner's object is deactivated
// or destroyed. Waits follow Time::timeScale unless they say Realtime.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

enum class WaitKind { NextFrame, Seconds, RealtimeSeconds, EndOfFrame, Until, Routine };

struct RoutineWait {
  WaitKind kind = WaitKind::NextFrame;
  double until = 0.0;               // absolute time for the two Seconds kinds
  std::function<bool()> predicate;  // Until
  std::uint64_t child = 0;          // Routine: id of the routine being awaited
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    std::uint64_t id = 0;  // scheduler id once started
    bool done = false;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      done = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _handle(h) {}
  Routine(Routine&& o) noexcept : _handle(o._handle) { o._handle = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  // Hands the frame over to the scheduler.
  Handle Release() {
    Handle h = _handle;
    _handle = {};
    return h;
  }
  bool Valid() const { return bool(_handle); }

  // Awaiting a routine runs it under the same owner and resumes once it has finished.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Handle waiting);
  void await_resume() const noexcept {}

 private:
  Handle _handle;
};

namespace detail {
struct WaitAwaiter {
  RoutineWait wait;
  double seconds = 0.0;  // relative; made absolute when the routine suspends
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};
}  // namespace detail

// Seconds of scaled time.
detail::WaitAwaiter Wait(double seconds);
// Seconds of unscaled time: keeps counting while the game is paused.
detail::WaitAwaiter WaitRealtime(double seconds);
detail::WaitAwaiter NextFrame();
// After rendering, before deferred destroys.
detail::WaitAwaiter EndOfFrame();
// Checked once per frame in the routine slot.
detail::WaitAwaiter WaitUntil(std::function<bool()> predicate);

// Handle returned by StartCoroutine; a default one refers to nothing.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

}  // namespace engine
