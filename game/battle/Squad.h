#pragma once
// Squad orders: a command centre watches a defended area; while the player is inside it, one
// enemy becomes the captain and sends its squad along flanking routes or to suppressing
// positions. Command centres, routes and positions are scene data; captains and followers sit
// on the enemy template.
#include <vector>

#include "engine/core/Reflection.h"

namespace platform::ai {
class AIAgent;
class FlankBehaviour;
class SuppressBehaviour;
}  // namespace platform::ai

class CaptainScript;

class FlankingRoute : public engine::Component {
  VELMAR_COMPONENT(FlankingRoute)
 public:
  std::vector<engine::Ref<engine::GameObject>> route;
  bool showPath = true;  // editor drawing only
  static void DeclareFields(engine::Fields<FlankingRoute>& f);
  const std::vector<engine::Ref<engine::GameObject>>& GetRoute() const { return route; }
};

class FormationFollower : public engine::Component {
  VELMAR_COMPONENT(FormationFollower)
 public:
  bool canFlank = true;
  bool canSuppress = true;
  engine::Ref<platform::ai::AIAgent> baseScript;
  engine::Ref<platform::ai::FlankBehaviour> flankBehave;
  engine::Ref<platform::ai::SuppressBehaviour> suppressBehave;
  static void DeclareFields(engine::Fields<FormationFollower>& f);

  void Flank(const std::vector<engine::Ref<engine::GameObject>>& waypoints);
  void Suppress(glm::vec3 position);
  void EndOrders();
  void Start() override;
};

class CommandCenter : public engine::Component {
  VELMAR_COMPONENT(CommandCenter)
 public:
  engine::Ref<engine::GameObject> attackingStartingPos;
  engine::Ref<engine::GameObject> defendingStartingPos;
  std::vector<engine::Ref<FlankingRoute>> flankingRoutes;
  std::vector<engine::Ref<engine::GameObject>> suppressingPositions;
  float visualizationRadius = 0.5f;
  std::vector<int> targetTeams;
  std::vector<int> commandTeams;
  float checkInterval = 1.0f;
  float targetAreaRadius = 20.0f;
  float commandAreaRadius = 50.0f;
  bool showGizmos = true;
  float timeTillNextCheck = 1.0f;
  bool currentlyCommanding = false;
  engine::Ref<CaptainScript> currentCaptain;
  bool visualizeInfluenceSpheres = true;
  static void DeclareFields(engine::Fields<CommandCenter>& f);

  void TryToStartCommand();
  void TryToEndCommand();
  void Update() override;

 private:
  std::vector<platform::ai::AIAgent*> _found;  // reused by each check
};

class CaptainScript : public engine::Component {
  VELMAR_COMPONENT(CaptainScript)
 public:
  std::vector<engine::Ref<FormationFollower>> squadMembers;
  engine::Ref<platform::ai::AIAgent> baseScript;
  engine::Ref<CommandCenter> currentCommandCenter;  // never written
  bool shouldCancelOrdersOnDeath = true;
  // Enemies arrive in waves, so a captain on a template cannot name its squad: with a radius,
  // an empty squad is filled from the followers of its team within it when orders go out.
  float gatherRadius = 0.0f;
  static void DeclareFields(engine::Fields<CaptainScript>& f);

  bool AskForCaptain(CommandCenter* asking, const std::vector<engine::Ref<FlankingRoute>>& routes,
                     const std::vector<engine::Ref<engine::GameObject>>& suppressingPositions);
  void DistributeOrders(const std::vector<engine::Ref<FlankingRoute>>& routes,
                        const std::vector<engine::Ref<engine::GameObject>>& suppressingPositions);
  void EndOrders();
  void OnAIDeath();
  void Start() override;

 private:
  int _deathListener = 0;
  bool _gathered = false;
};

class SquadMemberSetter : public engine::Component {
  VELMAR_COMPONENT(SquadMemberSetter)
 public:
  engine::Ref<CaptainScript> captain;
  std::vector<engine::Ref<FormationFollower>> squadMembers;
  static void DeclareFields(engine::Fields<SquadMemberSetter>& f);
  void Awake() override;
};

void RegisterSquadComponents();
