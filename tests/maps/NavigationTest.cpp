// The shipped battle maps against their baked navigation meshes: markers, squad routes and
// suppressing positions are on the mesh and reachable.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/nav/Navigation.h"
#include "game/app/Registration.h"

using namespace engine;

namespace {

struct Marker {
  std::string name;
  glm::vec3 at;
};

void Tagged(const GameObject& o, std::vector<Marker>& out) {
  for (const char* tag : {"Spawn", "PlayerPosition", "C4DefusePoint"})
    if (o.CompareTag(tag)) out.push_back({o.name(), o.transform()->position()});
  // Squad routes and suppressing positions are walked to as well.
  if (o.name().rfind("Waypoint ", 0) == 0 || o.name().rfind("Suppress ", 0) == 0)
    out.push_back({o.parent()->name() + "/" + o.name(), o.transform()->position()});
  for (const auto& c : o.children()) Tagged(*c, out);
}

class MapNavigation : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    static bool once = [] {
      static AudioSystem audio([] {
        AudioSystemDef d;
        d.forceNullDevice = true;
        return d;
      }());
      AudioSource::SetSystem(&audio);
      RegisterAllComponents();
      Resources::SetRoot(VELMAR_RESOURCES_DIR);
      return true;
    }();
    (void)once;
  }
};

TEST_P(MapNavigation, EveryMarkerIsOnTheMeshAndReachable) {
  auto scene = Resources::LoadOrThrow<SceneAsset>("Scenes/" + GetParam());
  nav::NavMeshSurface* surface = nav::FindSurface(scene->roots);
  ASSERT_NE(surface, nullptr) << GetParam() << " has no navigation surface";
  auto mesh = nav::NavMesh::LoadFile(nav::NavMeshFile(surface->navMesh));
  nav::NavGeometry g;
  nav::CollectStaticGeometry(scene->roots, g);
  EXPECT_EQ(mesh->sourceHash(), g.Hash(surface->settings())) << "stale mesh";

  std::vector<Marker> markers;
  for (GameObject* r : scene->roots) Tagged(*r, markers);
  ASSERT_GE(markers.size(), 8u);
  for (const Marker& m : markers) {
    glm::vec3 on;
    ASSERT_TRUE(mesh->NearestPoint(m.at, on, 0.6f, 1.0f)) << m.name << " is off the mesh";
    EXPECT_LT(glm::length(glm::vec2(on.x - m.at.x, on.z - m.at.z)), 0.6f) << m.name;
  }
  // Reachability is symmetric on a mesh without one-way links, so one start reaching all is enough,
  // and we also walk each pair of neighbours in the list to catch a one-way link.
  for (std::size_t i = 0; i < markers.size(); ++i) {
    EXPECT_TRUE(mesh->IsReachable(markers[0].at, markers[i].at)) << markers[0].name << " -> " << markers[i].name;
    std::size_t j = (i + 1) % markers.size();
    EXPECT_TRUE(mesh->IsReachable(markers[i].at, markers[j].at)) << markers[i].name << " -> " << markers[j].name;
  }
}

// Nearest hit of a ray against the map's static triangles, or `length` when nothing is nearer.
float RayDistance(const nav::NavGeometry& g, glm::vec3 from, glm::vec3 dir, float length) {
  float best = length;
  auto v = [&](int i) { return glm::vec3(g.vertices[3 * i], g.vertices[3 * i + 1], g.vertices[3 * i + 2]); };
  for (std::size_t t = 0; t + 2 < g.triangles.size(); t += 3) {
    glm::vec3 a = v(g.triangles[t]), e1 = v(g.triangles[t + 1]) - a, e2 = v(g.triangles[t + 2]) - a;
    glm::vec3 p = glm::cross(dir, e2);
    float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-8f) continue;
    glm::vec3 s = from - a;
    float u = glm::dot(s, p) / det;
    if (u < 0.0f || u > 1.0f) continue;
    glm::vec3 q = glm::cross(s, e1);
    float w = glm::dot(dir, q) / det;
    if (w < 0.0f || u + w > 1.0f) continue;
    float d = glm::dot(e2, q) / det;
    if (d > 0.0f && d < best) best = d;
  }
  return best;
}

void PlayerStarts(const GameObject& o, std::vector<const GameObject*>& out) {
  if (o.CompareTag("PlayerPosition")) out.push_back(&o);
  for (const auto& c : o.children()) PlayerStarts(*c, out);
}

// The player starts looking along the marker's forward: that view must open onto the map.
TEST_P(MapNavigation, EveryPlayerStartFacesOpenGround) {
  auto scene = Resources::LoadOrThrow<SceneAsset>("Scenes/" + GetParam());
  nav::NavGeometry g;
  nav::CollectStaticGeometry(scene->roots, g);
  std::vector<const GameObject*> starts;
  for (GameObject* r : scene->roots) PlayerStarts(*r, starts);
  ASSERT_FALSE(starts.empty());
  constexpr float kEye = 1.6f, kClear = 4.0f;  // m
  for (const GameObject* s : starts) {
    glm::vec3 f = s->transform()->forward();
    f.y = 0.0f;
    ASSERT_GT(glm::length(f), 0.1f) << s->name();
    f = glm::normalize(f);
    glm::vec3 eye = s->transform()->position() + glm::vec3(0, kEye, 0);
    const float d = RayDistance(g, eye, f, kClear);
    EXPECT_GE(d, kClear) << GetParam() << " " << s->name() << " faces something " << d << " m away";
  }
}

std::vector<std::string> BattleScenes() {
  std::vector<std::string> out;
  for (int i = 1; i <= 4; ++i) {
    std::string name = fmt::format("Scene{}", i);
    if (std::filesystem::exists(std::filesystem::path(VELMAR_RESOURCES_DIR) / "Scenes" / (name + ".scene.json")))
      out.push_back(name);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Maps, MapNavigation, ::testing::ValuesIn(BattleScenes()),
                         [](const auto& info) { return info.param; });

}  // namespace
