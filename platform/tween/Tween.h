#pragma once
// Tweens: a value driven from where it is to where it should be over a duration, with an ease,
// a delay and loops. They advance in the tween slot of the frame (after LateUpdate, before
// render), in scaled time unless SetUpdate(true). A tween bound to a target object is killed,
// with its OnKill, on the first frame the target no longer exists.
//
//   DOScale(panel->transform(), 1.0f, 0.3f).From().SetEase(Ease::OutBack).OnComplete([] { ... });
//
// Callers keep a TweenHandle: it is a weak id, so calls on a tween that has finished or been
// killed do nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/core/Object.h"
#include "platform/tween/Ease.h"

namespace platform::tween {

struct Tween;  // the manager's record; callers only see handles

enum class LoopType {
  Restart,      // every loop runs from the start value again
  Yoyo,         // odd loops run backwards
  Incremental,  // every loop continues from where the last ended, by the same change
};

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::uint64_t id) : _id(id) {}

  // Settings; each takes effect on a tween that has not started yet (ease and loops at once).
  TweenHandle& SetEase(Ease ease);                                      // default OutQuad
  TweenHandle& SetDelay(float seconds);                                 // before the first loop only
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1 loops forever
  TweenHandle& SetUpdate(bool unscaledTime);                            // true: ignores Time::timeScale
  TweenHandle& SetAutoKill(bool autoKill);                              // false keeps it for Restart
  TweenHandle& SetRelative(bool relative = true);                       // end value is start + given value
  // Jumps to the given value now and tweens back to the current one.
  TweenHandle& From();
  // Ties the tween's life to an object (the transform tweens do this themselves).
  TweenHandle& SetTarget(const engine::Object* target);
  TweenHandle& SetId(std::string id);

  TweenHandle& OnStart(std::function<void()> fn);         // once, when the delay has passed
  TweenHandle& OnUpdate(std::function<void()> fn);        // after each step that set the value
  TweenHandle& OnStepComplete(std::function<void()> fn);  // after each loop
  TweenHandle& OnComplete(std::function<void()> fn);      // after the last loop
  TweenHandle& OnKill(std::function<void()> fn);          // once, however it ends

  // Kill(true) first jumps to the end and runs OnComplete; OnKill runs either way.
  void Kill(bool complete = false);
  // Jumps to the end of the last loop (the end of a forward pass for infinite loops).
  void Complete();
  void Pause();
  void Play();
  void TogglePause();
  // Back to the start value and plays again, loops counted afresh.
  void Restart(bool includeDelay = true);

  bool IsActive() const;  // not killed
  bool IsPlaying() const;
  bool IsComplete() const;
  float Duration(bool includeLoops = true) const;  // seconds without the delay; infinity for -1 loops
  float Elapsed(bool includeLoops = true) const;   // seconds without the delay
  int CompletedLoops() const;
  std::uint64_t id() const { return _id; }
  explicit operator bool() const { return IsActive(); }

 private:
  Tween* Get() const;
  std::uint64_t _id = 0;
};

// The engine of it all. Install hooks the frame; creating a tween installs it on its own.
class TweenManager {
 public:
  static void Install();
  // Advances every tween; the frame system calls it, benchmarks may call it directly.
  static void Update(float scaledSeconds, float unscaledSeconds);

  // A tween of up to 4 floats through a getter and setter. `target` binds its life (may be null).
  static TweenHandle Create(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set, glm::vec4 end,
                            float duration, const engine::Object* target);
  // The same for a rotation: values are quaternions (x, y, z, w), blended along the short arc.
  static TweenHandle CreateRotation(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set,
                                    glm::vec4 endQuat, float duration, const engine::Object* target);

  // Kill or complete the tweens of an object (a game object also covers its components' tweens)
  // or of an id; each returns how many it touched.
  static int Kill(const engine::Object* target, bool complete = false);
  static int Kill(std::string_view id, bool complete = false);
  static int Complete(const engine::Object* target);
  static int KillAll(bool complete = false);
  static int Pause(const engine::Object* target);
  static int Play(const engine::Object* target);
  static int ActiveCount();
};

// Kills the tweens of `target`; the engine-style spelling of TweenManager::Kill.
inline int DOKill(const engine::Object* target, bool complete = false) { return TweenManager::Kill(target, complete); }

}  // namespace platform::tween
