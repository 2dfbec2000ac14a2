// Static batching through the components, on a headless renderer: what merges, what is culled,
// and that scenery which is destroyed, hidden or moved stops being drawn from its batch.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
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

TEST_F(SceneRenderingTest, StaticSceneryMergesPerCellAndLookAndCullsByCell) {
  std::vector<GameObject*> bricks;
  for (int i = 0; i < 10; ++i) bricks.push_back(Cube({i * 1.5f + 1.0f, 0.5f, 4.0f}, "brick", true));
  for (int i = 0; i < 10; ++i) Cube({i * 1.5f + 1.0f, 1.5f, 6.0f}, "metal", true);
  for (int i = 0; i < 6; ++i) Cube({-300.0f + i, 0.5f, -300.0f}, "brick", true);  // another cell, behind the camera
  for (int i = 0; i < 4; ++i) Cube({i * 2.0f + 3.0f, 0.5f, 0.0f}, "planks", false);  // dynamic, one look

  const render::FrameStats& s = Frame();
  const RenderSystem::BatchStats b = RenderSystem::Batching();
  EXPECT_EQ(b.staticRenderers, 26);
  EXPECT_EQ(b.dynamicRenderers, 4);
  EXPECT_EQ(b.batches, 3);        // brick here, metal here, brick far away
  EXPECT_EQ(b.shadowBatches, 2);  // one caster mesh per cell, whatever the looks
  // Main pass: the two near batches and one instanced call for the four dynamic cubes.
  EXPECT_EQ(s.meshDrawCalls, 3);
  EXPECT_EQ(s.drawnItems, 2 + 4);
  // Shadow pass: the near cell's casters and the dynamic cubes; the far cell casts nowhere near.
  EXPECT_EQ(s.shadowDrawCalls, 2);
  EXPECT_EQ(s.shadowCasters, 1 + 4);
  EXPECT_EQ(s.triangles, 2 * (20 + 4) * kCubeTriangles);
}

TEST_F(SceneRenderingTest, DestroyedHiddenOrMovedSceneryLeavesItsBatch) {
  std::vector<GameObject*> bricks;
  for (int i = 0; i < 8; ++i) bricks.push_back(Cube({i * 1.5f + 1.0f, 0.5f, 4.0f}, "brick", true));
  const int full = Frame().triangles;
  ASSERT_EQ(full, 2 * 8 * kCubeTriangles);
  ASSERT_EQ(renderer.Stats().meshDrawCalls, 1);

  Destroy(bricks[0]);  // a barrel that blew up, say
  Frame();             // destroyed at the end of this frame
  EXPECT_EQ(Frame().triangles, full - 2 * kCubeTriangles);
  EXPECT_EQ(RenderSystem::Batching().staticRenderers, 7);

  bricks[1]->SetActive(false);
  EXPECT_EQ(Frame().triangles, full - 4 * kCubeTriangles);
  bricks[1]->SetActive(true);
  EXPECT_EQ(Frame().triangles, full - 2 * kCubeTriangles);
  EXPECT_EQ(renderer.Stats().meshDrawCalls, 1);  // merged back in

  // Moved after merging: drawn where it is now, on its own, and never merged again.
  bricks[2]->transform()->SetPosition({6.0f, 3.0f, 2.0f});
  const render::FrameStats& moved = Frame();
  EXPECT_EQ(moved.triangles, full - 2 * kCubeTriangles);
  EXPECT_EQ(moved.meshDrawCalls, 2);
  EXPECT_EQ(RenderSystem::Batching().evicted, 1);
  EXPECT_EQ(RenderSystem::Batching().staticRenderers, 6);

  // A look changed at run time (a hit flash, a new colour) takes it out the same way.
  bricks[3]->GetComponent<MeshRenderer>()->color = Color(1, 0, 0, 1);
  EXPECT_EQ(Frame().triangles, full - 2 * kCubeTriangles);
  EXPECT_EQ(RenderSystem::Batching().evicted, 2);
  EXPECT_EQ(renderer.Stats().meshDrawCalls, 2);  // both apart ones share mesh and texture: one call
}
}  // namespace
