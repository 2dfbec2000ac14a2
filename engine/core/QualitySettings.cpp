/*
 * Keeps the paused flag and the listeners to call when it flips, in one static made on first use.
 */
#include "engine/core/QualitySettings.h"

#include <exception>
#include <map>

#include "engine/core/Log.h"

namespace engine {
namespace {
struct Listeners {
  std::map<int, std::function<void(bool)>> fns;
  int next = 1;
  bool paused = false;
};
Listeners& L() {
  static Listeners l;
  return l;
}
}  // namespace

int ApplicationFocus::AddListener(std::function<void(bool)> fn) {
  // Ids count up and are not reissued, so a stale id removes nothing.
  int id = L().next++;
  L().fns.emplace(id, std::move(fn));
  return id;
}

void ApplicationFocus::RemoveListener(int id) { L().fns.erase(id); }

bool ApplicationFocus::paused() { return L().paused; }

void ApplicationFocus::Notify(bool paused) {
  if (L().paused == paused) return;
  // Set before the calls, so a listener asking paused() sees the new state.
  L().paused = paused;
  auto copy = L().fns;  // a listener may remove itself
  for (auto& [id, fn] : copy) {
    try {
      fn(paused);
    } catch (const std::exception& e) {
      Log::Error("focus listener failed: {}", e.what());
    }
  }
}

}  // namespace engine
