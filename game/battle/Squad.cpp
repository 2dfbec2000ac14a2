/*
 * Turns a watched area into orders for a group of enemies. CommandCenter polls on a timer; when a
 * target is near the defended point it asks the captains around the attacking point, and the first
 * free one splits its followers between flanking and suppressing. A FormationFollower carries out
 * an order by adding a tactical behaviour to its own object and handing it to its AIAgent. Orders
 * end when the targets have left the area or when the captain dies. The parts hold each other
 * through Ref handles, which are tested before use because enemies can vanish at any time.
 */
#include "game/battle/Squad.h"

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "platform/ai/AIAgent.h"
#include "platform/ai/AIDirector.h"
#include "platform/ai/Tactics.h"

using namespace engine;
using platform::ai::AIAgent;
using platform::ai::AIDirector;

// ---- routes and followers ----

void FlankingRoute::DeclareFields(Fields<FlankingRoute>& f) {
  f("route", &FlankingRoute::route)("showPath", &FlankingRoute::showPath);
}

void FormationFollower::DeclareFields(Fields<FormationFollower>& f) {
  f("canFlank", &FormationFollower::canFlank)("canSuppress", &FormationFollower::canSuppress);
}

void FormationFollower::Start() { baseScript = GetComponent<AIAgent>(); }

// Adds a new behaviour for each order and keeps a handle to the latest, which EndOrders needs.
void FormationFollower::Flank(const std::vector<Ref<GameObject>>& waypoints) {
  auto* b = gameObject()->AddComponent<platform::ai::FlankBehaviour>();
  flankBehave = b;
  if (AIAgent* a = baseScript.Get()) a->SetTacticalBehaviour(b);
  std::vector<glm::vec3> points;
  points.reserve(waypoints.size());
  // Positions are copied when the order is given, so moving a waypoint later does not change the
  // route. Missing waypoints are left out, and the route may end up empty.
  for (const auto& w : waypoints)
    if (GameObject* g = w.Get()) points.push_back(g->transform()->position());
  b->SetRoute(points);
}

void FormationFollower::Suppress(glm::vec3 position) {
  auto* b = gameObject()->AddComponent<platform::ai::SuppressBehaviour>();
  suppressBehave = b;
  if (AIAgent* a = baseScript.Get()) a->SetTacticalBehaviour(b);
  b->SetPosition(position);
}

// A follower may have had either order, both or none, so each handle is tested on its own.
void FormationFollower::EndOrders() {
  if (auto* f = flankBehave.Get()) f->End();
  if (auto* s = suppressBehave.Get()) s->End();
}

// ---- command centre ----

void CommandCenter::DeclareFields(Fields<CommandCenter>& f) {
  f("attackingStartingPos", &CommandCenter::attackingStartingPos)(
      "defendingStartingPos", &CommandCenter::defendingStartingPos)("flankingRoutes", &CommandCenter::flankingRoutes)(
      "suppressingPositions", &CommandCenter::suppressingPositions)(
      "visualizationRadius", &CommandCenter::visualizationRadius)("targetTeams", &CommandCenter::targetTeams)(
      "commandTeams", &CommandCenter::commandTeams)("checkInterval", &CommandCenter::checkInterval)(
      "targetAreaRadius", &CommandCenter::targetAreaRadius)("commandAreaRadius", &CommandCenter::commandAreaRadius)(
      "showGizmos", &CommandCenter::showGizmos)("timeTillNextCheck", &CommandCenter::timeTillNextCheck)(
      "currentlyCommanding", &CommandCenter::currentlyCommanding)("visualizeInfluenceSpheres",
                                                                  &CommandCenter::visualizeInfluenceSpheres);
}

// The timer restarts from the full interval and drops the overshoot. With an interval of 1 second
// and frames of 0.3 seconds, a check comes every fourth frame, after 1.2 seconds.
void CommandCenter::Update() {
  timeTillNextCheck -= Time::deltaTime;
  if (timeTillNextCheck >= 0.0f) return;
  if (!currentlyCommanding)
    TryToStartCommand();
  else
    TryToEndCommand();
  timeTillNextCheck = checkInterval;
}

void CommandCenter::TryToStartCommand() {
  GameObject* defend = defendingStartingPos.Get();
  GameObject* attack = attackingStartingPos.Get();
  if (!defend || !attack) return;
  if (!AIDirector::AnyTargetWithin(targetTeams, defend->transform()->position(), targetAreaRadius)) return;
  AIDirector::AgentsWithin(commandTeams, attack->transform()->position(), commandAreaRadius, _found);
  // The search stops at the first captain that accepts. If none does, currentlyCommanding stays
  // false and the next check tries again.
  for (AIAgent* a : _found) {
    auto* captain = a->GetComponent<CaptainScript>();
    if (captain && captain->AskForCaptain(this, flankingRoutes, suppressingPositions)) {
      currentCaptain = captain;
      currentlyCommanding = true;
      break;
    }
  }
}

