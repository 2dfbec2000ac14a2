#include "platform/ai/CoverMap.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/PhysicsComponents.h"

namespace platform::ai {

using engine::Physics;
using engine::RaycastHit;

namespace {
// Static scenery lives on the default layer; characters, hit boxes and the player do not.
constexpr std::uint32_t kSceneryMask = engine::physics::LayerBit(engine::physics::layers::kDefault);
// A Ref, not a pointer: a later scene's surface may live at the same address.
engine::Ref<engine::nav::NavMeshSurface> g_builtFor;
}  // namespace

bool SceneryBlocks(glm::vec3 from, glm::vec3 to) {
  glm::vec3 d = to - from;
  float n = glm::length(d);
  if (n < 1e-3f) return false;
  RaycastHit hit;
  return Physics::Raycast(from, d / n, hit, n, kSceneryMask);
}

CoverMap* CoverMap::ForCurrentSurface() {
  static CoverMap map;
  engine::nav::NavMeshSurface* s = engine::nav::NavMeshSurface::Current();
  if (!s || !s->mesh()) return nullptr;
  if (g_builtFor.Get() != s) {
    map.Build(*s);
    g_builtFor = s;
  }
  return &map;
}

void CoverMap::Build(const engine::nav::NavMeshSurface& surface, float spacing) {
  _points.clear();
  const engine::nav::NavMesh& mesh = *surface.mesh();
  glm::vec3 bmin, bmax;
  mesh.Bounds(bmin, bmax);
  if (bmin.x > bmax.x) return;
  static const glm::vec3 dirs[8] = {{1, 0, 0},
                                    {-1, 0, 0},
                                    {0, 0, 1},
                                    {0, 0, -1},
                                    {0.7071f, 0, 0.7071f},
                                    {-0.7071f, 0, 0.7071f},
                                    {0.7071f, 0, -0.7071f},
                                    {-0.7071f, 0, -0.7071f}};
  // Every level of the mesh: sample on a grid, snap to the mesh, and look for a wall close by.
  for (float y = bmin[1]; y <= bmax[1] + 0.01f; y += 1.2f)
    for (float x = bmin[0]; x <= bmax[0]; x += spacing)
      for (float z = bmin[2]; z <= bmax[2]; z += spacing) {
        glm::vec3 on;
        if (!mesh.NearestPoint({x, y, z}, on, spacing * 0.5f, 0.6f)) continue;
        if (std::fabs(on.y - y) > 0.6f) continue;
        bool duplicate = false;
        for (auto it = _points.rbegin(); it != _points.rend() && it - _points.rbegin() < 16; ++it)
          if (glm::distance(it->position, on) < spacing * 0.5f) duplicate = true;
        if (duplicate) continue;
        for (const glm::vec3& d : dirs) {
          RaycastHit hit;
          // Waist-high and up, within a stride; the point then moves up against the face.
          if (!Physics::Raycast(on + glm::vec3(0, 0.6f, 0), d, hit, spacing, kSceneryMask)) continue;
          glm::vec3 snug;
          if (!mesh.NearestPoint(hit.point - d * (surface.agentRadius + 0.15f), snug, 0.3f, 0.8f)) continue;
          bool high = SceneryBlocks(snug + glm::vec3(0, 1.6f, 0), snug + glm::vec3(0, 1.6f, 0) + d * 1.0f);
          _points.push_back({snug, d, !high, 0.0f});
          break;
        }
      }
}

CoverPoint* CoverMap::Find(glm::vec3 from, glm::vec3 threat, float radius) {
  // The four best by distance and range to the threat, then one ray each, best first, until one
  // really hides a crouching body: a fixed array, so a search allocates nothing.
  constexpr int kTry = 4;
  CoverPoint* best[kTry] = {};
  float score[kTry] = {1e9f, 1e9f, 1e9f, 1e9f};
  float now = static_cast<float>(engine::Time::time);
  for (CoverPoint& c : _points) {
    if (c.takenUntil > now) continue;
    float d = glm::distance(c.position, from);
    if (d > radius) continue;
    glm::vec3 toThreat = threat - c.position;
    toThreat.y = 0.0f;
    float tn = glm::length(toThreat);
    if (tn < 3.0f) continue;                                 // no cover next to the shooter
    if (glm::dot(toThreat / tn, c.facing) < 0.5f) continue;  // the wall is not between
    float sc = d + 0.2f * std::fabs(tn - 15.0f);             // near, and not too far to fight from
    for (int i = 0; i < kTry; ++i)
      if (sc < score[i]) {
        for (int j = kTry - 1; j > i; --j) {
          score[j] = score[j - 1];
          best[j] = best[j - 1];
        }
        score[i] = sc;
        best[i] = &c;
        break;
      }
  }
  for (CoverPoint* c : best)
    if (c && SceneryBlocks(c->position + glm::vec3(0, 0.7f, 0), threat + glm::vec3(0, 1.0f, 0))) return c;
  return nullptr;
}

}  // namespace platform::ai
