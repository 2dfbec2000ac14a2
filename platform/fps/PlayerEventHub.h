#pragma once
// The player's state everyone else asks about: dead or alive, gameplay input on or off, and the
// activities attack, zoom and reload. Other components start, stop and watch the activities here
// instead of reaching into each other.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"

namespace platform::fps {

// Something the player is doing, with start and stop notifications. The owner of the behaviour
// (the weapon handler, the controller) puts its rules into `startCondition` and its work into
// the callbacks.
class Activity {
 public:
  using Callback = std::function<void()>;
  explicit Activity(std::string name) : _name(std::move(name)) {}
  // Copies (templates clone components) keep the name only: callbacks belong to the original.
  Activity(const Activity& other) : _name(other._name) {}
  Activity& operator=(const Activity&) = delete;

  const std::string& name() const { return _name; }
  bool Active() const { return _active; }
  // True when it runs after the call. Refused while blocked or when startCondition says no;
  // starting a running activity changes nothing.
  bool TryStart();
  // Runs the stop callbacks; nothing when it is not running.
  void Stop();
  // Stops it and refuses starts until `time` (engine::Time::time, scaled seconds).
  void BlockUntil(double time);
  bool Blocked() const;
  double blockedUntil() const { return _blockedUntil; }

  std::function<bool()> startCondition;
  // Returns an id for RemoveCallback.
  int AddStartCallback(Callback fn);
  int AddStopCallback(Callback fn);
  void RemoveCallback(int id);

 private:
  struct Entry {
    int id;
    bool onStart;
    Callback fn;
  };
  void Run(bool onStart);
  std::string _name;
  bool _active = false;
  double _blockedUntil = -1.0;
  std::vector<Entry> _callbacks;
  int _nextId = 1;
};

class PlayerEventHub : public engine::Component {
  VELMAR_COMPONENT(PlayerEventHub)
 public:
  Activity attack{"Attack"};
  Activity zoom{"Zoom"};
  Activity reload{"Reload"};
  Activity dead{"Dead"};

  bool IsDead() const { return dead.Active(); }
  // Asks for a reload the way an empty magazine does: the weapon handler starts it when the
  // weapon in hand has room and spare rounds. False when refused.
  bool RequestAutoReload();
  // Movement, look and the weapon buttons; off stops the attack in progress too.
  bool inputEnabled = true;
  void SetInputEnabled(bool enabled);
  void StopGameplayInput() { SetInputEnabled(false); }

  // The hub of the most recently enabled player, or nullptr.
  static PlayerEventHub* Local();
  static void DeclareFields(engine::Fields<PlayerEventHub>& f);
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace platform::fps
