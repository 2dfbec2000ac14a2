#pragma once
// A navigation mesh: baked from triangles by a tool at build time, stored as a resource beside
// its scene, loaded at scene start. The file carries a hash of what it was baked from, so a
// scene edited after the bake is caught at start instead of sending agents through new walls.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace engine::nav {

struct NavBakeSettings {
  float agentRadius = 0.4f;  // m
  float agentHeight = 1.8f;  // m
  float agentClimb = 0.45f;  // m of step an agent walks up
  float agentSlope = 45.0f;  // degrees
  float cellSize = 0.2f;     // m, horizontal voxel
  float cellHeight = 0.1f;   // m, vertical voxel
};

// A link the mesh cannot find by itself: a ladder or a drop, from `start` to `end`.
struct NavLink {
  glm::vec3 start{0.0f};
  glm::vec3 end{0.0f};
  float radius = 0.6f;
  bool bidirectional = true;
};

// What a mesh is baked from, in world space (triangles wound so their normals face out).
struct NavGeometry {
  std::vector<float> vertices;  // x, y, z
  std::vector<int> triangles;   // three indices each
  std::vector<NavLink> links;
  void AddBox(const glm::mat4& toWorld, glm::vec3 center, glm::vec3 size);
  // Stable over runs and machines: positions are rounded to millimetres first.
  std::uint64_t Hash(const NavBakeSettings& s) const;
};

struct NavBakeReport {
  int polygons = 0;
  int vertices = 0;
  double milliseconds = 0.0;
};

class NavMesh {
 public:
  NavMesh();
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Bakes and returns the resource file's bytes; throws std::runtime_error when nothing walkable
  // comes out.
  static std::vector<std::uint8_t> Bake(const NavGeometry& g, const NavBakeSettings& s,
                                        NavBakeReport* report = nullptr);
  // Reads a baked file; throws std::runtime_error naming the fault (not a mesh, wrong version,
  // cut short).
  static std::unique_ptr<NavMesh> FromBytes(const std::vector<std::uint8_t>& bytes);
  static std::unique_ptr<NavMesh> LoadFile(const std::filesystem::path& file);
  // The hash stored in a file's header without loading the mesh; throws like FromBytes.
  static std::uint64_t ReadHash(const std::filesystem::path& file);

  std::uint64_t sourceHash() const { return _hash; }
  const NavBakeSettings& settings() const { return _settings; }
  dtNavMesh* detour() const { return _mesh; }
  dtNavMeshQuery* query() const { return _query; }
  const dtQueryFilter& filter() const { return *_filter; }

  // The closest point of the mesh within `reach` (horizontal) and `reachUp` (vertical).
  bool NearestPoint(glm::vec3 p, glm::vec3& out, float reach = 2.0f, float reachUp = 3.0f) const;
  // The corners of a path from `from` to `to` (both snapped to the mesh); false when either end
  // is off the mesh or the goal cannot be reached (a partial path still fills `corners`).
  bool FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners) const;
  bool IsReachable(glm::vec3 from, glm::vec3 to) const;
  // A point reachable from `center` no farther than about `radius` away.
  bool RandomPointAround(glm::vec3 center, float radius, glm::vec3& out) const;
  // Walks the mesh surface from `from` toward `to`; false when an edge is in the way.
  bool Raycast(glm::vec3 from, glm::vec3 to, glm::vec3* hit = nullptr) const;
  int polygonCount() const;
  void Bounds(glm::vec3& lo, glm::vec3& hi) const;

  static constexpr int kMaxPathPolys = 512;

 private:
  // Both ends onto the mesh and the polygons between them (in _polys); the count, 0 when none.
  int Corridor(glm::vec3 from, glm::vec3 to, float* start, float* end, bool& complete) const;
  dtNavMesh* _mesh = nullptr;
  dtNavMeshQuery* _query = nullptr;
  std::unique_ptr<dtQueryFilter> _filter;
  std::uint64_t _hash = 0;
  NavBakeSettings _settings;
  mutable std::vector<std::uint32_t> _polys;  // path scratch, sized once
  mutable std::vector<float> _straight;
};

}  // namespace engine::nav
