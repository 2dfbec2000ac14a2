// Baking, loading and querying a mesh, and agents walking it, on small made-up yards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/PhysicsComponents.h"

using namespace engine;
using namespace engine::nav;

namespace {

glm::mat4 At(glm::vec3 p) { return glm::translate(glm::mat4(1.0f), p); }

// A 20 x 20 m floor split by a wall along x = 0 with a 2 m gap at its north end, and a 3 m block
// (a roof nobody can climb) in the south-east corner.
NavGeometry Yard() {
  NavGeometry g;
  g.AddBox(At({0, -0.5f, 0}), {0, 0, 0}, {20, 1, 20});
  g.AddBox(At({0, 1.5f, -1}), {0, 0, 0}, {0.4f, 3, 16});  // z from -9 to 7: the gap is 7..10
  g.AddBox(At({7, 1.5f, -7}), {0, 0, 0}, {4, 3, 4});
  return g;
}

float Length(const std::vector<glm::vec3>& path) {
  float n = 0;
  for (std::size_t i = 1; i < path.size(); ++i) n += glm::length(path[i] - path[i - 1]);
  return n;
}

TEST(NavMesh, PathsGoRoundWallsAndRoofsNeedALink) {
  NavGeometry g = Yard();
  auto mesh = NavMesh::FromBytes(NavMesh::Bake(g, {}));
  std::vector<glm::vec3> path;
  ASSERT_TRUE(mesh->FindPath({-5, 0, -5}, {5, 0, -5}, path));
  // Straight across is 10 m; through the gap it is about 2 x hypot(5, 13).
  EXPECT_GT(Length(path), 25.0f);
  bool throughGap = false;
  for (glm::vec3 p : path) throughGap |= std::abs(p.x) < 1.0f && p.z > 7.0f;
  EXPECT_TRUE(throughGap);

  glm::vec3 roof{7, 3, -7};
  EXPECT_FALSE(mesh->IsReachable({-5, 0, -5}, roof));
  g.links.push_back({{4.2f, 0, -7}, {5.8f, 3, -7}, 0.5f, true});  // a ladder up the west face
  auto linked = NavMesh::FromBytes(NavMesh::Bake(g, {}));
  EXPECT_TRUE(linked->IsReachable({-5, 0, -5}, roof));
  EXPECT_TRUE(linked->IsReachable(roof, {-5, 0, -5}));
}

TEST(NavMesh, PointQueriesStayOnTheReachableMesh) {
  auto mesh = NavMesh::FromBytes(NavMesh::Bake(Yard(), {}));
  glm::vec3 on;
  ASSERT_TRUE(mesh->NearestPoint({-5, 1.0f, -5}, on));
  EXPECT_NEAR(on.y, 0.0f, 0.15f);
  EXPECT_FALSE(mesh->NearestPoint({50, 0, 50}, on));  // far outside
  Random::Seed(3);
  for (int i = 0; i < 40; ++i) {
    glm::vec3 p;
    ASSERT_TRUE(mesh->RandomPointAround({-5, 0, -5}, 3.0f, p));
    EXPECT_LE(glm::length(glm::vec2(p.x + 5, p.z + 5)), 3.0f + 1e-3f);
    EXPECT_TRUE(mesh->IsReachable({-5, 0, -5}, p));
  }
  // Across the wall the surface ray stops; along the open side it gets through.
  EXPECT_FALSE(mesh->Raycast({-5, 0, -5}, {5, 0, -5}));
  EXPECT_TRUE(mesh->Raycast({-5, 0, -5}, {-5, 0, 5}));
}

TEST(NavMesh, FilesAreCheckedAndTheHashFollowsTheColliders) {
  NavGeometry g = Yard();
  auto bytes = NavMesh::Bake(g, {});
  EXPECT_EQ(NavMesh::FromBytes(bytes)->sourceHash(), g.Hash({}));
  NavGeometry moved = Yard();
  moved.vertices[0] += 0.01f;  // one corner of the floor, a centimetre
  EXPECT_NE(moved.Hash({}), g.Hash({}));
  NavBakeSettings wider;
  wider.agentRadius = 0.6f;
  EXPECT_NE(g.Hash(wider), g.Hash({}));

  auto cut = bytes;
  cut.resize(cut.size() - 10);
  EXPECT_THROW(NavMesh::FromBytes(cut), std::runtime_error);
  auto wrong = bytes;
  wrong[0] = 'X';
  EXPECT_THROW(NavMesh::FromBytes(wrong), std::runtime_error);
  auto later = bytes;
  later[4] = 99;  // version
  EXPECT_THROW(NavMesh::FromBytes(later), std::runtime_error);
  EXPECT_THROW(NavMesh::Bake(NavGeometry{}, {}), std::runtime_error);
}

// Agents on a surface loaded from a resources folder, as a scene has them.
class NavAgents : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    dir = std::filesystem::temp_directory_path() / ("velmar-nav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Nav");
    auto bytes = NavMesh::Bake(Yard(), {});
    std::ofstream(dir / "Nav" / "Yard.navmesh", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Resources::SetRoot(dir);
    GameObject* s = GameObject::Create("Navigation");
    s->SetActive(false);  // components wake when added to an active object
    s->AddComponent<NavMeshSurface>()->navMesh = "Nav/Yard";
    s->SetActive(true);
    World::Get().RunFrame(0.02f);
    ASSERT_NE(NavMeshSurface::Current(), nullptr);
  }
  void TearDown() override {
    World::Get().Reset();
    std::filesystem::remove_all(dir);
  }
  NavAgent* Agent(const char* name, glm::vec3 at) {
    GameObject* o = GameObject::Create(name);
    o->transform()->SetPosition(at);
    return o->AddComponent<NavAgent>();
  }
  std::filesystem::path dir;
};

TEST_F(NavAgents, WalkRoundTheWallPastEachOtherAndStop) {
  NavAgent* a = Agent("A", {-5, 0, 8.5f});
  NavAgent* b = Agent("B", {5, 0, 8.5f});
  World::Get().RunFrame(0.02f);
  ASSERT_TRUE(a->onMesh());
  ASSERT_TRUE(a->SetDestination({5, 0, -5}));
  ASSERT_TRUE(b->SetDestination({-5, 0, -5}));
  float closest = 100.0f;
  for (int i = 0; i < 50 * 12; ++i) {
    World::Get().RunFrame(0.02f);
    closest = std::min(closest, glm::distance(a->transform()->position(), b->transform()->position()));
  }
  // Both squeezed through the one gap without walking through each other.
  EXPECT_GT(closest, (a->radius + b->radius) * 0.8f);
  auto flat = [](glm::vec3 p, glm::vec3 q) { return glm::length(glm::vec2(p.x - q.x, p.z - q.z)); };
  EXPECT_LT(flat(a->transform()->position(), {5, 0, -5}), a->stoppingDistance + 0.5f);
  EXPECT_LT(flat(b->transform()->position(), {-5, 0, -5}), b->stoppingDistance + 0.5f);
  EXPECT_FALSE(a->hasPath());

  ASSERT_TRUE(a->SetDestination({5, 0, 5}));
  for (int i = 0; i < 20; ++i) World::Get().RunFrame(0.02f);
  a->Stop();
  glm::vec3 stoppedAt = a->transform()->position();
  for (int i = 0; i < 50; ++i) World::Get().RunFrame(0.02f);
  EXPECT_LT(glm::distance(a->transform()->position(), stoppedAt), 0.5f);  // braking, not walking on
}

}  // namespace
