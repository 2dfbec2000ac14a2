#include "engine/render/SceneRendering.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/QualitySettings.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/render/MeshData.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureData.h"

namespace engine {
using namespace engine::render;

namespace {
struct State {
  Renderer* renderer = nullptr;
  std::function<glm::ivec2()> drawableSize;
  int frameSystem = 0;
  std::vector<MeshRenderer*> meshes;
  std::vector<Camera*> cameras;
  std::vector<Light*> lights;
  std::vector<RenderSettings*> settings;
  std::map<PrimitiveMesh, MeshHandle> primitives;
  std::map<std::string, TextureHandle, std::less<>> textures;
  std::vector<std::pair<int, std::function<void(Renderer&)>>> overlays;
  int nextOverlay = 1;
};
State& S() {
  static State s;
  return s;
}

const glm::mat4 kMirror = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));

template <class T> void TrackIn(std::vector<T*>& list, T* item, bool on) {
  auto it = std::find(list.begin(), list.end(), item);
  if (on && it == list.end()) list.push_back(item);
  if (!on && it != list.end()) list.erase(it);
}

MeshData PrimitiveData(PrimitiveMesh m) {
  switch (m) {
    case PrimitiveMesh::Sphere: return MeshData::Sphere();
    case PrimitiveMesh::Capsule: return MeshData::Capsule();
    case PrimitiveMesh::Cylinder: return MeshData::Cylinder();
    case PrimitiveMesh::Plane: return MeshData::Plane();
    case PrimitiveMesh::Quad: return MeshData::Quad();
    default: return MeshData::Cube();
  }
}

TextureData SurfaceData(const std::string& name) {
  using namespace Procedural;
  if (name == "brick") return Brick(256, 8, {150, 84, 62, 255}, {196, 188, 172, 255});
  if (name == "planks") return Planks(256, 5, {156, 112, 70, 255});
  if (name == "metal") return MetalPlate(256, {128, 134, 140, 255});
  if (name == "concrete") return Concrete(256, 4, {150, 148, 142, 255});
  if (name == "checker") return Checker(256, 8, {200, 200, 200, 255}, {120, 120, 120, 255});
  if (name == "noise") return Noise(256, 8, {110, 110, 110, 255}, {170, 170, 170, 255});
  if (name == "grass") return Noise(256, 16, {74, 98, 52, 255}, {112, 136, 70, 255});
  if (name == "sand") return Noise(256, 24, {176, 150, 108, 255}, {210, 186, 140, 255});
  if (name == "asphalt") return Noise(256, 32, {58, 60, 64, 255}, {86, 88, 92, 255});
  if (const ResourceFile* f = Resources::FindFile(name, "png")) return TextureData::LoadPng(f->file.string());
  return {};
}
}  // namespace

// ---- components

void MeshRenderer::DeclareFields(Fields<MeshRenderer>& f) {
  f.Enum("mesh", &MeshRenderer::mesh,
         {{"Cube", PrimitiveMesh::Cube}, {"Sphere", PrimitiveMesh::Sphere}, {"Capsule", PrimitiveMesh::Capsule},
          {"Cylinder", PrimitiveMesh::Cylinder}, {"Plane", PrimitiveMesh::Plane}, {"Quad", PrimitiveMesh::Quad}});
  f("color", &MeshRenderer::color)("texture", &MeshRenderer::texture)("tiling", &MeshRenderer::tiling)(
      "lit", &MeshRenderer::lit)("transparent", &MeshRenderer::transparent)("castShadows", &MeshRenderer::castShadows)(
      "doubleSided", &MeshRenderer::doubleSided)("fog", &MeshRenderer::fog);
}
void MeshRenderer::OnEnable() { RenderSystem::Track(this, true); }
void MeshRenderer::OnDisable() { RenderSystem::Track(this, false); }

void Camera::DeclareFields(Fields<Camera>& f) {
  f("fieldOfView", &Camera::fieldOfView)("nearClipPlane", &Camera::nearClipPlane)("farClipPlane", &Camera::farClipPlane)(
      "depth", &Camera::depth)("backgroundColor", &Camera::backgroundColor)("cullingMask", &Camera::cullingMask)(
      "orthographic", &Camera::orthographic)("orthographicSize", &Camera::orthographicSize)("rect", &Camera::rect);
  f.Enum("clearFlags", &Camera::clearFlags,
         {{"SolidColor", CameraClear::SolidColor}, {"Depth", CameraClear::Depth}, {"Nothing", CameraClear::Nothing}});
}
void Camera::OnEnable() { RenderSystem::Track(this, true); }
void Camera::OnDisable() { RenderSystem::Track(this, false); }
Camera* Camera::main() {
  for (Camera* c : S().cameras)
    if (c->gameObject()->CompareTag("MainCamera")) return c;
  return S().cameras.empty() ? nullptr : S().cameras.front();
}

void Light::DeclareFields(Fields<Light>& f) {
  f("color", &Light::color)("intensity", &Light::intensity)("shadows", &Light::shadows);
}
void Light::OnEnable() { RenderSystem::Track(this, true); }
void Light::OnDisable() { RenderSystem::Track(this, false); }

void RenderSettings::DeclareFields(Fields<RenderSettings>& f) {
  f("ambientLight", &RenderSettings::ambientLight)("fog", &RenderSettings::fog)("fogColor", &RenderSettings::fogColor)(
      "fogStartDistance", &RenderSettings::fogStartDistance)("fogEndDistance", &RenderSettings::fogEndDistance);
}
void RenderSettings::OnEnable() { RenderSystem::Track(this, true); }
void RenderSettings::OnDisable() { RenderSystem::Track(this, false); }

