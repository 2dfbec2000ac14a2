/*
 * Runs tweens: timed changes that read a start value through a getter and write eased values
 * through a setter. Creating one only stores it in a shared registry; the frame system calls
 * Update, which takes each playing tween through its delay, the capture of its start value, its
 * loops and its finish. Handles carry just an id and look the tween up on each call, so they do
 * nothing once it is killed. Killing only marks a tween, and Compact frees it when no pass is
 * walking the list, so callbacks may create or kill tweens during a pass.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace platform::tween {

using engine::Object;
using engine::ObjectId;

// Values of any kind travel as four floats, with rotations as quaternions in x, y, z, w order.
// Complete and killed are separate states: with autoKill off, a completed tween stays registered
// and can be restarted.
struct Tween {
  std::uint64_t id = 0;
  ObjectId target;  // the object the value belongs to
  ObjectId owner;   // its game object, when the target is a component
  std::string stringId;
  bool rotation = false;
  std::function<glm::vec4()> get;
  std::function<void(const glm::vec4&)> set;
  glm::vec4 given{0.0f};                     // end value as asked (or offset when relative)
  glm::vec4 start{0.0f}, end{0.0f};          // of the first loop
  glm::vec4 loopStart{0.0f}, loopEnd{0.0f};  // of the running loop (they move when incremental)
  float duration = 0.0f;
  float delay = 0.0f;
  Ease ease = Ease::OutQuad;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  bool unscaled = false;
  bool autoKill = true;
  bool relative = false;

  float delayElapsed = 0.0f;
  float position = 0.0f;  // seconds into the running loop
  int completedLoops = 0;
  bool captured = false;  // start and end are known
  bool started = false;   // the delay has passed
  bool startFired = false;
  bool playing = true;
  bool complete = false;
  bool killed = false;

  std::function<void()> onStart, onUpdate, onStep, onComplete, onKill;
};

namespace {

// Fixed-step clocks add up 1/60 with rounding; a loop that is this close to its end is done.
constexpr float kSlack = 1e-5f;
// Below this a tween jumps to its end at once instead of looping thousands of times a frame.
constexpr float kMinDuration = 1e-4f;

// The list owns the tweens and byId points at those not killed. Growing the list moves the owning
// pointers but not the tweens, so a Tween& stays good when a callback adds more.
struct Registry {
  std::vector<std::unique_ptr<Tween>> tweens;
  std::unordered_map<std::uint64_t, Tween*> byId;
  std::uint64_t nextId = 1;
  // Depth of the passes now walking the list. It is a count, not a flag, because a callback inside
  // one pass can start another.
  int updating = 0;
  bool anyKilled = false;
  bool installed = false;
};

Registry& R() {
  static Registry* r = new Registry();  // never destroyed: callbacks may run during teardown
  return *r;
}

// A tween without a target counts as alive, so only its own end or a kill stops it.
bool TargetAlive(const Tween& t) { return !t.target || Object::Resolve(t.target) != nullptr; }

// A copy runs, so a callback may replace itself or kill its tween while it runs.
void Fire(const std::function<void()>& fn, const char* what) {
  if (!fn) return;
  std::function<void()> f = fn;
  try {
    f();
  } catch (const std::exception& e) {
    engine::Log::Error("tween {} callback failed: {}", what, e.what());
  }
}

// glm's constructor takes w first while the vec4 stores it last, so the order changes here and
// must match FromQuat.
glm::quat ToQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
glm::vec4 FromQuat(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

glm::vec4 ValueAt(const Tween& t, float frac, int loopIndex) {
  // Odd yoyo loops run the progress backwards before easing, so the way back retraces the same
  // curve: in loop 1, a fraction of 0.25 is evaluated at 0.75.
  float u = (t.loopType == LoopType::Yoyo && (loopIndex & 1)) ? 1.0f - frac : frac;
  float e = Evaluate(t.ease, u);
  if (t.rotation) return FromQuat(glm::slerp(ToQuat(t.loopStart), ToQuat(t.loopEnd), e));
  // This form lands exactly on either end, which a + (b - a) * e does not.
  return t.loopStart * (1.0f - e) + t.loopEnd * e;
}

void Apply(Tween& t, const glm::vec4& v) {
  if (TargetAlive(t) && t.set) t.set(v);
}

glm::vec4 Offset(const Tween& t, const glm::vec4& from, const glm::vec4& by) {
  // The offset multiplies from the left, so it turns the object after its current rotation, about
  // the outer axes.
  if (t.rotation) return FromQuat(ToQuat(by) * ToQuat(from));
  return from + by;
}

// Runs when the delay is over, so the start is the value at that moment and not at creation. A
// tween set up by From is already captured and keeps its ends.
void Capture(Tween& t) {
  if (t.captured || !TargetAlive(t)) return;
  glm::vec4 current = t.get ? t.get() : glm::vec4(0.0f);
  t.start = current;
  t.end = t.relative ? Offset(t, current, t.given) : t.given;
  t.loopStart = t.start;
  t.loopEnd = t.end;
  t.captured = true;
}

// Moves both ends on by one loop's change: 0 to 10 becomes 10 to 20. Rotations do the same with
// the quaternion that leads from start to end, normalized so that rounding does not build up.
void StepIncrement(Tween& t) {
  if (t.rotation) {
    glm::quat change = ToQuat(t.loopEnd) * glm::inverse(ToQuat(t.loopStart));
    t.loopStart = t.loopEnd;
    t.loopEnd = FromQuat(glm::normalize(change * ToQuat(t.loopEnd)));
  } else {
    glm::vec4 change = t.loopEnd - t.loopStart;
    t.loopStart = t.loopEnd;
    t.loopEnd += change;
  }
}

// The id leaves the map before onKill runs, so handles are already inactive inside that callback,
// and the early return keeps it from firing twice.
void KillNow(Tween& t) {
  if (t.killed) return;
  t.killed = true;
  t.playing = false;
  R().byId.erase(t.id);
  R().anyKilled = true;
  Fire(t.onKill, "kill");
}

// Sets the value of the end of loop `lastLoop`, then step, complete and (auto) kill, in that order.
void Finish(Tween& t, int lastLoop) {
  // Set before the callbacks, so a Complete call from inside one of them returns at once.
  t.complete = true;
  t.playing = false;
  t.position = t.duration;
  Apply(t, ValueAt(t, 1.0f, lastLoop));
  if (t.onUpdate) Fire(t.onUpdate, "update");
  Fire(t.onStep, "step");
  Fire(t.onComplete, "complete");
  if (t.autoKill) KillNow(t);
}

// Restart clears started but not startFired, so onStart runs once in the tween's life even if it
// is played again.
void BeginPlay(Tween& t) {
  t.started = true;
  Capture(t);
  if (!t.startFired) {
    t.startFired = true;
    Fire(t.onStart, "start");
  }
}

// Skips what is left of the delay and the loops, firing the step callback once and not per skipped
// loop. Three incremental loops from 0 to 10 shift twice and land on 30; two yoyo loops land back
// on the start.
void JumpToEnd(Tween& t) {
  if (!t.started) BeginPlay(t);
  // The start callback may have killed or completed the tween.
  if (t.killed || t.complete) return;
  if (t.loops < 0) {
    Finish(t, 0);  // forever has no end: land where a forward pass ends
    return;
  }
  while (t.completedLoops < t.loops - 1) {
    ++t.completedLoops;
    if (t.loopType == LoopType::Incremental) StepIncrement(t);
  }
  t.completedLoops = std::max(t.loops, 1);
  Finish(t, t.completedLoops - 1);
}

// One step can cross several loop ends. With a duration of 1, a position of 0.9 and a dt of 0.25,
// the loop count rises by one and 0.15 carries over.
void Advance(Tween& t, float dt) {
  if (t.duration < kMinDuration) {
    JumpToEnd(t);
    return;
  }
  t.position += dt;
  while (t.position + kSlack >= t.duration) {
    // The slack can end a loop slightly early, which would leave a tiny negative position without
    // the max.
    t.position = std::max(0.0f, t.position - t.duration);
    ++t.completedLoops;
    if (t.loops >= 0 && t.completedLoops >= t.loops) {
      Finish(t, t.completedLoops - 1);
      return;
    }
    if (t.loopType == LoopType::Incremental) StepIncrement(t);
    Fire(t.onStep, "step");
    if (t.killed) return;
  }
  // The division is covered by the minimum duration check at the top.
  Apply(t, ValueAt(t, t.position / t.duration, t.completedLoops));
  if (t.onUpdate) Fire(t.onUpdate, "update");
}

void Step(Tween& t, float dt) {
  if (!t.started) {
    t.delayElapsed += dt;
    if (t.delayElapsed + kSlack < t.delay) return;
    // Time beyond the delay goes into the first loop: a delay of 0.5 reached with 0.6 elapsed
    // starts the tween 0.1 in.
    dt = std::max(0.0f, t.delayElapsed - t.delay);
    BeginPlay(t);
    // The start callback may kill, pause or complete the tween, and then nothing more may move it
    // this frame.
    if (t.killed || !t.playing) return;
  }
  Advance(t, dt);
}

// A getter or setter that throws ends its tween instead of the frame.
template <class F> void Guarded(Tween& t, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    engine::Log::Error("tween failed and was killed: {}", e.what());
    KillNow(t);
  }
}

// Erasing during a pass would shift the indices and free a tween still in use, so the removal
// waits until the depth is back at 0.
void Compact() {
  Registry& r = R();
  if (r.updating || !r.anyKilled) return;
  std::erase_if(r.tweens, [](const std::unique_ptr<Tween>& t) { return t->killed; });
  r.anyKilled = false;
}

// Recording the game object as owner lets a call on that object reach the tweens of its components
// too.
void Bind(Tween& t, const Object* target) {
  t.target = target ? target->GetInstanceId() : ObjectId{};
  t.owner = {};
  if (auto* c = dynamic_cast<const engine::Component*>(target))
    if (c->gameObject()) t.owner = c->gameObject()->GetInstanceId();
}

bool Matches(const Tween& t, ObjectId id) { return !t.killed && id && (t.target == id || t.owner == id); }

// The size is read once, so tweens added by a callback are not visited. The result counts matching
// tweens, whether or not the call changed them.
template <class F> int ForEachOf(const Object* target, F&& f) {
  if (!target) return 0;
  ObjectId id = target->GetInstanceId();
  Registry& r = R();
  int n = 0;
  ++r.updating;  // callbacks may add tweens; keep the list where it is
  for (std::size_t i = 0, size = r.tweens.size(); i < size; ++i) {
    Tween& t = *r.tweens[i];
    if (!Matches(t, id)) continue;
    ++n;
    f(t);
  }
  --r.updating;
  return n;
}

// Ids start at 1 and are not reused, so an old handle cannot reach a newer tween.
TweenHandle Add(std::unique_ptr<Tween> t, const Object* target) {
  TweenManager::Install();
  Registry& r = R();
  t->id = r.nextId++;
  if (target) Bind(*t, target);
  r.byId[t->id] = t.get();
  std::uint64_t id = t->id;
  r.tweens.push_back(std::move(t));
  return TweenHandle(id);
}

}  // namespace

// ---- manager

void TweenManager::Install() {
  Registry& r = R();
  if (r.installed) return;
  r.installed = true;
  engine::World::Get().AddFrameSystem(engine::FramePhase::Tweens,
                                      [] { Update(engine::Time::deltaTime, engine::Time::unscaledDeltaTime); });
}

// The first Compact drops tweens killed between frames, the second those killed in this pass.
void TweenManager::Update(float scaledSeconds, float unscaledSeconds) {
  Registry& r = R();
  Compact();
  ++r.updating;
  // Tweens made by callbacks during this pass start moving next frame.
  for (std::size_t i = 0, n = r.tweens.size(); i < n; ++i) {
    Tween& t = *r.tweens[i];
    if (t.killed) continue;
    // A tween whose target is gone ends without its complete callback, but onKill still runs.
    if (!TargetAlive(t)) {
      KillNow(t);
      continue;
    }
    if (!t.playing || t.complete) continue;
    float dt = t.unscaled ? unscaledSeconds : scaledSeconds;
    Guarded(t, [&] { Step(t, dt); });
  }
  --r.updating;
  Compact();
}

// Neither function is called yet, so the returned handle can still set the delay, the relative
// mode or From. A negative duration becomes 0, and such a tween jumps to its end on its first
// step.
TweenHandle TweenManager::Create(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set,
                                 glm::vec4 end, float duration, const Object* target) {
  auto t = std::make_unique<Tween>();
  t->get = std::move(get);
  t->set = std::move(set);
  t->given = end;
  t->duration = std::max(0.0f, duration);
  return Add(std::move(t), target);
}

// Differs from Create only in the rotation flag, which selects slerp for blending and quaternion
// products for offsets.
TweenHandle TweenManager::CreateRotation(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set,
                                         glm::vec4 endQuat, float duration, const Object* target) {
  auto t = std::make_unique<Tween>();
  t->rotation = true;
  t->get = std::move(get);
  t->set = std::move(set);
  t->given = endQuat;
  t->duration = std::max(0.0f, duration);
  return Add(std::move(t), target);
}

// Goes through the handle so that each tween gets the same completion and callback order as a
// single kill.
int TweenManager::Kill(const Object* target, bool complete) {
  return ForEachOf(target, [&](Tween& t) { TweenHandle(t.id).Kill(complete); });
}

int TweenManager::Kill(std::string_view id, bool complete) {
  Registry& r = R();
  int n = 0;
  ++r.updating;
  for (std::size_t i = 0, size = r.tweens.size(); i < size; ++i) {
    Tween& t = *r.tweens[i];
    if (t.killed || t.stringId != id) continue;
    ++n;
    TweenHandle(t.id).Kill(complete);
  }
  --r.updating;
  // Killed entries stay in the list, skipped by their flag, until the next Update removes them.
  return n;
}

int TweenManager::Complete(const Object* target) {
  return ForEachOf(target, [&](Tween& t) { TweenHandle(t.id).Complete(); });
}

int TweenManager::KillAll(bool complete) {
  Registry& r = R();
  int n = 0;
  ++r.updating;
  for (std::size_t i = 0, size = r.tweens.size(); i < size; ++i)
    if (!r.tweens[i]->killed) {
      ++n;
      TweenHandle(r.tweens[i]->id).Kill(complete);
    }
  --r.updating;
  return n;
}

int TweenManager::Pause(const Object* target) {
  return ForEachOf(target, [](Tween& t) { t.playing = false; });
}

// Completed tweens stay stopped; only Restart sets them going again.
int TweenManager::Play(const Object* target) {
  return ForEachOf(target, [](Tween& t) { t.playing = !t.complete; });
}

// Paused tweens and completed ones kept by autoKill off are counted too.
int TweenManager::ActiveCount() {
  return int(std::count_if(R().tweens.begin(), R().tweens.end(), [](auto& t) { return !t->killed; }));
}

// ---- handle

Tween* TweenHandle::Get() const {
  auto& m = R().byId;
  auto it = m.find(_id);
  return it == m.end() ? nullptr : it->second;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (Tween* t = Get()) t->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
  // Once the delay has passed a new one has no meaning, so the call is ignored.
  if (Tween* t = Get(); t && !t->started) t->delay = std::max(0.0f, seconds);
  return *this;
}
TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (Tween* t = Get()) {
    // Any negative count means forever and is stored as -1; 0 becomes 1.
    t->loops = loops < 0 ? -1 : std::max(loops, 1);
    t->loopType = type;
  }
  return *this;
}
TweenHandle& TweenHandle::SetUpdate(bool unscaledTime) {
  if (Tween* t = Get()) t->unscaled = unscaledTime;
  return *this;
}
TweenHandle& TweenHandle::SetAutoKill(bool autoKill) {
  if (Tween* t = Get()) t->autoKill = autoKill;
  return *this;
}
TweenHandle& TweenHandle::SetRelative(bool relative) {
  // The end value is worked out at capture, so a later change could not take effect.
  if (Tween* t = Get(); t && !t->captured) t->relative = relative;
  return *this;
}
// Swaps the direction: the current value becomes the end and the given one the start, applied at
// once even if a delay follows. With the value at 5 and 2 given, it jumps to 2 and runs to 5, or
// starts from 7 when relative. SetRelative therefore has to come before this call.
TweenHandle& TweenHandle::From() {
  Tween* t = Get();
  if (!t) return *this;
  if (t->captured) {
    engine::Log::Warning("From() after the tween started is ignored");
    return *this;
  }
  Guarded(*t, [&] {
    if (!TargetAlive(*t)) return;
    glm::vec4 current = t->get ? t->get() : glm::vec4(0.0f);
    t->start = t->relative ? Offset(*t, current, t->given) : t->given;
    t->end = current;
    t->loopStart = t->start;
    t->loopEnd = t->end;
    t->captured = true;
    Apply(*t, t->start);
  });
  return *this;
}
TweenHandle& TweenHandle::SetTarget(const Object* target) {
  if (Tween* t = Get()) Bind(*t, target);
  return *this;
}
TweenHandle& TweenHandle::SetId(std::string id) {
  if (Tween* t = Get()) t->stringId = std::move(id);
  return *this;
}
TweenHandle& TweenHandle::OnStart(std::function<void()> fn) {
  if (Tween* t = Get()) t->onStart = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnUpdate(std::function<void()> fn) {
  if (Tween* t = Get()) t->onUpdate = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnStepComplete(std::function<void()> fn) {
  if (Tween* t = Get()) t->onStep = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (Tween* t = Get()) t->onComplete = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnKill(std::function<void()> fn) {
  if (Tween* t = Get()) t->onKill = std::move(fn);
  return *this;
}

void TweenHandle::Kill(bool complete) {
  Tween* t = Get();
  if (!t) return;
  if (complete && !t->complete) Guarded(*t, [&] { JumpToEnd(*t); });
  // Completing may already have killed the tween through autoKill; KillNow then returns without
  // firing onKill again.
  KillNow(*t);
}

void TweenHandle::Complete() {
  Tween* t = Get();
  if (!t || t->complete) return;
  Guarded(*t, [&] { JumpToEnd(*t); });
}

void TweenHandle::Pause() {
  if (Tween* t = Get()) t->playing = false;
}
void TweenHandle::Play() {
  if (Tween* t = Get()) t->playing = !t->complete;
}
void TweenHandle::TogglePause() {
  if (Tween* t = Get()) t->playing = !t->playing && !t->complete;
}

// Captured ends are kept, so a replay starts from the first start value and not the present one,
// and shifts from incremental loops are undone. Without the delay, the elapsed time is set to the
// full delay so the next step begins at once.
void TweenHandle::Restart(bool includeDelay) {
  Tween* t = Get();
  if (!t) return;
  t->complete = false;
  t->playing = true;
  t->completedLoops = 0;
  t->position = 0.0f;
  t->started = false;
  t->delayElapsed = includeDelay ? 0.0f : t->delay;
  if (t->captured) {
    t->loopStart = t->start;
    t->loopEnd = t->end;
    Guarded(*t, [&] { Apply(*t, t->start); });
  }
}

bool TweenHandle::IsActive() const { return Get() != nullptr; }
bool TweenHandle::IsPlaying() const {
  Tween* t = Get();
  return t && t->playing && !t->complete;
}
bool TweenHandle::IsComplete() const {
  Tween* t = Get();
  return t && t->complete;
}
float TweenHandle::Duration(bool includeLoops) const {
  Tween* t = Get();
  if (!t) return 0.0f;
  if (!includeLoops) return t->duration;
  // Covers the loops only; the delay is not included.
  return t->loops < 0 ? std::numeric_limits<float>::infinity() : t->duration * float(t->loops);
}
float TweenHandle::Elapsed(bool includeLoops) const {
  Tween* t = Get();
  if (!t) return 0.0f;
  if (t->complete) return includeLoops ? Duration(true) : t->duration;
  // With a duration of 2, one loop done and 0.5 into the next, this gives 2.5 with loops and 0.5
  // without.
  return includeLoops ? t->duration * float(t->completedLoops) + t->position : t->position;
}
int TweenHandle::CompletedLoops() const {
  Tween* t = Get();
  return t ? t->completedLoops : 0;
}

}  // namespace platform::tween
