// The renderer without a GL context: the same handle, culling and batching paths as on a GPU.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

using namespace engine::render;

namespace {
// Gives every test its own headless renderer holding one cube mesh. Log output is swallowed while
// a test runs, and TearDown removes that sink again.
class HeadlessRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    ASSERT_TRUE(renderer.Init({.headless = true}));
    cube = renderer.CreateMesh(MeshData::Cube());
    ASSERT_TRUE(cube);
  }
  void TearDown() override { engine::Log::SetSink(nullptr); }

  // The material stays at its default, so items from here differ only in depth and layer and can
  // share an instanced call.
  DrawItem Item(float z, std::uint32_t layerBit = 1u) {
    DrawItem d;
    d.mesh = cube;
    d.model = glm::translate(glm::mat4(1.0f), {0, 0, z});
    d.layerBit = layerBit;
    return d;
  }

  Renderer renderer;
  MeshHandle cube;
};

TEST_F(HeadlessRenderer, CamerasDrawOnlyTheirLayersAndStatsAddUp) {
  renderer.BeginFrame(1334, 750);
  renderer.Submit(Item(-5, 1u << 0));
  renderer.Submit(Item(-6, 1u << 0));
  renderer.Submit(Item(-7, 1u << 4));
  renderer.Submit(Item(+20, 1u << 0));  // behind the camera
  CameraParams world;
  world.cullingMask = 1u << 0;
  CameraParams overlay;
  overlay.cullingMask = 1u << 4;
  // An identity view sits at the origin looking down -Z, which puts the item at +20 behind it.
  renderer.RenderCamera(world, glm::mat4(1.0f));
  renderer.RenderCamera(overlay, glm::mat4(1.0f));
  SpriteBatch ui;
  ui.Begin(1334, 750);
  ui.AddRect({0, 0, 10, 10}, {}, {255, 255, 255, 255});
  ui.AddRect({20, 0, 10, 10}, {}, {255, 255, 255, 255});
  renderer.DrawSprites(ui);
  // CurrentStats covers the frame still being built, while Stats is read after EndFrame. The
  // culled item counts as submitted too.
  EXPECT_EQ(renderer.CurrentStats().submitted, 4);
  renderer.EndFrame();
  const FrameStats& s = renderer.Stats();
  // Two cubes from the world camera and one from the overlay.
  EXPECT_EQ(s.drawnItems, 3);
  // The two cubes the world camera sees share mesh and material: one instanced call.
  EXPECT_EQ(s.meshDrawCalls, 2);
  // Both rectangles use the same empty texture handle, so they fit in one call.
  EXPECT_EQ(s.spriteDrawCalls, 1);
  EXPECT_EQ(s.drawCalls, 2 + 1);
  // Three cubes of 12 triangles and two quads of 2 make 40.
  EXPECT_EQ(s.triangles, 3 * 12 + 2 * 2);
  EXPECT_EQ(s.spriteQuads, 2);
  EXPECT_EQ(s.cameras, 2);
}

TEST_F(HeadlessRenderer, DestroyedResourcesAreDetectedEverywhere) {
  renderer.DestroyMesh(cube);
  EXPECT_FALSE(renderer.IsAlive(cube));
  renderer.BeginFrame(100, 100);
  renderer.Submit(Item(-5));  // stale mesh: dropped, not drawn from a reused slot
  // Created between the submit and the draw, so the freed slot holds a live mesh again by the time
  // the camera renders. An item matched by index alone would draw this quad.
  const MeshHandle other = renderer.CreateMesh(MeshData::Quad());
  EXPECT_EQ(other.index, cube.index);
  renderer.RenderCamera({}, glm::mat4(1.0f));
  renderer.EndFrame();
  EXPECT_EQ(renderer.Stats().submitted, 0);
  EXPECT_EQ(renderer.Stats().drawnItems, 0);

  const RenderTextureHandle rt = renderer.CreateRenderTexture({256, 128});
  const TextureHandle color = renderer.ColorTexture(rt);
  EXPECT_EQ(renderer.TextureSize(color), glm::ivec2(256, 128));
  renderer.DestroyTexture(color);  // owned by the render texture: refused
  EXPECT_TRUE(renderer.IsAlive(color));
  // Takes its colour texture along, which is the only way that texture goes away while the
  // renderer runs on.
  renderer.DestroyRenderTexture(rt);
  EXPECT_FALSE(renderer.IsAlive(rt));
  EXPECT_FALSE(renderer.IsAlive(color));
  EXPECT_TRUE(renderer.ColorTexture(rt).IsNull());

  renderer.Shutdown();
  // The same object starts up a second time, and handles from its first life must not match
  // anything in the second.
  ASSERT_TRUE(renderer.Init({.headless = true}));
  EXPECT_FALSE(renderer.IsAlive(other)) << "a handle from before Shutdown came back to life";
}

TEST_F(HeadlessRenderer, BadInputIsRejected) {
  MeshData broken = MeshData::Cube();
  // Far beyond the cube's vertex count, so the mesh fails validation and no handle is given out.
  broken.indices.back() = 1000;
  EXPECT_TRUE(renderer.CreateMesh(broken).IsNull());
  EXPECT_TRUE(renderer.CreateMesh(MeshData{}).IsNull());
  EXPECT_TRUE(renderer.CreateTexture(TextureData{}).IsNull());
  EXPECT_TRUE(renderer.CreateRenderTexture({0, 64}).IsNull());

  TextureData atlas;
  atlas.width = atlas.height = 64;
  atlas.format = PixelFormat::R8;
  // R8 stores one byte per pixel, so the buffer is exactly width times height.
  atlas.pixels.assign(64 * 64, 0);
  const TextureHandle t = renderer.CreateTexture(atlas, {TextureFilter::Bilinear, TextureWrap::Clamp, false});
  ASSERT_TRUE(t);
  const std::vector<std::uint8_t> glyph(16 * 16, 255);
  // 48 + 16 = 64 touches the right and bottom edges exactly, which is allowed. Starting at 50
  // would end at 66.
  EXPECT_TRUE(renderer.UpdateTexture(t, 48, 48, 16, 16, glyph.data()));
  EXPECT_FALSE(renderer.UpdateTexture(t, 50, 48, 16, 16, glyph.data()));  // runs off the right edge
  EXPECT_FALSE(renderer.UpdateTexture(t, -1, 0, 16, 16, glyph.data()));
  EXPECT_FALSE(renderer.UpdateTexture(TextureHandle{}, 0, 0, 1, 1, glyph.data()));
  EXPECT_TRUE(renderer.ReadPixels().IsEmpty());  // nothing to read without a GPU
}
}  // namespace

namespace {
TEST(RendererInitTest, WithoutAContextFailsInsteadOfCrashing) {
  engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
  Renderer r;
  EXPECT_FALSE(r.Init());
  // A failed Init must leave the object usable: this second attempt runs on the same renderer.
  EXPECT_TRUE(r.Init({.headless = true}));
  engine::Log::SetSink(nullptr);
}
}  // namespace
