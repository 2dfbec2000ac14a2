/*
 * Switches components on and off and passes their routines and timed calls to the World singleton,
 * which keeps them. SetEnabled runs hooks only for an awakened component on an active object;
 * otherwise it just stores the flag, which GameObject reads when it activates. Both routes share
 * _enableCalled, so each OnEnable is matched by at most one OnDisable.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

// Members not named here take their header initialisers, so a new setting must be added to this
// list to be copied.
Component::Component(const Component& other) : Object(other), _enabled(other._enabled) {}

Component::~Component() = default;

Transform* Component::transform() const { return _gameObject ? _gameObject->transform() : nullptr; }

const std::string& Component::name() const {
  static const std::string kNone;
  return _gameObject ? _gameObject->name() : kNone;
}

bool Component::IsActiveAndEnabled() const {
  return _enabled && _gameObject && _gameObject->activeInHierarchy() && !_destroying;
}

void Component::SetEnabled(bool value) {
  if (_enabled == value) return;
  _enabled = value;
  if (!_gameObject || !_gameObject->activeInHierarchy() || !_awakened) return;
  World& w = World::Get();
  if (value && !_enableCalled) {
    // Set before the hook, so an OnEnable that disables its own component still gets its
    // OnDisable.
    _enableCalled = true;
    w.OnComponentEnabled(this);
    OnEnable();
    if (!_started && !_pendingStart) w.QueueStart(this);
  } else if (!value && _enableCalled) {
    _enableCalled = false;
    w.OnComponentDisabled(this);
    OnDisable();
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) { return World::Get().StartRoutine(this, std::move(routine)); }
void Component::StopCoroutine(RoutineHandle handle) {
  if (handle) World::Get().StopRoutine(handle.id);
}
void Component::StopAllCoroutines() { World::Get().StopRoutinesOf(this); }

void Component::Invoke(std::string_view name, double delay, std::function<void()> fn, bool realtime) {
  World::Get().AddInvoke(this, name, delay, -1.0, std::move(fn), realtime);
}
void Component::InvokeRepeating(std::string_view name, double delay, double rate, std::function<void()> fn,
                                bool realtime) {
  World::Get().AddInvoke(this, name, delay, rate, std::move(fn), realtime);
}
// The flag means "whatever the name", so an empty name stays usable as a name in the overload
// below.
void Component::CancelInvoke() { World::Get().CancelInvokes(this, {}, true); }
void Component::CancelInvoke(std::string_view name) { World::Get().CancelInvokes(this, name, false); }
bool Component::IsInvoking(std::string_view name) const { return World::Get().HasInvoke(this, name, false); }
bool Component::IsInvoking() const { return World::Get().HasInvoke(this, {}, true); }

}  // namespace engine
