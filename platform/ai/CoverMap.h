#pragma once
// Places on the navigation mesh with something solid beside them: where an enemy under fire
// goes. Found once per map when the first agent asks, from the mesh and the static colliders.
#include <vector>

#include <glm/glm.hpp>

namespace engine::nav {
class NavMeshSurface;
}

namespace platform::ai {

struct CoverPoint {
  glm::vec3 position{0.0f};
  glm::vec3 facing{0.0f};   // unit, flat: from the point toward the cover
  bool low = false;         // waist-high: crouch behind it
  float takenUntil = 0.0f;  // claimed by an agent until then (scaled time, seconds)
};

class CoverMap {
 public:
  // The cover of the live surface (built on first use), or nullptr without one.
  static CoverMap* ForCurrentSurface();
  void Build(const engine::nav::NavMeshSurface& surface, float spacing = 1.5f);
  // The best free point within `radius` of `from` that hides it from `threat`; nullptr if none.
  CoverPoint* Find(glm::vec3 from, glm::vec3 threat, float radius);
  const std::vector<CoverPoint>& points() const { return _points; }

 private:
  std::vector<CoverPoint> _points;
};

// A flat-ground line-of-sight test against the static scenery only (agents and the player do
// not block it), from `from` to `to`.
bool SceneryBlocks(glm::vec3 from, glm::vec3 to);

}  // namespace platform::ai
