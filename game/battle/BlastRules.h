#pragma once
// The rules every bomb and barrel blast shares: which colliders a blast reaches, the line-of-sight
// cover test towards a body part, and the top-level object that stands for a body.
#include <vector>

#include <glm/glm.hpp>

namespace engine {
class Collider;
class GameObject;
}  // namespace engine

namespace BlastRules {
// Every layer but ignore-raycast, water, ignore-bullets, pickup, trigger and debris.
inline constexpr unsigned kBlastMask = ~((1u << 2) | (1u << 4) | (1u << 24) | (1u << 26) | (1u << 27) | (1u << 29));

// Colliders within `radius` of `center` on the blast's layers, each once.
void Reach(glm::vec3 center, float radius, std::vector<engine::Collider*>& out);
engine::GameObject* RootOf(engine::GameObject* g);
// The middle of a collider's box and the height of its top, world space.
void Bounds(const engine::Collider& c, glm::vec3& middle, float& top);
// Whether something else stands between the blast and the target: rays to the middle of its
// box and to the top of it, up to radius + 1 m; a ray that meets the target's body clears it.
// With `barrelSeesAnything`, any hit at all clears the target (a barrel in the open).
bool InCover(glm::vec3 center, float radius, const engine::Collider& target, bool barrelSeesAnything);
}  // namespace BlastRules

#include <memory>
#include <unordered_set>

#include "engine/core/Templates.h"
#include "engine/physics/PhysicsComponents.h"

namespace BlastRules {
// The blast itself, the same for every explosive: effects, then each collider in reach that is
// not static scenery and not part of the bomb, not in cover, and (unless multi-damage) the first
// of its body, goes to the bomb's TryDamage. Barrels count barrels apart: a barrel under the
// bomb's own parent still takes the blast, and each barrel of a stack is its own body.
template <class Bomb> void Explode(Bomb& bomb, bool barrelRules) {
  bomb.m_HaveExploded = true;
  engine::Transform* self = bomb.transform();
  for (const auto& fx : bomb.FXPrefabs)
    if (fx) engine::Instantiate(*fx, self->position(), self->rotation());
  std::vector<engine::Collider*> reached;
  Reach(self->position(), bomb.Radius, reached);
  engine::GameObject* ownRoot = RootOf(bomb.gameObject());
  bomb.m_RootTransformsHitByThisExplosion.clear();
  for (engine::Collider* c : reached) {
    engine::GameObject* g = c->gameObject();
    if (!g || g->isStatic()) continue;
    const bool barrel = barrelRules && g->CompareTag("Barrel");
    engine::GameObject* root = RootOf(g);
    if (root == ownRoot && !barrel) continue;
    bomb.m_TargetCollider = c;
    bomb.m_TargetTransform = g->transform();
    if (bomb.TargetInCover()) continue;
    if (!bomb.AllowMultiDamage) {
      engine::GameObject* key = root;
      if (barrel && !bomb.m_RootTransformsHitByThisExplosion.contains(g)) key = g;
      if (!bomb.m_RootTransformsHitByThisExplosion.insert(key).second) continue;
    }
    bomb.TryDamage();
  }
  bomb.m_TargetCollider = nullptr;
  bomb.m_TargetTransform = nullptr;
}
}  // namespace BlastRules
