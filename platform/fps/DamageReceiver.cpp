/*
 * Tracks health and tells listeners about each hurt and the death. Damage runs in a fixed order:
 * health changes first, then hurt listeners hear it, then the event hub changes state, and death
 * listeners come last. Once dead, damage and healing are ignored until Revive.
 */
#include "platform/fps/DamageReceiver.h"

#include <algorithm>

#include "platform/fps/PlayerEventHub.h"

namespace platform::fps {

void DamageReceiver::DeclareFields(engine::Fields<DamageReceiver>& f) {
  f("maxHealth", &DamageReceiver::maxHealth)("health", &DamageReceiver::health);
}

void DamageReceiver::Awake() {
  if (health < 0.0f) health = maxHealth;
}

float DamageReceiver::Damage(float amount) {
  // Written as a negated test so that NaN is refused too.
  if (_dead || !(amount > 0.0f)) return health;
  health -= amount;
  bool dies = health <= 0.0f;
  if (dies) {
    health = 0.0f;
    _dead = true;
  }
  // By index and id: a listener may add or remove listeners.
  int last = _nextId;
  // Ids only grow, so those below `last` existed before this hit; a listener added during the
  // calls waits for the next one. Listeners get the full amount: a hit of 50 on 30 health reports
  // 50.
  for (std::size_t i = 0; i < _listeners.size(); ++i)
    if (_listeners[i].id < last && _listeners[i].hurt) {
      // Called through a copy, because a listener that removes itself would destroy the function
      // while it runs.
      HurtListener fn = _listeners[i].hurt;
      fn(amount);
    }
  if (dies) {
    if (auto* hub = GetComponent<PlayerEventHub>()) {
      hub->attack.Stop();
      hub->zoom.Stop();
      hub->reload.Stop();
      hub->dead.TryStart();
    }
    for (std::size_t i = 0; i < _listeners.size(); ++i)
      if (_listeners[i].id < last && _listeners[i].death) {
        DeathListener fn = _listeners[i].death;
        fn();
      }
  }
  return health;
}

void DamageReceiver::Heal(float amount) {
  if (_dead || !(amount > 0.0f)) return;
  health = std::min(maxHealth, health + amount);
}

void DamageReceiver::Revive() {
  _dead = false;
  health = maxHealth;
  if (auto* hub = GetComponent<PlayerEventHub>()) hub->dead.Stop();
}

int DamageReceiver::AddHurtListener(HurtListener fn) {
  _listeners.push_back({_nextId, std::move(fn), {}});
  return _nextId++;
}

int DamageReceiver::AddDeathListener(DeathListener fn) {
  _listeners.push_back({_nextId, {}, std::move(fn)});
  return _nextId++;
}

void DamageReceiver::RemoveListener(int id) {
  std::erase_if(_listeners, [id](const Entry& e) { return e.id == id; });
}

}  // namespace platform::fps
