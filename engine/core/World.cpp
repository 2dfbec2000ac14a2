/*
 * Runs the game one frame at a time and owns the scenes and the lists of enabled components,
 * pending starts, routines, invokes and destroys. RunFrame sets the order: clock and queued work,
 * input, physics, Start, Update, routines, invokes, LateUpdate, tweens, render, end-of-frame
 * routines, destroys and scene switch. Hooks may change these lists during a walk, so many entries
 * are first marked dead, cancelled or null and dropped in a later sweep. DestroyDeferred waits for
 * ProcessDestroys, while DestroyNow tears down at once.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <exception>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/HookGuard.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Time.h"

namespace engine {

// One started coroutine. `dead` only marks it; its frame stays until a sweep finds it not running,
// since a routine can be stopped from within its own code.
struct World::RoutineState {
  std::uint64_t id = 0;
  std::uint64_t parent = 0;  // routine awaiting this one, if any
  Component* owner = nullptr;
  Routine::Handle handle;
  long long suspendFrame = 0;
  bool suspendedAtEnd = false;
  bool dead = false;
  bool running = false;
};

// A timed call. The id tells whether the owner still exists before the raw pointer is followed; a
// rate of zero or less means a single call.
struct World::InvokeState {
  Component* owner = nullptr;
  ObjectId ownerId;
  std::string name;
  double due = 0.0;
  double rate = -1.0;
  std::function<void()> fn;
  bool realtime = false;
  bool cancelled = false;
};

struct World::Delayed {
  std::uint64_t id;
  double due;
};

using detail::Guard;

World& World::Get() {
  static World* w = new World();  // never destroyed: objects may outlive static teardown order
  return *w;
}

World::World()
    : _active(std::make_unique<Scene>("")),
      _persistent(std::make_unique<Scene>("DontDestroyOnLoad")),
      _prototypes(std::make_unique<Scene>("Prototypes")) {
  _prototypes->_live = false;
}

int World::AddFrameSystem(FramePhase phase, std::function<void()> fn) {
  int id = _nextSystemId++;
  _systems.push_back({id, phase, std::move(fn)});
  return id;
}

void World::RemoveFrameSystem(int id) {
  std::erase_if(_systems, [&](const System& s) { return s.id == id; });
}

void World::RunSystems(FramePhase phase) {
  for (std::size_t i = 0; i < _systems.size(); ++i)
    if (_systems[i].phase == phase) {
      try {
        _systems[i].fn();
      } catch (const std::exception& e) {
        Log::Error("frame system failed: {}", e.what());
      }
    }
}

void World::RunFrame(float unscaledSeconds) {
  _inFrame = true;
  Time::BeginFrame(unscaledSeconds);
  MainThreadQueue::Main().Drain();
  RunSystems(FramePhase::Input);
  RunSystems(FramePhase::Physics);

  FlushStarts();
  CompactEnabled();
  // Hooks enable and disable components, which changes _enabled, so the loop walks a copy.
  // Compacting first keeps nulls out of it, and a component disabled by an earlier Update fails
  // the _enableCalled test.
  _snapshot.assign(_enabled.begin(), _enabled.end());
  for (Component* c : _snapshot)
    if (c->_enableCalled && c->_started) Guard(c, "Update", [&] { c->Update(); });

  RunRoutines(false);
  RunInvokes();

  CompactEnabled();
  // Taken again, so a component first enabled during Update is listed here, but without its Start
  // it is skipped until the next frame.
  _snapshot.assign(_enabled.begin(), _enabled.end());
  for (Component* c : _snapshot)
    if (c->_enableCalled && c->_started) Guard(c, "LateUpdate", [&] { c->LateUpdate(); });

  RunSystems(FramePhase::Tweens);
  RunSystems(FramePhase::Render);
  RunRoutines(true);
  ProcessDestroys();
  RunSystems(FramePhase::SceneSwitch);
  _inFrame = false;
}

void World::FlushStarts() {
  // Index loop: a Start may create objects whose Start then also runs this frame.
  std::size_t kept = 0;
  // Entries still waiting are moved to the front: from A, B, C with only B not enabled, A and C
  // start, B lands in slot 0 and the list shrinks to 1.
  for (std::size_t i = 0; i < _pendingStarts.size(); ++i) {
    Component* c = _pendingStarts[i];
    if (c->_destroying) {
      c->_pendingStart = false;
      continue;
    }
    if (!c->_enableCalled) {
      _pendingStarts[kept++] = c;  // waits for its first enable
      continue;
    }
    c->_pendingStart = false;
    c->_started = true;
    Guard(c, "Start", [&] { c->Start(); });
  }
  _pendingStarts.resize(kept);
}

void World::QueueStart(Component* c) {
  c->_pendingStart = true;
  _pendingStarts.push_back(c);
}

// The flag spares the search when the component is not queued. A component freed without this call
// would leave FlushStarts a dangling pointer.
void World::ForgetPendingStart(Component* c) {
  if (c->_pendingStart) std::erase(_pendingStarts, c);
  c->_pendingStart = false;
}

// With 300 holes in 500 slots the list is compacted, with 300 in 700 it is not. The update loops
// are not disturbed, since they walk _snapshot.
void World::OnComponentEnabled(Component* c) {
  // Outside frames nothing compacts; keep the holes from outgrowing the list.
  if (_enabledHoles > 256 && _enabledHoles * 2 > _enabled.size()) CompactEnabled();
  c->_activeSlot = _enabled.size();
  _enabled.push_back(c);
}

void World::OnComponentDisabled(Component* c) {
  std::size_t slot = c->_activeSlot;
  // A stale or already cleared slot is ignored, so disabling twice does not count a second hole.
  if (slot >= _enabled.size() || _enabled[slot] != c) return;
  // A hole instead of an erase: disabling costs the same however many are enabled, and the
  // others keep their slots and their order.
  _enabled[slot] = nullptr;
  ++_enabledHoles;
  c->_activeSlot = static_cast<std::size_t>(-1);
}

void World::CompactEnabled() {
  if (_enabledHoles == 0) return;
  std::size_t kept = 0;
  for (Component* c : _enabled)
    if (c) {
      c->_activeSlot = kept;
      _enabled[kept++] = c;
    }
  _enabled.resize(kept);
  _enabledHoles = 0;
}

std::size_t World::EnabledCount() const { return _enabled.size() - _enabledHoles; }

// Lowers the owner's count once per routine, which lets StopRoutinesOf return early at zero. The
// frame is not destroyed here because the routine may be the one running.
void World::KillRoutine(RoutineState& r) {
  if (r.dead) return;
  r.dead = true;
  if (r.owner) --r.owner->_routineCount;
}

void World::CancelInvoke(InvokeState& inv, bool ownerAlive) {
  if (inv.cancelled) return;
  inv.cancelled = true;
  // With ownerAlive false the pointer may dangle, so the count is left alone.
  if (ownerAlive && inv.owner) --inv.owner->_invokeCount;
}

// ---- routines

RoutineHandle World::StartRoutine(Component* owner, Routine routine) {
  if (!routine.Valid()) return {};
  if (!owner || !owner->gameObject() || !owner->gameObject()->activeInHierarchy() || owner->_destroying) {
    Log::Warning("routine not started: '{}' is inactive", owner ? owner->name() : std::string("?"));
    return {};
  }
  auto st = std::make_unique<RoutineState>();
  st->id = _nextRoutineId++;
  st->owner = owner;
  st->handle = routine.Release();
  st->handle.promise().id = st->id;
  ++owner->_routineCount;
  RoutineState* raw = st.get();
  _routines.push_back(std::move(st));
  // The first step runs at once, up to the first suspension. A routine that finishes within it
  // gets the id 0, the same as one that was refused.
  ResumeRoutine(*raw);
  return {raw->dead ? 0 : raw->id};
}

// The child takes the parent's owner, so stopping the owner's routines ends both. 0 means there is
// nothing to wait for: no such parent, a refused start or a child already finished.
std::uint64_t World::StartChildRoutine(std::uint64_t parentId, Routine routine) {
  Component* owner = nullptr;
  for (auto& r : _routines)
    if (r->id == parentId) owner = r->owner;
  if (!owner) return 0;
  RoutineHandle h = StartRoutine(owner, std::move(routine));
  if (!h) return 0;
  for (auto& r : _routines)
    if (r->id == h.id) r->parent = parentId;
  return h.id;
}

void World::ResumeRoutine(RoutineState& r) {
  // While set, sweeps leave this frame alone and RunRoutines does not resume it again from inside
  // itself.
  r.running = true;
  r.handle.resume();
  r.running = false;
  if (r.handle.promise().done) {
    KillRoutine(r);
    return;
  }
  r.suspendFrame = Time::frameCount;
}

bool World::RoutineAlive(std::uint64_t id) const {
  for (auto& r : _routines)
    if (r->id == id) return !r->dead;
  return false;
}

// Stopping spreads down to children but not up: a parent waiting on a stopped routine finds it no
// longer alive and continues. Marking before recursing keeps a routine from being handled twice.
void World::StopRoutine(std::uint64_t id) {
  for (std::size_t i = 0; i < _routines.size(); ++i) {
    RoutineState& r = *_routines[i];
    if (r.id == id && !r.dead) {
      KillRoutine(r);
      for (std::size_t j = 0; j < _routines.size(); ++j)
        if (_routines[j]->parent == id) StopRoutine(_routines[j]->id);
    }
  }
}

void World::StopRoutinesOf(const Component* owner) {
  // Deactivating a pooled object asks this of each of its components: most own none.
  if (!owner || owner->_routineCount == 0) return;
  for (auto& r : _routines)
    if (r->owner == owner) KillRoutine(*r);
}

std::size_t World::RoutineCount() const {
  std::size_t n = 0;
  for (auto& r : _routines) n += r->dead ? 0 : 1;
  return n;
}

void World::RunRoutines(bool endOfFrame) {
  // Routines started during the pass have already run their first step, so they are left for a
  // later pass.
  std::size_t n = _routines.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState& r = *_routines[i];
    if (r.dead || r.running) continue;
    const RoutineWait& w = r.handle.promise().wait;
    bool ready = false;
    switch (w.kind) {
      case WaitKind::NextFrame: ready = !endOfFrame && r.suspendFrame < Time::frameCount; break;
      case WaitKind::Seconds: ready = !endOfFrame && Time::time >= w.until; break;
      case WaitKind::RealtimeSeconds: ready = !endOfFrame && Time::unscaledTime >= w.until; break;
      // A routine that suspended earlier in this frame resumes at its end; one resumed by the
      // end-of-frame pass of frame 10 waits for that of 11.
      case WaitKind::EndOfFrame: ready = endOfFrame && (r.suspendFrame < Time::frameCount || !r.suspendedAtEnd); break;
      case WaitKind::Until:
        if (!endOfFrame) {
          try {
            // No predicate counts as true. One that throws a std::exception ends its routine,
            // which could otherwise fail again each frame.
            ready = !w.predicate || w.predicate();
          } catch (const std::exception& e) {
            Log::Error("routine condition failed: {}", e.what());
            KillRoutine(r);
          }
        }
        break;
      // A child started by StartChildRoutine sits behind its parent in the list, so when it
      // finishes in this pass the parent has been checked already and resumes next frame.
      case WaitKind::Routine: ready = !endOfFrame && !RoutineAlive(w.child); break;
    }
    if (!ready || r.dead) continue;
    ResumeRoutine(r);
    r.suspendedAtEnd = endOfFrame;
  }
  // Frames are destroyed only here, never while one of them is running.
  for (auto& r : _routines)
    if (r->dead && !r->running && r->handle) {
      r->handle.destroy();
      r->handle = {};
    }
  std::erase_if(_routines, [](const std::unique_ptr<RoutineState>& r) { return !r->handle; });
}

// ---- invokes

void World::AddInvoke(Component* owner, std::string_view name, double delay, double rate, std::function<void()> fn,
                      bool realtime) {
  auto st = std::make_unique<InvokeState>();
  st->owner = owner;
  st->ownerId = owner->GetInstanceId();
  st->name = std::string(name);
  // The clock is chosen here: with timeScale 0 a scaled invoke waits while a realtime one still
  // falls due. A negative delay counts as 0.
  st->due = (realtime ? Time::unscaledTime : Time::time) + std::max(0.0, delay);
  st->rate = rate;
  st->fn = std::move(fn);
  st->realtime = realtime;
  ++owner->_invokeCount;
  _invokes.push_back(std::move(st));
}

void World::CancelInvokes(const Component* owner, std::string_view name, bool all) {
  if (!owner || owner->_invokeCount == 0) return;
  for (auto& inv : _invokes)
    if (inv->owner == owner && (all || inv->name == name)) CancelInvoke(*inv, true);
}

bool World::HasInvoke(const Component* owner, std::string_view name, bool any) const {
  for (auto& inv : _invokes)
    if (!inv->cancelled && inv->owner == owner && (any || inv->name == name)) return true;
  return false;
}

void World::RunInvokes() {
  // Invokes added by the calls below wait for the next frame, even with a delay of 0.
  std::size_t n = _invokes.size();
  for (std::size_t i = 0; i < n; ++i) {
    InvokeState& inv = *_invokes[i];
    if (inv.cancelled) continue;
    if (!Object::Resolve(inv.ownerId)) {
      CancelInvoke(inv, false);
      continue;
    }
    double now = inv.realtime ? Time::unscaledTime : Time::time;
    if (now < inv.due) continue;
    // Counts from the last due time, not from now, with one call per frame: due 1.0, rate 0.1 and
    // now 1.35 gives one call and due 1.1, so missed calls are caught up over later frames. A
    // single call is cancelled before it runs, so HasInvoke no longer finds it from inside.
    if (inv.rate > 0.0)
      inv.due += inv.rate;
    else
      CancelInvoke(inv, true);
    // Copy: the call may add invokes, which can move the vector's storage.
    auto fn = inv.fn;
    Guard(inv.owner, "Invoke", [&] { fn(); });
  }
  std::erase_if(_invokes, [](const std::unique_ptr<InvokeState>& s) { return s->cancelled; });
}

// ---- destroy

void World::DestroyDeferred(Object* obj, double delay) {
  if (delay > 0.0) {
    // The id is stored, not the pointer, so an object destroyed meanwhile is skipped. The delay
    // runs on scaled time and stands still while that is paused.
    _delayedDestroys.push_back({obj->GetInstanceId().Packed(), Time::time + delay});
    return;
  }
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    if (go->_destroying) return;
    go->_destroying = true;
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    if (c->_destroying || dynamic_cast<Transform*>(c)) return;
    c->_destroying = true;
  }
  _destroyQueue.push_back(obj->GetInstanceId().Packed());
}

void World::ProcessDestroys() {
  for (std::size_t i = 0; i < _delayedDestroys.size();) {
    if (Time::time >= _delayedDestroys[i].due) {
      // Due entries join _destroyQueue and are handled by the loop below in the same call. The
      // index stays after the erase because the next entry moves into its place.
      if (Object* o = Object::Resolve(ObjectId::FromPacked(_delayedDestroys[i].id))) DestroyDeferred(o, 0.0);
      _delayedDestroys.erase(_delayedDestroys.begin() + i);
    } else {
      ++i;
    }
  }
  // OnDestroy may destroy more; keep going until the queue is empty.
  for (std::size_t i = 0; i < _destroyQueue.size(); ++i)
    if (Object* o = Object::Resolve(ObjectId::FromPacked(_destroyQueue[i]))) DestroyNow(o);
  _destroyQueue.clear();
}

namespace {
void TearDown(GameObject* go, World& w, std::vector<Component*>& pendingStarts) {
  for (auto& ch : go->children()) TearDown(ch.get(), w, pendingStarts);
  for (auto& cp : go->components()) {
    Component* c = cp.get();
    w.StopRoutinesOf(c);
    w.CancelInvokes(c, {}, true);
  }
  (void)pendingStarts;
}
}  // namespace

void World::DestroyNow(Object* obj) {
  if (auto* c = dynamic_cast<Component*>(obj)) {
    GameObject* go = c->gameObject();
    if (!go || dynamic_cast<Transform*>(c)) return;
    c->_destroying = true;
    if (c->_enableCalled) {
      c->_enableCalled = false;
      OnComponentDisabled(c);
      Guard(c, "OnDisable", [&] { c->OnDisable(); });
    }
    if (c->_awakened) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
    // Done after the hooks, so that invokes they added are cancelled too, before the component is
    // freed.
    StopRoutinesOf(c);
    CancelInvokes(c, {}, true);
    ForgetPendingStart(c);
    auto& list = go->_components;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
    ++go->_componentsVersion;
    return;
  }
  auto* go = dynamic_cast<GameObject*>(obj);
  if (!go) return;
  go->_destroying = true;
  // Disable the whole subtree first, then OnDestroy everything that ever woke up.
  bool parentActive = go->_parent ? go->_parent->_activeInHierarchy : (go->_scene && go->_scene->IsLive());
  (void)parentActive;
  go->UpdateActiveInHierarchy(false);
  struct Walk {
    static void OnDestroy(GameObject* g, World& w) {
      for (std::size_t i = 0; i < g->_components.size(); ++i) {
        Component* c = g->_components[i].get();
        c->_destroying = true;
        if (c->_awakened) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
        w.ForgetPendingStart(c);
      }
      for (std::size_t i = 0; i < g->_children.size(); ++i) OnDestroy(g->_children[i].get(), w);
    }
  };
  Walk::OnDestroy(go, *this);
  TearDown(go, *this, _pendingStarts);
  // Holds the detached tree until the function returns, so the sweep below destroys coroutine
  // frames, and the locals in them, while their objects still exist.
  std::unique_ptr<GameObject> owned;
  if (GameObject* p = go->_parent) {
    auto& list = p->_children;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == go; });
    if (it != list.end()) {
      owned = std::move(*it);
      list.erase(it);
    }
  } else if (go->_scene) {
    owned = go->_scene->TakeRoot(go);
  }
  // `owned` frees the subtree here; routines of it were marked dead and are reaped next pass.
  for (auto& r : _routines)
    if (r->dead && !r->running && r->handle) {
      r->handle.destroy();
      r->handle = {};
    }
  std::erase_if(_routines, [](const std::unique_ptr<RoutineState>& r) { return !r->handle; });
}

void World::DontDestroyOnLoad(GameObject* obj) {
  if (obj->_parent) {
    Log::Warning("DontDestroyOnLoad only works for root objects ('{}')", obj->name());
    return;
  }
  if (obj->_scene == _persistent.get()) return;
  if (auto owned = obj->_scene ? obj->_scene->TakeRoot(obj) : nullptr) _persistent->AddRoot(std::move(owned));
}

// Destroys at once, without the queue, and looks at the list anew each time, so roots added by
// OnDestroy are destroyed as well.
void World::ReplaceActiveScene(std::string name) {
  while (!_active->_roots.empty()) DestroyNow(_active->_roots.back().get());
  _active = std::make_unique<Scene>(std::move(name));
}

// Systems registered with AddFrameSystem, the id counters and Time are left as they are. The lists
// are cleared after the scenes because hooks run by DestroyNow can add to them.
void World::Reset() {
  while (!_active->_roots.empty()) DestroyNow(_active->_roots.back().get());
  while (!_persistent->_roots.empty()) DestroyNow(_persistent->_roots.back().get());
  // Prototypes stay: each belongs to its template asset, which frees it when it goes.
  _active = std::make_unique<Scene>("");
  for (auto& r : _routines)
    if (r->handle && !r->running) r->handle.destroy();
  _routines.clear();
  _invokes.clear();
  _delayedDestroys.clear();
  _destroyQueue.clear();
  _pendingStarts.clear();
  _enabled.clear();
  _enabledHoles = 0;
}

}  // namespace engine
