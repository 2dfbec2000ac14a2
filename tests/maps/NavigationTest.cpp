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
