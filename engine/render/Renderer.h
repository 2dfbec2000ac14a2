#pragma once
// The one render system the app creates. Owns every GPU resource behind generation-checked
// handles, collects the frame's draw items and draws them per camera, then the interface.
//
// A frame: BeginFrame, Submit... , RenderCamera per camera in depth order, DrawSprites,
// EndFrame; read pixels (screenshots) after EndFrame and before Window::SwapBuffers.
//
// Headless (no GL context): handles, culling, sorting and batching all still run and are
// counted in the stats, so servers, tests and benchmarks exercise the same paths.
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "engine/render/Camera.h"
#include "engine/render/DrawQueue.h"
#include "engine/render/Handles.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/MeshData.h"
#include "engine/render/SpriteBatch.h"
#include "engine/render/TextureData.h"

namespace engine::render {

enum class TextureFilter : std::uint8_t { Point, Bilinear, Trilinear };
enum class TextureWrap : std::uint8_t { Repeat, Clamp };

struct TextureDef {
  TextureFilter filter = TextureFilter::Trilinear;  // Trilinear implies mipmaps
  TextureWrap wrap = TextureWrap::Repeat;
  bool mipmaps = true;  // regenerated on every UpdateTexture, so leave off for atlases
};

struct RenderTextureDef {
  int width = 512;  // pixels
  int height = 512;
  bool depth = true;  // a depth buffer, needed for 3D; off for pure 2D composition
  TextureFilter filter = TextureFilter::Bilinear;
};

struct RendererDef {
  bool headless = false;   // no GL calls at all; see above
  bool instancing = true;  // false: one call per item, as before grouping (A/B figures)
};

struct FrameStats {
  int drawCalls = 0;  // shadow, mesh and sprite draws together; an instanced group is one
  int shadowDrawCalls = 0;
  int meshDrawCalls = 0;    // the cameras' own passes
  int spriteDrawCalls = 0;  // the interface
  int triangles = 0;
  int submitted = 0;   // draw items queued this frame
  int drawnItems = 0;  // mesh draws that passed mask and frustum, summed over cameras
  int shadowCasters = 0;
  int cellsCulled = 0;  // scenery cells the cameras' frustums rejected whole
  int spriteQuads = 0;
  int cameras = 0;
  double cpuMs = 0.0;  // time spent inside the renderer's calls this frame
};

// What the renderer holds and what making it cost, since Init.
struct ResourceStats {
  int textures = 0;
  std::int64_t textureBytes = 0;  // GPU memory estimate: texels, mip chains, render targets
  int meshes = 0;
  std::int64_t meshBytes = 0;
  double shaderCompileMs = 0.0;  // every program, compiled once at Init
  int textureUploads = 0;        // CreateTexture calls; UpdateTexture is counted apart
  double textureUploadMs = 0.0;
  int textureUpdates = 0;
  int meshUploads = 0;
  double meshUploadMs = 0.0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs the window's GL context current unless headless. False with the reason logged.
  bool Init(const RendererDef& def = {});
  void Shutdown();  // frees every resource; handles become stale. Call before the window closes.
  bool IsHeadless() const;

  // Uploads once; the CPU copy is not kept. A null handle when the data is inconsistent.
  MeshHandle CreateMesh(const MeshData& data);
  void DestroyMesh(MeshHandle mesh);
  bool IsAlive(MeshHandle mesh) const;
  Bounds MeshBounds(MeshHandle mesh) const;  // empty box for a stale handle

  TextureHandle CreateTexture(const TextureData& data, const TextureDef& def = {});
  // Replaces a region; `pixels` holds width * height texels of the texture's own format.
  bool UpdateTexture(TextureHandle texture, int x, int y, int width, int height, const std::uint8_t* pixels);
  // Textures owned by a render texture are freed with it, not here.
  void DestroyTexture(TextureHandle texture);
  bool IsAlive(TextureHandle texture) const;
  glm::ivec2 TextureSize(TextureHandle texture) const;  // (0, 0) for a stale handle

  RenderTextureHandle CreateRenderTexture(const RenderTextureDef& def);
  void DestroyRenderTexture(RenderTextureHandle target);
  bool IsAlive(RenderTextureHandle target) const;
  // The colour buffer as a texture for materials and interface raw images.
  TextureHandle ColorTexture(RenderTextureHandle target) const;

  void SetLighting(const Lighting& lighting);
  const Lighting& GetLighting() const;

  // Starts a frame; `width` x `height` is the window's drawable size in pixels.
  void BeginFrame(int width, int height);
  void Submit(const DrawItem& item);  // stale meshes are dropped here
  // Items submitted between the two share a cell whose world box holds them all; every pass
  // tests the box first (static scenery, chunked by SceneRendering).
  void BeginCell(const Bounds& worldBounds);
  void EndCell();
  // Draws the queued items `camera` accepts; `view` is world to camera.
  void RenderCamera(const CameraParams& camera, const glm::mat4& view);
  // The interface pass over whatever the cameras drew; null target is the window.
  void DrawSprites(const SpriteBatch& batch, RenderTextureHandle target = {});
  void EndFrame();

  const FrameStats& Stats() const;         // the last finished frame
  const FrameStats& CurrentStats() const;  // the frame in progress
  ResourceStats Resources() const;

  // RGBA, top row first. Empty headless or on a stale target. The window's alpha is set opaque.
  TextureData ReadPixels(RenderTextureHandle target = {});
  bool SaveScreenshot(const std::string& path, RenderTextureHandle target = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine::render
