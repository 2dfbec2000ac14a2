/*
 * Gives the coroutine type its ownership rules and turns each co_await into a RoutineWait stored
 * in the waiting routine's promise, for the scheduler to act on. Awaiting a Routine hands its
 * frame to the World and waits on the child's id. The functions at the end only describe a wait;
 * its clock starts when the routine suspends.
 */
#include "engine/core/Routine.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

// The exception stops here: the routine goes on to its final suspend and counts as done.
void Routine::promise_type::unhandled_exception() {
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    Log::Error("routine failed: {}", e.what());
  } catch (...) {
    Log::Error("routine failed with an unknown error");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (_handle) _handle.destroy();
    _handle = o._handle;
    // Emptied so that only one Routine destroys the frame.
    o._handle = {};
  }
  return *this;
}

Routine::~Routine() {
  if (_handle) _handle.destroy();
}

bool Routine::await_suspend(Handle waiting) {
  std::uint64_t child = World::Get().StartChildRoutine(waiting.promise().id, std::move(*this));
  if (child == 0) return false;  // finished at once: carry on without a frame's delay
  RoutineWait w;
  w.kind = WaitKind::Routine;
  w.child = child;
  waiting.promise().wait = std::move(w);
  return true;
}

void detail::WaitAwaiter::await_suspend(Routine::Handle h) {
  // At Time::time 10, Wait(0.5) is due at 10.5.
  if (wait.kind == WaitKind::Seconds) wait.until = Time::time + seconds;
  if (wait.kind == WaitKind::RealtimeSeconds) wait.until = Time::unscaledTime + seconds;
  h.promise().wait = std::move(wait);
}

namespace {
detail::WaitAwaiter Make(WaitKind kind, double seconds) {
  detail::WaitAwaiter a;
  a.wait.kind = kind;
  a.seconds = seconds;
  return a;
}
}  // namespace

detail::WaitAwaiter Wait(double seconds) { return Make(WaitKind::Seconds, seconds); }
detail::WaitAwaiter WaitRealtime(double seconds) { return Make(WaitKind::RealtimeSeconds, seconds); }
detail::WaitAwaiter NextFrame() { return Make(WaitKind::NextFrame, 0.0); }
detail::WaitAwaiter EndOfFrame() { return Make(WaitKind::EndOfFrame, 0.0); }
detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
  detail::WaitAwaiter a = Make(WaitKind::Until, 0.0);
  a.wait.predicate = std::move(predicate);
  return a;
}

}  // namespace engine
