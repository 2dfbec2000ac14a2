#pragma once
// Components that put the object model on screen: MeshRenderer, Camera, Light and
// RenderSettings, and the RenderSystem that draws them each frame in the render slot.
// Our world is left-handed (+Z forward); the renderer's is right-handed. The system mirrors Z
// on the way in (model' = S·M·S, camera' = S·C·S), so geometry and winding stay as authored.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Handles.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"

namespace engine::render {
class Renderer;
}

namespace engine {

enum class PrimitiveMesh { Cube, Sphere, Capsule, Cylinder, Plane, Quad };

class MeshRenderer : public Component {
  VELMAR_COMPONENT(MeshRenderer)
 public:
  PrimitiveMesh mesh = PrimitiveMesh::Cube;
  Color color = Color::White();
  // A procedural surface ("brick", "planks", "metal", "concrete", "checker", "noise", "grass",
  // "sand", "asphalt") or a picture's resource path; empty draws plain colour.
  std::string texture;
  glm::vec2 tiling{1.0f};
  bool lit = true;
  bool transparent = false;
  bool castShadows = true;
  bool doubleSided = false;
  bool fog = true;
  static void DeclareFields(Fields<MeshRenderer>& f);
  void OnEnable() override;
  void OnDisable() override;
};

enum class CameraClear { SolidColor, Depth, Nothing };

class Camera : public Component {
  VELMAR_COMPONENT(Camera)
 public:
  float fieldOfView = 60.0f;  // vertical degrees
  float nearClipPlane = 0.1f;
  float farClipPlane = 500.0f;
  float depth = 0.0f;  // cameras draw in ascending depth
  CameraClear clearFlags = CameraClear::SolidColor;
  Color backgroundColor{0.66f, 0.73f, 0.80f, 1.0f};
  int cullingMask = -1;  // bit i draws layer i
  bool orthographic = false;
  float orthographicSize = 5.0f;
  glm::vec4 rect{0, 0, 1, 1};                 // viewport as fractions, origin bottom-left
  render::RenderTextureHandle targetTexture;  // set in code (the shop preview)
  static void DeclareFields(Fields<Camera>& f);
  // The enabled camera tagged "MainCamera", else the first enabled one.
  static Camera* main();
  void OnEnable() override;
  void OnDisable() override;
};

class Light : public Component {
  VELMAR_COMPONENT(Light)
 public:
  Color color{1.0f, 0.95f, 0.86f, 1.0f};
  float intensity = 1.0f;
  bool shadows = false;
  static void DeclareFields(Fields<Light>& f);
  void OnEnable() override;
  void OnDisable() override;
};

// Ambient light and fog of the scene it sits in.
class RenderSettings : public Component {
  VELMAR_COMPONENT(RenderSettings)
 public:
  Color ambientLight{0.36f, 0.40f, 0.48f, 1.0f};
  bool fog = true;
  Color fogColor{0.66f, 0.73f, 0.80f, 1.0f};
  float fogStartDistance = 25.0f;
  float fogEndDistance = 140.0f;
  static void DeclareFields(Fields<RenderSettings>& f);
  void OnEnable() override;
  void OnDisable() override;
};

class RenderSystem {
 public:
  // Starts drawing through `renderer` each frame; nullptr stops. `drawableSize` gives the
  // window's framebuffer size.
  static void Install(render::Renderer* renderer, std::function<glm::ivec2()> drawableSize);
  static render::Renderer* renderer();
  static void RegisterComponents();
  // Passes drawn after every camera, in the order added (the interface draws here).
  static int AddOverlayPass(std::function<void(render::Renderer&)> pass);
  static void RemoveOverlayPass(int id);
  // The texture of a procedural surface or picture path, made once.
  static render::TextureHandle TextureFor(const std::string& name);
  static glm::mat4 ViewMatrix(const Transform& cameraTransform);

  // Used by the components.
  static void Track(MeshRenderer* r, bool on);
  static void Track(Camera* c, bool on);
  static void Track(Light* l, bool on);
  static void Track(RenderSettings* s, bool on);
  static const std::vector<Camera*>& Cameras();

  // Scenery: every MeshRenderer on an object marked static goes into a cell of the ground the
  // first frame it is drawn, and each pass tests a cell's box before its objects. One that is
  // disabled or destroyed leaves its cell; one that moves leaves the cells for good and is
  // culled like any dynamic renderer.
  struct SceneryStats {
    int staticRenderers = 0, dynamicRenderers = 0, evicted = 0, cells = 0;
  };
  static SceneryStats Scenery();
  // Off leaves static renderers out of the cells (A/B figures); takes effect for renderers
  // enabled afterwards, so set it before the first scene loads.
  static void SetStaticCells(bool on);

 private:
  static void Draw();
};

}  // namespace engine
