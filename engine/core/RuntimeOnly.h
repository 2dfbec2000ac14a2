#pragma once
// A member that templates do not copy: runtime state (device handles, caches) that a copied
// component must build for itself in Awake or OnEnable.
#include <utility>

namespace engine {

template <class T> class RuntimeOnly {
 public:
  RuntimeOnly() = default;
  RuntimeOnly(const RuntimeOnly&) {}
  RuntimeOnly& operator=(const RuntimeOnly&) { return *this; }
  T value{};
  T* operator->() { return &value; }
  const T* operator->() const { return &value; }
  T& operator*() { return value; }
  const T& operator*() const { return value; }
};

}  // namespace engine
