/*
 * Connects an agent to the behaviour that steers it, and supplies two: one runs a route and closes
 * in, the other fires at a remembered position. The agent drives them through Tick, and they act
 * by giving it move and fire orders. Ending or disabling a behaviour frees the agent's slot.
 */
#include "platform/ai/Tactics.h"

#include "platform/ai/AIAgent.h"

namespace platform::ai {

void TacticalBehaviour::End() {
  if (_ended) return;
  _ended = true;
  // The slot is cleared only while it still holds this behaviour, so a replacement already
  // installed is left alone.
  if (auto* a = GetComponent<AIAgent>(); a && a->tacticalBehaviour() == this) a->SetTacticalBehaviour(nullptr);
  SetEnabled(false);
}

void TacticalBehaviour::OnDisable() {
  if (auto* a = GetComponent<AIAgent>(); a && a->tacticalBehaviour() == this) a->SetTacticalBehaviour(nullptr);
}

void FlankBehaviour::DeclareFields(engine::Fields<FlankBehaviour>& f) { f("waypoints", &FlankBehaviour::waypoints); }

void FlankBehaviour::SetRoute(const std::vector<glm::vec3>& points) {
  waypoints = points;
  next = 0;
}

void FlankBehaviour::Tick(AIAgent& agent, float) {
  glm::vec3 pos = agent.transform()->position();
  if (next < static_cast<int>(waypoints.size())) {
    glm::vec3 wp = waypoints[next];
    // Height is ignored, so a waypoint floating above the floor still counts as reached.
    if (glm::length(glm::vec2(pos.x - wp.x, pos.z - wp.z)) < 1.2f) {
      ++next;
    } else if (!agent.IsMovingTo(wp) && !agent.MoveTo(wp, agent.runSpeed)) {
      ++next;  // a waypoint off the mesh: on to the next
    }
    return;
  }
  // Route done: press in on the target from this side until it is in sight.
  if (agent.CanSeeTarget()) {
    agent.StopMoving();
  } else if (agent.hasMemory()) {
    glm::vec3 goal = agent.lastSeenPosition();
    // An order is given only when the agent is not already heading there, which avoids a new path
    // request every frame.
    if (glm::distance(pos, goal) > 4.0f && !agent.IsMovingTo(goal)) agent.MoveTo(goal, agent.runSpeed);
  }
}

void SuppressBehaviour::DeclareFields(engine::Fields<SuppressBehaviour>& f) {
  f("position", &SuppressBehaviour::position)("suppressSpread", &SuppressBehaviour::suppressSpread);
}

void SuppressBehaviour::SetPosition(glm::vec3 p) {
  position = p;
  // Makes the next Tick send the agent to the new position.
  _sent = false;
}

void SuppressBehaviour::Tick(AIAgent& agent, float) {
  if (!_sent) {
    agent.MoveTo(position, agent.runSpeed);
    _sent = true;
  }
  bool there = glm::distance(agent.transform()->position(), position) < 1.5f || agent.Arrived(1.0f);
  // Recomputed every tick, so suppression stops as soon as the target is in sight or forgotten.
  agent.SetSuppressing(there && agent.hasMemory() && !agent.CanSeeTarget());
  if (agent.suppressing()) agent.FireAt(agent.lastSeenPosition() + glm::vec3(0, 1.0f, 0), suppressSpread);
}

}  // namespace platform::ai
