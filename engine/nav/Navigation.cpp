/*
 * Runs agents on a baked mesh through one Detour crowd and checks at start-up that each scene's
 * mesh still matches its colliders. A surface loads the mesh, owns the crowd and becomes current;
 * agents then join it and are known by their crowd slot. Each frame the surface advances the
 * crowd, then writes the new positions to the transforms, so the crowd and not the transform
 * decides where a joined agent is. Validation collects geometry from the scene and compares its
 * hash with the one stored in the file.
 */
#include "engine/nav/Navigation.h"

#include <algorithm>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "engine/core/AssetError.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsComponents.h"

namespace engine::nav {

namespace {
// The surface that agents join. A later surface that loads successfully replaces it, and it is
// null while there is none.
NavMeshSurface* g_current = nullptr;
}

// ---- surface ----

void NavMeshSurface::DeclareFields(Fields<NavMeshSurface>& f) {
  f("navMesh", &NavMeshSurface::navMesh)("agentRadius", &NavMeshSurface::agentRadius)(
      "agentHeight", &NavMeshSurface::agentHeight)("agentClimb", &NavMeshSurface::agentClimb)(
      "agentSlope", &NavMeshSurface::agentSlope)("cellSize", &NavMeshSurface::cellSize)(
      "cellHeight", &NavMeshSurface::cellHeight)("maxAgents", &NavMeshSurface::maxAgents);
}

NavBakeSettings NavMeshSurface::settings() const {
  // Filled by position, so the order must follow the members of NavBakeSettings; all are floats,
  // and a swapped pair would still compile. maxAgents stays out, so changing it does not call for
  // a new bake.
  return {agentRadius, agentHeight, agentClimb, agentSlope, cellSize, cellHeight};
}

NavMeshSurface* NavMeshSurface::Current() { return g_current; }

void NavMeshSurface::CrowdDeleter::operator()(dtCrowd* c) const { dtFreeCrowd(c); }

void NavMeshSurface::Awake() {
  try {
    _mesh.value = NavMesh::LoadFile(NavMeshFile(navMesh));
  } catch (const std::exception& e) {
    // Start-up validation refuses such a scene; a test scene without a bake just has no paths.
    Log::Error("{}: {}", navMesh, e.what());
    // Leaves the crowd empty and this surface not current, so Update does nothing and agents do
    // not join it.
    return;
  }
  _crowd.value.reset(dtAllocCrowd());
  // Detour sizes its neighbour grid and search boxes from this radius, so a narrow 0.4 is raised
  // to 0.6.
  _crowd.value->init(maxAgents, std::max(agentRadius, 0.6f), _mesh.value->detour());
  // High-quality avoidance: agents in a squad pass one another in corridors.
  dtObstacleAvoidanceParams p = *_crowd.value->getObstacleAvoidanceParams(3);
  _crowd.value->setObstacleAvoidanceParams(3, &p);
  // The crowd searches with its own filter, which has to accept the same polygons as the mesh's
  // filter or the two would disagree about where an agent can go.
  _crowd.value->getEditableFilter(0)->setIncludeFlags(_mesh.value->filter().getIncludeFlags());
  // Indexed by crowd slot, with null for a free one. Join and Leave keep it in step with the
  // crowd.
  _agents.value.assign(static_cast<std::size_t>(maxAgents), nullptr);
  g_current = this;
}

void NavMeshSurface::OnDestroy() {
  // Agents may outlive the surface. Clearing their slots keeps a later Leave or Stop from reaching
  // into a crowd that is gone.
  for (NavAgent* a : _agents.value)
    if (a) a->_slot = -1;
  if (g_current == this) g_current = nullptr;
}

void NavMeshSurface::Update() {
  dtCrowd* c = _crowd.value.get();
  // With no time passing, as in a paused game, the crowd is left alone.
  if (!c || Time::deltaTime <= 0.0f) return;
  c->update(Time::deltaTime, nullptr);
  for (std::size_t i = 0; i < _agents.value.size(); ++i) {
    NavAgent* a = _agents.value[i];
    if (!a) continue;
    const dtCrowdAgent* ca = c->getAgent(static_cast<int>(i));
    a->transform()->SetPosition({ca->npos[0], ca->npos[1], ca->npos[2]});
    // An agent crossing a link is in another state, so it cannot be stopped halfway along a ladder
    // or drop for being near its goal.
    if (a->_moving && ca->state == DT_CROWDAGENT_STATE_WALKING) {
      float dx = ca->npos[0] - a->_destination.x, dz = ca->npos[2] - a->_destination.z;
      if (dx * dx + dz * dz <= a->stoppingDistance * a->stoppingDistance) a->Stop();
    }
  }
}

// ---- link ----

void NavMeshLink::DeclareFields(Fields<NavMeshLink>& f) {
  f("end", &NavMeshLink::end)("radius", &NavMeshLink::radius)("bidirectional", &NavMeshLink::bidirectional);
}

// ---- agent ----

void NavAgent::DeclareFields(Fields<NavAgent>& f) {
  f("speed", &NavAgent::speed)("acceleration", &NavAgent::acceleration)("radius", &NavAgent::radius)(
      "height", &NavAgent::height)("stoppingDistance", &NavAgent::stoppingDistance);
}

void NavAgent::OnEnable() {
  // An agent enabled while no surface is current stays out of the crowd until it is enabled again
  // or warped.
  if (NavMeshSurface* s = NavMeshSurface::Current()) Join(s);
}

void NavAgent::OnDisable() { Leave(); }

void NavAgent::Join(NavMeshSurface* s) {
  // An agent that already has a slot is left as it is, so it never takes a second one.
  if (_slot >= 0 || !s->crowd()) return;
  glm::vec3 at;
  if (!s->mesh()->NearestPoint(transform()->position(), at)) {
    Log::Warning("{}: not on the navigation mesh", gameObject()->name());
    return;
  }
  dtCrowdAgentParams p{};
  p.radius = radius;
  p.height = height;
  p.maxAcceleration = acceleration;
  p.maxSpeed = speed;
  // Both ranges grow with the agent: a radius of 0.5 looks 6 m around for neighbours and 15 m
  // ahead for shortcuts.
  p.collisionQueryRange = radius * 12.0f;
  p.pathOptimizationRange = radius * 30.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  p.obstacleAvoidanceType = 3;
  p.separationWeight = 2.0f;
  int slot = s->crowd()->addAgent(&at.x, &p);
  if (slot < 0) {
    Log::Warning("{}: the crowd is full", gameObject()->name());
    return;
  }
  // Set only once the crowd has accepted the agent, so a failed join leaves the slot at -1 and the
  // other methods treat the agent as outside.
  _slot = slot;
  _surface = s;
  _moving = false;
  s->_agents.value[static_cast<std::size_t>(slot)] = this;
  transform()->SetPosition(at);
}

// Can be called repeatedly or without having joined: the crowd is touched only while a slot is
// held, and the fields are reset either way.
void NavAgent::Leave() {
  NavMeshSurface* s = _surface.Get();
  if (s && _slot >= 0 && s->crowd()) {
    s->crowd()->removeAgent(_slot);
    s->_agents.value[static_cast<std::size_t>(_slot)] = nullptr;
  }
  _slot = -1;
  _moving = false;
  _surface = nullptr;
}

// True means the request was accepted, not that the goal can be reached, since the crowd plans the
// route in later updates. On false the previous destination stays in force.
bool NavAgent::SetDestination(glm::vec3 p) {
  NavMeshSurface* s = _surface.Get();
  if (!s || _slot < 0) return false;
  const float ext[3] = {2.0f, 3.0f, 2.0f};
  dtPolyRef ref = 0;
  float q[3];
  s->crowd()->getNavMeshQuery()->findNearestPoly(&p.x, ext, s->crowd()->getFilter(0), &ref, q);
  if (!ref) return false;
  if (!s->crowd()->requestMoveTarget(_slot, ref, q)) return false;
  // Keeps the snapped point rather than p, so arrival is measured to a spot on the mesh.
  _destination = {q[0], q[1], q[2]};
  _moving = true;
  return true;
}

void NavAgent::Stop() {
  NavMeshSurface* s = _surface.Get();
  if (s && _slot >= 0) s->crowd()->resetMoveTarget(_slot);
  _moving = false;
}

bool NavAgent::Warp(glm::vec3 p) {
  // Read before Leave, which clears _surface. Joining again also drops the old destination, so a
  // warped agent stands still until it is given a new one.
  NavMeshSurface* s = _surface.Get();
  if (!s) s = NavMeshSurface::Current();
  Leave();
  transform()->SetPosition(p);
  if (s) Join(s);
  return _slot >= 0;
}

void NavAgent::SetSpeed(float v) {
  speed = v;
  NavMeshSurface* s = _surface.Get();
  if (!s || _slot < 0) return;
  // The crowd replaces the whole parameter set, so the current one is copied and just the speed
  // changed. An agent outside the crowd keeps the new speed for its next Join.
  dtCrowdAgentParams p = s->crowd()->getAgent(_slot)->params;
  p.maxSpeed = v;
  s->crowd()->updateAgentParameters(_slot, &p);
}

float NavAgent::remainingDistance() const {
  if (!_moving) return 0.0f;
  glm::vec3 d = _destination - transform()->position();
  // Straight-line distance over the ground, not the length of the path: an offset of 3, 7, 4 gives
  // 5.
  d.y = 0.0f;
  return glm::length(d);
}

glm::vec3 NavAgent::velocity() const {
  NavMeshSurface* s = _surface.Get();
  if (!s || _slot < 0) return glm::vec3(0.0f);
  const float* v = s->crowd()->getAgent(_slot)->vel;
  return {v[0], v[1], v[2]};
}

// ---- geometry and validation ----

namespace {
// An inactive object hides its whole subtree. The static flag applies to the object's own boxes
// alone, so links and children of a moving object are still collected.
void Collect(const GameObject& o, NavGeometry& out) {
  if (!o.activeSelf()) return;
  if (o.isStatic())
    for (const auto& c : o.components())
      if (auto* box = dynamic_cast<const BoxCollider*>(c.get()); box && box->enabled() && !box->isTrigger)
        out.AddBox(o.transform()->localToWorldMatrix(), box->center, box->size);
  for (const auto& c : o.components())
    if (auto* link = dynamic_cast<const NavMeshLink*>(c.get()); link && link->enabled()) {
      const glm::mat4& m = o.transform()->localToWorldMatrix();
      // A link starts at its object's origin, and `end` is in the object's local space. The radius
      // is passed on unscaled.
      out.links.push_back({glm::vec3(m * glm::vec4(0, 0, 0, 1)), glm::vec3(m * glm::vec4(link->end, 1.0f)),
                           link->radius, link->bidirectional});
    }
  for (const auto& child : o.children()) Collect(*child, out);
}

// Depth first, the object before its children, so the first surface in hierarchy order wins.
NavMeshSurface* Find(const GameObject& o) {
  if (auto* s = o.GetComponent<NavMeshSurface>()) return s;
  for (const auto& child : o.children())
    if (NavMeshSurface* s = Find(*child)) return s;
  return nullptr;
}
}  // namespace

void CollectStaticGeometry(const std::vector<GameObject*>& roots, NavGeometry& out) {
  for (const GameObject* r : roots) Collect(*r, out);
}

NavMeshSurface* FindSurface(const std::vector<GameObject*>& roots) {
  for (const GameObject* r : roots)
    if (NavMeshSurface* s = Find(*r)) return s;
  return nullptr;
}

std::filesystem::path NavMeshFile(const std::string& resourcePath) {
  return Resources::Root() / (resourcePath + ".navmesh");
}

// Throws at the first scene that fails. A scene without a surface is skipped, as it needs no mesh.
void ValidateSceneNavMeshes() {
  for (const ResourceFile& f : Resources::Files()) {
    if (f.extension != "scene.json") continue;
    auto scene = Resources::LoadOrThrow<SceneAsset>(f.logicalPath);
    NavMeshSurface* s = FindSurface(scene->roots);
    if (!s) continue;
    std::filesystem::path file = NavMeshFile(s->navMesh);
    if (!std::filesystem::exists(file))
      throw AssetError(f.logicalPath, "NavMeshSurface",
                       "its navigation mesh " + s->navMesh + " is missing (build the game to bake it)");
    NavGeometry g;
    CollectStaticGeometry(scene->roots, g);
    std::uint64_t stored = 0;
    try {
      stored = NavMesh::ReadHash(file);
    } catch (const std::exception& e) {
      // Thrown again under the mesh file's name, because here the fault lies in that file and not
      // in the scene.
      throw AssetError(file.string(), "", e.what());
    }
    // Differs after a change to static boxes, links or bake settings, even when the file itself is
    // intact.
    if (stored != g.Hash(s->settings()))
      throw AssetError(
          f.logicalPath, "NavMeshSurface",
          "its navigation mesh " + s->navMesh + " was baked from other colliders (build the game to re-bake it)");
  }
}

void RegisterComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<NavMeshSurface>();
  r.Register<NavMeshLink>();
  r.Register<NavAgent>();
}

}  // namespace engine::nav
