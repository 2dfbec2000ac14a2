/*
 * Keeps two process-wide lists, agents and targets, and answers team and radius questions by
 * scanning them from front to back. Targets enter and leave through their own enable and disable
 * hooks. Queries, gunshot reports and shared sightings follow the stored raw pointers directly, so
 * a registered object has to be removed before it is destroyed.
 */
#include "platform/ai/AIDirector.h"

#include <algorithm>

#include "platform/ai/AIAgent.h"

namespace platform::ai {

namespace {
// Built on the first call, so a component that registers early never meets an unconstructed list.
std::vector<AIAgent*>& Agents() {
  static std::vector<AIAgent*> v;
  return v;
}
std::vector<AITarget*>& Targets() {
  static std::vector<AITarget*> v;
  return v;
}
bool OnTeam(const std::vector<int>& teams, int team) {
  return std::find(teams.begin(), teams.end(), team) != teams.end();
}
// Squared and without height, so callers compare with the range squared: offsets of 3 and 4 m give
// 25, just inside a 5 m range on any floor.
float FlatDistance2(glm::vec3 a, glm::vec3 b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
}  // namespace

void AITarget::DeclareFields(engine::Fields<AITarget>& f) {
  f("team", &AITarget::team)("aimHeight", &AITarget::aimHeight);
}
void AITarget::OnEnable() { AIDirector::Add(this); }
void AITarget::OnDisable() { AIDirector::Remove(this); }

void AIDirector::Add(AIAgent* a) {
  auto& v = Agents();
  // A second Add changes nothing; a duplicate entry would make the agent hear each shot twice.
  if (std::find(v.begin(), v.end(), a) == v.end()) {
    if (v.capacity() == 0) v.reserve(64);
    v.push_back(a);
  }
}
void AIDirector::Remove(AIAgent* a) { std::erase(Agents(), a); }
void AIDirector::Add(AITarget* t) {
  auto& v = Targets();
  if (std::find(v.begin(), v.end(), t) == v.end()) v.push_back(t);
}
void AIDirector::Remove(AITarget* t) { std::erase(Targets(), t); }
const std::vector<AIAgent*>& AIDirector::agents() { return Agents(); }
const std::vector<AITarget*>& AIDirector::targets() { return Targets(); }

bool AIDirector::AnyTargetWithin(const std::vector<int>& teams, glm::vec3 point, float radius) {
  for (AITarget* t : Targets())
    if (OnTeam(teams, t->team) && glm::distance(t->transform()->position(), point) <= radius) return true;
  return false;
}

void AIDirector::AgentsWithin(const std::vector<int>& teams, glm::vec3 point, float radius,
                              std::vector<AIAgent*>& out) {
  out.clear();
  for (AIAgent* a : Agents())
    if (!a->IsDead() && OnTeam(teams, a->team) && glm::distance(a->transform()->position(), point) <= radius)
      out.push_back(a);
}

void AIDirector::ReportGunshot(glm::vec3 from) {
  for (AIAgent* a : Agents())
    if (!a->IsDead() && FlatDistance2(a->transform()->position(), from) <= a->hearingRange * a->hearingRange)
      a->Hear(from);
}

void AIDirector::ShareSighting(const AIAgent* by, glm::vec3 where, float radius) {
  // The radius is measured around the reporting agent, not around the sighting.
  glm::vec3 at = by->transform()->position();
  for (AIAgent* a : Agents())
    if (a != by && a->team == by->team && !a->IsDead() &&
        FlatDistance2(a->transform()->position(), at) <= radius * radius)
      a->Alert(where);
}

}  // namespace platform::ai