// The command lasts while a target stays in the area. If the defended object is gone, the command
// ends too, since there is nothing left to watch.
void CommandCenter::TryToEndCommand() {
  GameObject* defend = defendingStartingPos.Get();
  if (defend && AIDirector::AnyTargetWithin(targetTeams, defend->transform()->position(), targetAreaRadius)) return;
  currentlyCommanding = false;
  if (CaptainScript* c = currentCaptain.Get()) c->EndOrders();
}

// ---- captain ----

void CaptainScript::DeclareFields(Fields<CaptainScript>& f) {
  f("squadMembers", &CaptainScript::squadMembers)(
      "shouldCancelOrdersOnDeath", &CaptainScript::shouldCancelOrdersOnDeath)("gatherRadius",
                                                                              &CaptainScript::gatherRadius);
}

void CaptainScript::Start() {
  baseScript = GetComponent<AIAgent>();
  if (auto* h = GetComponent<platform::ai::AIHealth>()) _deathListener = h->AddDeathListener([this] { OnAIDeath(); });
}

// True means that the orders have already gone out, not just that the captain agreed.
bool CaptainScript::AskForCaptain(CommandCenter*, const std::vector<Ref<FlankingRoute>>& routes,
                                  const std::vector<Ref<GameObject>>& suppressingPositions) {
  AIAgent* a = baseScript.Get();
  if (!a || !a->IsFreeForCommand()) return false;
  DistributeOrders(routes, suppressingPositions);
  return true;
}

void CaptainScript::DistributeOrders(const std::vector<Ref<FlankingRoute>>& routes,
                                     const std::vector<Ref<GameObject>>& suppressingPositions) {
  // A squad that was gathered before is gathered again for each command, so it reflects who is
  // near now. A squad listed by hand is kept, because _gathered is still false. Without an agent,
  // team 1 is searched.
  if ((squadMembers.empty() || _gathered) && gatherRadius > 0.0f) {
    squadMembers.clear();
    _gathered = true;
    std::vector<AIAgent*> mates;
    AIAgent* self = baseScript.Get();
    AIDirector::AgentsWithin({self ? self->team : 1}, transform()->position(), gatherRadius, mates);
    for (AIAgent* m : mates)
      if (auto* f = m->GetComponent<FormationFollower>(); f && m != self) squadMembers.emplace_back(f);
  }
  // Flankers and suppressors alternate, flankers first, until the positions run out. Six members
  // able to do both, with two positions and at least one route, become flank, suppress, flank,
  // suppress, flank, flank.
  int suppressors = 0, flankers = 0;
  const int positions = static_cast<int>(suppressingPositions.size());
  for (auto& ref : squadMembers) {
    FormationFollower* m = ref.Get();
    if (!m) continue;
    if (suppressors < flankers && suppressors < positions && m->canSuppress) {
      if (GameObject* p = suppressingPositions[static_cast<std::size_t>(suppressors)].Get())
        m->Suppress(p->transform()->position());
      // Counts even when the position's object is gone, so the next suppressor moves on to the
      // next position instead of trying the same one.
      ++suppressors;
    } else if (m->canFlank && !routes.empty()) {
      // The route is drawn anew for each flanker, so several may share one.
      const auto& r = routes[static_cast<std::size_t>(Random::Range(0, static_cast<int>(routes.size())))];
      static const std::vector<Ref<GameObject>> none;
      m->Flank(r ? r->GetRoute() : none);
      ++flankers;
    }
  }
}

void CaptainScript::EndOrders() {
  for (auto& ref : squadMembers)
    if (FormationFollower* m = ref.Get()) m->EndOrders();
}

void CaptainScript::OnAIDeath() {
  if (shouldCancelOrdersOnDeath) EndOrders();
}

// ---- setter ----

void SquadMemberSetter::DeclareFields(Fields<SquadMemberSetter>& f) {
  f("captain", &SquadMemberSetter::captain)("squadMembers", &SquadMemberSetter::squadMembers);
}

// Replaces the captain's list in Awake, before orders go out; a list with entries keeps
// DistributeOrders from gathering a squad by radius.
void SquadMemberSetter::Awake() {
  if (CaptainScript* c = captain.Get()) c->squadMembers = squadMembers;
}

void RegisterSquadComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<FlankingRoute>();
  r.Register<FormationFollower>();
  r.Register<CommandCenter>();
  r.Register<CaptainScript>();
  r.Register<SquadMemberSetter>();
}
