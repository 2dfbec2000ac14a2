#pragma once
// Behaviour attached to a GameObject. Constructors must stay trivial (templates copy components
// without running any logic); do set-up in Awake and Start.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Transform;
struct Collision;

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other);  // copies settings, never the attachment or lifecycle
  ~Component() override;

  GameObject* gameObject() const { return _gameObject; }
  Transform* transform() const;
  const std::string& name() const;
  // Registered type name ("AudioManager"); empty for unregistered types.
  virtual std::string_view TypeName() const { return {}; }

  bool enabled() const { return _enabled; }
  void SetEnabled(bool value);
  bool IsActiveAndEnabled() const;

  template <class T> T* GetComponent() const;

  // Lifecycle, in the order the main loop calls them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics notifications; `other` is the other collider component.
  virtual void OnTriggerEnter(Component& /*other*/) {}
  virtual void OnTriggerExit(Component& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}

  // Routines run until they return, are stopped, or this object is deactivated or destroyed.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  // Delayed calls survive deactivation and end with the object. Scaled time unless realtime.
  // The name lets CancelInvoke(name) and IsInvoking(name) find them.
  void Invoke(std::string_view name, double delay, std::function<void()> fn, bool realtime = false);
  void InvokeRepeating(std::string_view name, double delay, double rate, std::function<void()> fn,
                       bool realtime = false);
  void CancelInvoke();
  void CancelInvoke(std::string_view name);
  bool IsInvoking(std::string_view name) const;
  bool IsInvoking() const;

 private:
  friend class GameObject;
  friend class World;
  friend struct TreeCopier;
  GameObject* _gameObject = nullptr;
  bool _enabled = true;
  bool _awakened = false;
  bool _started = false;
  bool _enableCalled = false;  // OnEnable ran and OnDisable has not yet
  bool _pendingStart = false;
  bool _destroying = false;
  std::size_t _activeSlot = static_cast<std::size_t>(-1);  // index in the world's enabled list
  std::uint32_t _routineCount = 0;                         // live routines it owns, so stopping none costs nothing
  std::uint32_t _invokeCount = 0;                          // pending invokes it owns
};

}  // namespace engine
