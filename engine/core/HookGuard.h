#pragma once
// Runs a component's hook so that a failure is logged and play goes on, as everywhere else in
// the game. For the object model's own use.
#include <exception>

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace engine::detail {
template <class F> void Guard(Component* c, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error("{} of '{}' failed: {}", hook, c->name(), e.what());
  }
}
}  // namespace engine::detail