// ---- system

void RenderSystem::RegisterComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<MeshRenderer>();
  r.Register<Camera>();
  r.Register<Light>();
  r.Register<RenderSettings>();
}

void RenderSystem::Install(Renderer* renderer, std::function<glm::ivec2()> drawableSize) {
  State& s = S();
  if (s.frameSystem) World::Get().RemoveFrameSystem(s.frameSystem);
  s.frameSystem = 0;
  s.primitives.clear();
  s.textures.clear();
  s.renderer = renderer;
  s.drawableSize = std::move(drawableSize);
  if (renderer) s.frameSystem = World::Get().AddFrameSystem(FramePhase::Render, [] { Draw(); });
}

Renderer* RenderSystem::renderer() { return S().renderer; }

int RenderSystem::AddOverlayPass(std::function<void(Renderer&)> pass) {
  int id = S().nextOverlay++;
  S().overlays.emplace_back(id, std::move(pass));
  return id;
}
void RenderSystem::RemoveOverlayPass(int id) {
  std::erase_if(S().overlays, [&](auto& p) { return p.first == id; });
}

void RenderSystem::Track(MeshRenderer* r, bool on) { TrackIn(S().meshes, r, on); }
void RenderSystem::Track(Camera* c, bool on) { TrackIn(S().cameras, c, on); }
void RenderSystem::Track(Light* l, bool on) { TrackIn(S().lights, l, on); }
void RenderSystem::Track(RenderSettings* st, bool on) { TrackIn(S().settings, st, on); }
const std::vector<Camera*>& RenderSystem::Cameras() { return S().cameras; }

TextureHandle RenderSystem::TextureFor(const std::string& name) {
  State& s = S();
  if (!s.renderer || name.empty()) return {};
  if (auto it = s.textures.find(name); it != s.textures.end()) return it->second;
  TextureData data = SurfaceData(name);
  TextureHandle h;
  if (data.IsEmpty())
    Log::Warning("no surface or picture '{}'", name);
  else
    h = s.renderer->CreateTexture(data);
  s.textures[name] = h;
  return h;
}

glm::mat4 RenderSystem::ViewMatrix(const Transform& t) {
  glm::mat4 pose = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::inverse(kMirror * pose * kMirror);
}

void RenderSystem::Draw() {
  State& s = S();
  Renderer* r = s.renderer;
  if (!r) return;
  glm::ivec2 size = s.drawableSize ? s.drawableSize() : glm::ivec2(1334, 750);
  Lighting lighting = r->GetLighting();
  if (!s.lights.empty()) {
    Light* l = s.lights.front();
    glm::vec3 dir = l->transform()->forward();
    lighting.direction = glm::vec3(dir.x, dir.y, -dir.z);
    lighting.color = glm::vec3(l->color.r, l->color.g, l->color.b);
    lighting.intensity = l->intensity;
    lighting.shadows.enabled = l->shadows && QualitySettings::level > 1;
  }
  if (!s.settings.empty()) {
    RenderSettings* st = s.settings.front();
    lighting.ambient = glm::vec3(st->ambientLight.r, st->ambientLight.g, st->ambientLight.b);
    lighting.fog = st->fog;
    lighting.fogColor = glm::vec3(st->fogColor.r, st->fogColor.g, st->fogColor.b);
    lighting.fogStart = st->fogStartDistance;
    lighting.fogEnd = st->fogEndDistance;
  }
  r->SetLighting(lighting);
  r->BeginFrame(size.x, size.y);
  for (MeshRenderer* m : s.meshes) {
    auto it = s.primitives.find(m->mesh);
    if (it == s.primitives.end()) it = s.primitives.emplace(m->mesh, r->CreateMesh(PrimitiveData(m->mesh))).first;
    DrawItem item;
    item.mesh = it->second;
    item.material.color = m->color.ToVec4();
    item.material.texture = TextureFor(m->texture);
    item.material.tiling = m->tiling;
    item.material.lit = m->lit;
    item.material.transparent = m->transparent;
    item.material.castShadows = m->castShadows;
    item.material.doubleSided = m->doubleSided;
    item.material.fog = m->fog;
    item.model = kMirror * m->transform()->localToWorldMatrix() * kMirror;
    item.layerBit = 1u << m->gameObject()->layer();
    r->Submit(item);
  }
  std::vector<Camera*> cams = s.cameras;
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  for (Camera* c : cams) {
    CameraParams p;
    p.projection = c->orthographic ? Projection::Orthographic : Projection::Perspective;
    p.fieldOfView = c->fieldOfView;
    p.orthographicSize = c->orthographicSize;
    p.nearClip = c->nearClipPlane;
    p.farClip = c->farClipPlane;
    p.depth = c->depth;
    p.clearFlags = c->clearFlags == CameraClear::SolidColor ? ClearFlags::Color
                   : c->clearFlags == CameraClear::Depth    ? ClearFlags::DepthOnly
                                                            : ClearFlags::None;
    p.clearColor = c->backgroundColor.ToVec4();
    p.viewport = {c->rect.x, c->rect.y, c->rect.z, c->rect.w};
    p.cullingMask = static_cast<std::uint32_t>(c->cullingMask);
    p.target = c->targetTexture;
    r->RenderCamera(p, ViewMatrix(*c->transform()));
  }
  for (auto& [id, pass] : s.overlays) pass(*r);
  r->EndFrame();
}

}  // namespace engine
