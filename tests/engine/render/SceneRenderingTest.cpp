// Static batching through the components, on a headless renderer: what merges, what is culled,
// and that scenery which is destroyed, hidden or moved stops being drawn from its batch.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRendering.h"

using namespace engine;

namespace {
constexpr int kCubeTriangles = 12;

class SceneRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetSink([](LogLevel, std::string_view) {});
    World::Get().Reset();
    ASSERT_TRUE(renderer.Init({.headless = true}));
    RenderSystem::Install(&renderer, [] { return glm::ivec2(1334, 750); });
    GameObject* cam = GameObject::Create("Camera");
    cam->transform()->SetPosition({8, 2, -12});
    cam->AddComponent<Camera>();
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({60, 20, 0});
    sun->AddComponent<Light>()->shadows = true;
  }
  void TearDown() override {
    World::Get().Reset();
    RenderSystem::Install(nullptr, nullptr);
    renderer.Shutdown();
    Log::SetSink(nullptr);
  }
  GameObject* Cube(glm::vec3 at, const char* texture, bool isStatic) {
    GameObject* g = GameObject::Create("Cube");
    g->SetStatic(isStatic);
    g->transform()->SetPosition(at);
    g->AddComponent<MeshRenderer>()->texture = texture;
    return g;
  }
  const render::FrameStats& Frame() {
    World::Get().RunFrame(1.0f / 60.0f);
    return renderer.Stats();
  }
  render::Renderer renderer;
};

TEST_F(SceneRenderingTest, SceneryIsCulledByCellAndEveryLookIsOneCall) {
  for (int i = 0; i < 10; ++i) Cube({i * 1.5f + 1.0f, 0.5f, 4.0f}, "brick", true);
  for (int i = 0; i < 10; ++i) Cube({i * 1.5f + 1.0f, 1.5f, 6.0f}, "metal", true);
  for (int i = 0; i < 6; ++i) Cube({-300.0f + i, 0.5f, -300.0f}, "brick", true);  // another cell, behind the camera
  for (int i = 0; i < 4; ++i) Cube({i * 2.0f + 3.0f, 0.5f, 0.0f}, "planks", false);

  const render::FrameStats& s = Frame();
  const RenderSystem::SceneryStats b = RenderSystem::Scenery();
  EXPECT_EQ(b.staticRenderers, 26);
  EXPECT_EQ(b.dynamicRenderers, 4);
  EXPECT_EQ(b.cells, 2);
  EXPECT_EQ(s.cellsCulled, 1);  // the far cell, rejected whole
  // Main pass: one instanced call per look in view, whatever the number of copies.
  EXPECT_EQ(s.meshDrawCalls, 3);
  EXPECT_EQ(s.drawnItems, 24);
  // Shadow pass: every caster is the same cube: one call.
  EXPECT_EQ(s.shadowDrawCalls, 1);
  EXPECT_EQ(s.shadowCasters, 24);
  EXPECT_EQ(s.triangles, 2 * 24 * kCubeTriangles);
}

TEST_F(SceneRenderingTest, DestroyedHiddenMovedOrRepaintedSceneryIsDrawnAsItIsNow) {
  std::vector<GameObject*> bricks;
  for (int i = 0; i < 8; ++i) bricks.push_back(Cube({i * 1.5f + 1.0f, 0.5f, 4.0f}, "brick", true));
  const int full = Frame().triangles;
  ASSERT_EQ(full, 2 * 8 * kCubeTriangles);

  Destroy(bricks[0]);  // a barrel that blew up, say
  Frame();             // destroyed at the end of this frame
  EXPECT_EQ(Frame().triangles, full - 2 * kCubeTriangles);
  EXPECT_EQ(RenderSystem::Scenery().staticRenderers, 7);

  bricks[1]->SetActive(false);
  EXPECT_EQ(Frame().triangles, full - 4 * kCubeTriangles);
  bricks[1]->SetActive(true);
  EXPECT_EQ(Frame().triangles, full - 2 * kCubeTriangles);
  EXPECT_EQ(RenderSystem::Scenery().staticRenderers, 7);

  // Moved far out of its cell (behind the camera): it leaves the cells and is culled on its own,
  // while the cell it left still draws.
  bricks[2]->transform()->SetPosition({-200.0f, 0.5f, -200.0f});
  const render::FrameStats& moved = Frame();
  EXPECT_EQ(moved.triangles, full - 4 * kCubeTriangles);
  EXPECT_EQ(RenderSystem::Scenery().evicted, 1);
  EXPECT_EQ(RenderSystem::Scenery().staticRenderers, 6);
  // ...and drawn where it is once it comes back into view.
  bricks[2]->transform()->SetPosition({6.0f, 3.0f, 2.0f});
  EXPECT_EQ(Frame().triangles, full - 2 * kCubeTriangles);

  // A new look shows at once: a second texture is a second call.
  bricks[3]->GetComponent<MeshRenderer>()->texture = "metal";
  EXPECT_EQ(Frame().meshDrawCalls, 2);
}

// Surfaces are made the first frame they are drawn, and only where there is a renderer: making
// one must not move the game's random sequence, or a seeded run would play differently with a
// window than without.
TEST_F(SceneRenderingTest, MakingASurfaceLeavesTheGamesRandomSequenceAlone) {
  Random::Seed(42);
  const float expected[2] = {Random::Value(), Random::Value()};
  Random::Seed(42);
  EXPECT_TRUE(RenderSystem::TextureFor("brick"));
  EXPECT_TRUE(RenderSystem::TextureFor("noise"));
  EXPECT_EQ(Random::Value(), expected[0]);
  EXPECT_EQ(Random::Value(), expected[1]);
  EXPECT_EQ(Random::CurrentSeed(), 42u);
}
}  // namespace
