#pragma once
// Health of anything that can be hurt: the player (where it also sets the event hub's dead
// state) or any other object. Listeners hear each hurt and the one death.
#include <functional>
#include <vector>

#include "engine/core/Reflection.h"

namespace platform::fps {

class DamageReceiver : public engine::Component {
  VELMAR_COMPONENT(DamageReceiver)
 public:
  float maxHealth = 100.0f;
  float health = -1.0f;  // below 0 at wake: starts at maxHealth
  static void DeclareFields(engine::Fields<DamageReceiver>& f);

  // Lowers health by `amount` (ignored when dead or amount <= 0) and returns what is left.
  // Reaching 0 or less is the death: health stays at 0 and the death listeners run once.
  float Damage(float amount);
  // Raises health up to maxHealth; nothing for the dead.
  void Heal(float amount);
  // Back to full health and alive (a new round).
  void Revive();
  bool IsDead() const { return _dead; }

  using HurtListener = std::function<void(float amount)>;
  using DeathListener = std::function<void()>;
  int AddHurtListener(HurtListener fn);
  int AddDeathListener(DeathListener fn);
  void RemoveListener(int id);

  void Awake() override;

 private:
  struct Entry {
    int id;
    HurtListener hurt;
    DeathListener death;
  };
  std::vector<Entry> _listeners;
  int _nextId = 1;
  bool _dead = false;
};

}  // namespace platform::fps
