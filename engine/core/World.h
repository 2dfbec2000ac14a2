#pragma once
// The runtime behind the object model: loaded scenes, the enabled-component list, pending
// starts, routines, invokes, deferred destroys and the fixed frame order. One per process.
//
// Frame order (RunFrame):
//   input (main-thread queue, input systems) -> physics steps and their callbacks -> Update
//   -> routines and invokes -> LateUpdate -> tweens -> render -> end-of-frame routines
//   -> deferred destroys -> pending scene switch
//
// Update and LateUpdate run in enabling order: a component enabled later runs later, and one
// disabled and enabled again moves to the back. Disabling leaves a hole that the next pass
// closes, so enabling and disabling cost the same however many components are enabled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

namespace engine {

class Component;
class GameObject;
class Object;

enum class FramePhase { Input, Physics, Tweens, Render, SceneSwitch, Count };

class World {
 public:
  static World& Get();

  // Runs one frame of `unscaledSeconds`.
  void RunFrame(float unscaledSeconds);
  // Systems of other modules hook their slot of the frame here; they run in the order added.
  int AddFrameSystem(FramePhase phase, std::function<void()> fn);
  void RemoveFrameSystem(int id);

  Scene& activeScene() { return *_active; }
  Scene& persistentScene() { return *_persistent; }
  Scene& prototypeStore() { return *_prototypes; }
  // Destroys every object of the active scene at once and starts an empty one of that name.
  void ReplaceActiveScene(std::string name);
  // Destroys every live object (tests, shutdown); template prototypes belong to their assets.
  void Reset();

  void DestroyDeferred(Object* obj, double delay);
  void DontDestroyOnLoad(GameObject* obj);
  bool InFrame() const { return _inFrame; }

  // Routines and invokes (called through Component).
  RoutineHandle StartRoutine(Component* owner, Routine routine);
  // Starts a routine awaited by routine `parentId`, under the same owner; 0 when it finished at once.
  std::uint64_t StartChildRoutine(std::uint64_t parentId, Routine routine);
  void StopRoutine(std::uint64_t id);
  void StopRoutinesOf(const Component* owner);
  std::size_t RoutineCount() const;
  void AddInvoke(Component* owner, std::string_view name, double delay, double rate, std::function<void()> fn,
                 bool realtime);
  void CancelInvokes(const Component* owner, std::string_view name, bool all);
  bool HasInvoke(const Component* owner, std::string_view name, bool any) const;

  // Lifecycle plumbing used by GameObject and Component.
  void OnComponentEnabled(Component* c);
  void OnComponentDisabled(Component* c);
  void QueueStart(Component* c);
  void ForgetPendingStart(Component* c);
  std::size_t EnabledCount() const;  // components whose OnEnable ran and OnDisable has not

 private:
  World();
  struct RoutineState;
  struct InvokeState;
  struct Delayed;
  void FlushStarts();
  void RunRoutines(bool endOfFrame);
  void RunInvokes();
  void RunSystems(FramePhase phase);
  void ProcessDestroys();
  void DestroyNow(Object* obj);
  void ResumeRoutine(RoutineState& r);
  void KillRoutine(RoutineState& r);
  void CancelInvoke(InvokeState& inv, bool ownerAlive);
  void CompactEnabled();
  bool RoutineAlive(std::uint64_t id) const;

  std::unique_ptr<Scene> _active;
  std::unique_ptr<Scene> _persistent;
  std::unique_ptr<Scene> _prototypes;
  std::vector<Component*> _enabled;  // components whose OnEnable ran, in enabling order; null: a hole
  std::size_t _enabledHoles = 0;
  std::vector<Component*> _snapshot;  // reused each pass so a frame allocates nothing
  std::vector<Component*> _pendingStarts;
  std::vector<std::unique_ptr<RoutineState>> _routines;
  std::vector<std::unique_ptr<InvokeState>> _invokes;
  std::vector<std::unique_ptr<InvokeState>> _newInvokes;
  std::vector<Delayed> _delayedDestroys;
  std::vector<std::uint64_t> _destroyQueue;  // packed ids, processed at the end of the frame
  struct System {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };
  std::vector<System> _systems;
  int _nextSystemId = 1;
  std::uint64_t _nextRoutineId = 1;
  bool _inFrame = false;
};

}  // namespace engine
