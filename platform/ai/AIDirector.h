#pragma once
// The central controller of the enemy AI: who is on which team, team queries within a radius,
// and what every agent should hear (gun shots) or be told (a squad mate spotted the target).
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Reflection.h"

namespace platform::ai {

class AIAgent;

// Marks something agents fight (the player): its team and where to aim.
class AITarget : public engine::Component {
  VELMAR_COMPONENT(AITarget)
 public:
  int team = 0;
  float aimHeight = 1.2f;  // m above the object's origin
  static void DeclareFields(engine::Fields<AITarget>& f);
  void OnEnable() override;
  void OnDisable() override;
};

class AIDirector {
 public:
  static void Add(AIAgent* a);
  static void Remove(AIAgent* a);
  static void Add(AITarget* t);
  static void Remove(AITarget* t);

  // Whether a target of one of `teams` stands within `radius` of `point`.
  static bool AnyTargetWithin(const std::vector<int>& teams, glm::vec3 point, float radius);
  // Living agents of `teams` within `radius` of `point`, in the order they joined.
  static void AgentsWithin(const std::vector<int>& teams, glm::vec3 point, float radius, std::vector<AIAgent*>& out);
  // A shot at `from`: agents within their hearing range turn their attention there.
  static void ReportGunshot(glm::vec3 from);
  // `by` has seen its target at `where`: team mates within `radius` of `by` learn it.
  static void ShareSighting(const AIAgent* by, glm::vec3 where, float radius);
  static const std::vector<AIAgent*>& agents();
  static const std::vector<AITarget*>& targets();
};

}  // namespace platform::ai
