/*
 * Runs activities that are either on or off and tells registered callbacks about each change.
 * TryStart checks the block time and the start condition before it switches on, and Run then calls
 * the callbacks of that side in the order they were added. Enabling a hub makes it the one Local
 * returns.
 */
#include "platform/fps/PlayerEventHub.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace platform::fps {

bool Activity::TryStart() {
  if (_active) return true;
  if (Blocked()) return false;
  if (startCondition && !startCondition()) return false;
  _active = true;
  Run(true);
  // Read again after the callbacks, since one of them may already have called Stop.
  return _active;
}

void Activity::Stop() {
  if (!_active) return;
  _active = false;
  Run(false);
}

void Activity::BlockUntil(double time) {
  Stop();
  _blockedUntil = time;
}

bool Activity::Blocked() const { return engine::Time::time < _blockedUntil; }

int Activity::AddStartCallback(Callback fn) {
  _callbacks.push_back({_nextId, true, std::move(fn)});
  return _nextId++;
}

int Activity::AddStopCallback(Callback fn) {
  _callbacks.push_back({_nextId, false, std::move(fn)});
  return _nextId++;
}

void Activity::RemoveCallback(int id) {
  std::erase_if(_callbacks, [id](const Entry& e) { return e.id == id; });
}

void Activity::Run(bool onStart) {
  // By index and by id: a callback may add or remove callbacks.
  int last = _nextId;
  for (std::size_t i = 0; i < _callbacks.size(); ++i) {
    // Callbacks added during this run have ids from `last` up and wait for the next change.
    if (_callbacks[i].onStart != onStart || _callbacks[i].id >= last) continue;
    // A copy, because the callback may erase its own entry or make the vector reallocate while it
    // runs.
    Callback fn = _callbacks[i].fn;
    if (fn) fn();
  }
}

namespace {
PlayerEventHub* g_local = nullptr;
}

bool PlayerEventHub::RequestAutoReload() {
  if (IsDead()) return false;
  return reload.TryStart();
}

void PlayerEventHub::SetInputEnabled(bool enabled) {
  inputEnabled = enabled;
  if (!enabled) attack.Stop();
}

PlayerEventHub* PlayerEventHub::Local() { return g_local; }

void PlayerEventHub::DeclareFields(engine::Fields<PlayerEventHub>& f) {
  f("inputEnabled", &PlayerEventHub::inputEnabled);
}

void PlayerEventHub::OnEnable() { g_local = this; }

void PlayerEventHub::OnDisable() {
  // A hub enabled later may have taken the place already and must keep it.
  if (g_local == this) g_local = nullptr;
}

}  // namespace platform::fps
