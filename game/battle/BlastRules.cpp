/*
 * Geometry shared by the explosions. BlastRules::Explode gathers colliders with Reach and groups
 * them by RootOf; a bomb's cover test can then ask InCover, which aims its rays at the points that
 * Bounds computes.
 */
#include "game/battle/BlastRules.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsComponents.h"

using namespace engine;

namespace BlastRules {

void Reach(glm::vec3 center, float radius, std::vector<Collider*>& out) {
  out.clear();
  Physics::OverlapSphere(center, radius, out, kBlastMask);
}

GameObject* RootOf(GameObject* g) {
  while (g && g->parent()) g = g->parent();
  return g;
}

void Bounds(const Collider& c, glm::vec3& middle, float& top) {
  const Transform* t = c.transform();
  middle = t->TransformPoint(c.center);
  const glm::vec3 s = glm::abs(t->lossyScale());
  // A collider of any other shape counts as one unit tall before scaling. A sphere grows with its
  // largest axis: radius 0.5 at scale (1, 3, 2) gives 1.5.
  float half = 0.5f * s.y;
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) half = 0.5f * box->size.y * s.y;
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) half = sphere->radius * std::max({s.x, s.y, s.z});
  if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) half = 0.5f * capsule->height * s.y;
  top = middle.y + half;
}

bool InCover(glm::vec3 center, float radius, const Collider& target, bool barrelSeesAnything) {
  glm::vec3 middle;
  float top = 0.0f;
  Bounds(target, middle, top);
  GameObject* body = RootOf(target.gameObject());
  for (glm::vec3 aim : {middle, glm::vec3(middle.x, top, middle.z)}) {
    const glm::vec3 d = aim - center;
    if (glm::dot(d, d) < 1e-8f) return false;  // the blast is inside it
    RaycastHit hit;
    // A ray that meets nothing does not clear the target; if neither ray clears it, it counts as
    // covered.
    if (!Physics::Raycast(center, d, hit, radius + 1.0f, kBlastMask)) continue;
    if (barrelSeesAnything) return false;
    if (hit.gameObject && RootOf(hit.gameObject) == body) return false;
  }
  return true;
}

}  // namespace BlastRules
