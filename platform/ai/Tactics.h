#pragma once
// Tactical behaviours a squad order hands to an enemy: they steer its movement until they end,
// while the enemy itself keeps aiming and firing at what it sees.
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Reflection.h"

namespace platform::ai {

class AIAgent;

class TacticalBehaviour : public engine::Component {
 public:
  // Called each frame by the agent while the behaviour is in charge.
  virtual void Tick(AIAgent& agent, float dt) = 0;
  // Hands the movement back to the agent; the component stays, disabled.
  void End();
  bool ended() const { return _ended; }
  void OnDisable() override;

 protected:
  bool _ended = false;
};

// Walks the waypoints in turn at a run, then closes in on where the target was last known.
class FlankBehaviour : public TacticalBehaviour {
  VELMAR_COMPONENT(FlankBehaviour)
 public:
  std::vector<glm::vec3> waypoints;
  int next = 0;
  static void DeclareFields(engine::Fields<FlankBehaviour>& f);
  void SetRoute(const std::vector<glm::vec3>& points);
  void Tick(AIAgent& agent, float dt) override;
};

// Goes to one position and from there keeps firing at the target's last known position, seen or
// not, so the target keeps its head down.
class SuppressBehaviour : public TacticalBehaviour {
  VELMAR_COMPONENT(SuppressBehaviour)
 public:
  glm::vec3 position{0.0f};
  float suppressSpread = 5.0f;  // degrees of extra spread when firing without sight
  static void DeclareFields(engine::Fields<SuppressBehaviour>& f);
  void SetPosition(glm::vec3 p);
  void Tick(AIAgent& agent, float dt) override;

 private:
  bool _sent = false;
};

}  // namespace platform::ai
