#pragma once
// The scene side of navigation: the surface that loads a scene's baked mesh and moves its agents
// as one crowd, the links a bake adds (ladders, drops), and agents.
//
// A battle scene has one NavMeshSurface; its `navMesh` names the baked resource ("Nav/Scene1",
// file resources/Nav/Scene1.navmesh). The bake tool (tools/bake_navmesh) writes it at build time
// from the scene's static box colliders and its NavMeshLink objects; start-up refuses a scene
// whose mesh is missing or was baked from other colliders (ValidateSceneNavMeshes).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/nav/NavMesh.h"

class dtCrowd;

namespace engine::nav {

class NavAgent;

class NavMeshSurface : public Component {
  VELMAR_COMPONENT(NavMeshSurface)
 public:
  std::string navMesh;  // resource path of the baked mesh, without extension
  float agentRadius = 0.4f;
  float agentHeight = 1.8f;
  float agentClimb = 0.45f;
  float agentSlope = 45.0f;
  float cellSize = 0.2f;
  float cellHeight = 0.1f;
  int maxAgents = 64;
  static void DeclareFields(Fields<NavMeshSurface>& f);

  NavBakeSettings settings() const;
  // The live surface of the active scene, or nullptr.
  static NavMeshSurface* Current();
  const NavMesh* mesh() const { return _mesh.value.get(); }
  dtCrowd* crowd() const { return _crowd.value.get(); }

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

 private:
  friend class NavAgent;
  struct CrowdDeleter {
    void operator()(dtCrowd* c) const;
  };
  RuntimeOnly<std::unique_ptr<NavMesh>> _mesh;
  RuntimeOnly<std::unique_ptr<dtCrowd, CrowdDeleter>> _crowd;
  RuntimeOnly<std::vector<NavAgent*>> _agents;  // index = crowd slot
};

// A link from this object's position to `end` (relative to the object, in its frame).
class NavMeshLink : public Component {
  VELMAR_COMPONENT(NavMeshLink)
 public:
  glm::vec3 end{0.0f, 0.0f, 1.0f};
  float radius = 0.6f;
  bool bidirectional = true;
  static void DeclareFields(Fields<NavMeshLink>& f);
};

// Walks the surface's mesh: the crowd steers it along its path around other agents; the
// surface writes its position each frame.
class NavAgent : public Component {
  VELMAR_COMPONENT(NavAgent)
 public:
  float speed = 3.5f;          // m/s
  float acceleration = 12.0f;  // m/s²
  float radius = 0.35f;
  float height = 1.8f;
  float stoppingDistance = 0.3f;
  static void DeclareFields(Fields<NavAgent>& f);

  // Heads for the reachable point nearest `p`; false when neither end is on the mesh.
  bool SetDestination(glm::vec3 p);
  void Stop();
  // Puts the agent somewhere else at once (a fresh spawn).
  bool Warp(glm::vec3 p);
  void SetSpeed(float s);
  bool hasPath() const { return _moving; }
  glm::vec3 destination() const { return _destination; }
  float remainingDistance() const;
  glm::vec3 velocity() const;
  bool onMesh() const { return _slot >= 0; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavMeshSurface;
  void Join(NavMeshSurface* s);
  void Leave();
  Ref<NavMeshSurface> _surface;
  int _slot = -1;
  bool _moving = false;
  glm::vec3 _destination{0.0f};
};

// World-space boxes of every active, static, solid BoxCollider below `roots` (live objects or a
// scene's prototypes), plus the NavMeshLink objects.
void CollectStaticGeometry(const std::vector<GameObject*>& roots, NavGeometry& out);
// The first NavMeshSurface below `roots`, or nullptr.
NavMeshSurface* FindSurface(const std::vector<GameObject*>& roots);
// The file a surface's mesh lives in.
std::filesystem::path NavMeshFile(const std::string& resourcePath);
// Every scene with a surface must have its mesh, baked from what the scene holds now; throws
// AssetError naming the scene otherwise.
void ValidateSceneNavMeshes();

void RegisterComponents();

}  // namespace engine::nav
