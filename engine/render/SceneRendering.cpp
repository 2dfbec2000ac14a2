#include "engine/render/SceneRendering.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/render/MeshData.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureData.h"

namespace engine {
using namespace engine::render;

namespace {
// Static scenery is merged into one mesh per cell of the ground and look, so a camera culls whole
// cells and draws each cell's look in one call. Cells are at least this size (metres) and grow
// with the map, so that a map of any size is cut into about this many cells a side: the number of
// calls then stays bounded while culling still drops what is behind the camera.
constexpr float kMinCellSize = 32.0f;
constexpr float kCellsPerSide = 4.0f;

// What a static renderer looked like when it was merged; any change takes it out of its batch.
struct Look {
  PrimitiveMesh mesh;
  Color color;
  std::string texture;
  glm::vec2 tiling;
  bool lit, transparent, castShadows, doubleSided, fog;
  int layer;
  bool operator==(const Look&) const = default;
  static Look Of(const MeshRenderer& m) {
    return {m.mesh, m.color, m.texture, m.tiling, m.lit, m.transparent, m.castShadows, m.doubleSided, m.fog,
            m.gameObject()->layer()};
  }
};

struct BatchKey {
  int cellX = 0, cellZ = 0, layer = 0;
  bool shadow = false;  // a caster-only mesh for the shadow pass; the look fields below are unused
  std::string texture;
  bool lit = true, doubleSided = false, fog = true;
  bool operator==(const BatchKey&) const = default;
};

struct Batch {
  BatchKey key;
  std::vector<MeshRenderer*> members;
  MeshHandle mesh;
  TextureHandle texture;
  bool dirty = true;
};

struct StaticEntry {
  glm::mat4 model;  // renderer space, as merged
  Look look;
  int batch = -1, shadowBatch = -1;
};

struct State {
  Renderer* renderer = nullptr;
  std::function<glm::ivec2()> drawableSize;
  int frameSystem = 0;
  std::vector<MeshRenderer*> meshes;  // drawn one by one (instanced where they share mesh and look)
  std::vector<MeshRenderer*> pendingStatic;
  std::unordered_map<MeshRenderer*, StaticEntry> statics;
  std::unordered_set<MeshRenderer*> evicted;  // static but moved or changed: drawn as dynamic for good
  std::vector<Batch> batches;
  std::map<PrimitiveMesh, MeshData> primitiveData;
  bool staticBatching = true;
  float cellSize = kMinCellSize;  // chosen when a scene's first scenery is merged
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
  // Merged meshes belong to the renderer they were made on; a new one merges again.
  for (Batch& b : s.batches) {
    b.mesh = {};
    b.dirty = true;
  }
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

void RenderSystem::Track(MeshRenderer* r, bool on) {
  State& s = S();
  if (on) {
    if (s.staticBatching && r->gameObject()->isStatic() && !s.evicted.contains(r)) {
      if (std::find(s.pendingStatic.begin(), s.pendingStatic.end(), r) == s.pendingStatic.end())
        s.pendingStatic.push_back(r);
    } else {
      TrackIn(s.meshes, r, true);
    }
    return;
  }
  TrackIn(s.meshes, r, false);
  std::erase(s.pendingStatic, r);
  s.evicted.erase(r);
  Unbatch(r);
}

namespace {
void RemoveMember(int batch, MeshRenderer* r) {
  if (batch < 0) return;
  Batch& b = S().batches[static_cast<std::size_t>(batch)];
  std::erase(b.members, r);
  b.dirty = true;
}
}  // namespace

void RenderSystem::Unbatch(MeshRenderer* r) {
  State& s = S();
  auto it = s.statics.find(r);
  if (it == s.statics.end()) return;
  RemoveMember(it->second.batch, r);
  RemoveMember(it->second.shadowBatch, r);
  s.statics.erase(it);
}

void RenderSystem::SetStaticBatching(bool on) { S().staticBatching = on; }

RenderSystem::BatchStats RenderSystem::Batching() {
  const State& s = S();
  BatchStats b;
  b.staticRenderers = static_cast<int>(s.statics.size());
  b.dynamicRenderers = static_cast<int>(s.meshes.size());
  b.evicted = static_cast<int>(s.evicted.size());
  for (const Batch& batch : s.batches)
    if (!batch.members.empty()) ++(batch.key.shadow ? b.shadowBatches : b.batches);
  return b;
}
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

namespace {
const MeshData& Primitive(PrimitiveMesh m) {
  State& s = S();
  auto it = s.primitiveData.find(m);
  if (it == s.primitiveData.end()) it = s.primitiveData.emplace(m, PrimitiveData(m)).first;
  return it->second;
}

glm::mat4 ModelOf(const MeshRenderer& m) { return kMirror * m.transform()->localToWorldMatrix() * kMirror; }

int FindOrAddBatch(const BatchKey& key) {
  State& s = S();
  for (std::size_t i = 0; i < s.batches.size(); ++i)
    if (s.batches[i].key == key) return static_cast<int>(i);
  Batch b;
  b.key = key;
  s.batches.push_back(std::move(b));
  return static_cast<int>(s.batches.size() - 1);
}

void AddStatic(MeshRenderer* r) {
  State& s = S();
  StaticEntry e;
  e.model = ModelOf(*r);
  e.look = Look::Of(*r);
  const glm::vec3 c = Primitive(r->mesh).ComputeBounds().Transformed(e.model).Center();
  BatchKey key;
  key.cellX = static_cast<int>(std::floor(c.x / s.cellSize));
  key.cellZ = static_cast<int>(std::floor(c.z / s.cellSize));
  key.layer = e.look.layer;
  if (!r->transparent) {
    BatchKey main = key;
    main.texture = r->texture;
    main.lit = r->lit;
    main.doubleSided = r->doubleSided;
    main.fog = r->fog;
    e.batch = FindOrAddBatch(main);
    s.batches[static_cast<std::size_t>(e.batch)].members.push_back(r);
    s.batches[static_cast<std::size_t>(e.batch)].dirty = true;
  }
  if (r->castShadows && !r->transparent) {
    BatchKey shadow = key;
    shadow.shadow = true;
    e.shadowBatch = FindOrAddBatch(shadow);
    s.batches[static_cast<std::size_t>(e.shadowBatch)].members.push_back(r);
    s.batches[static_cast<std::size_t>(e.shadowBatch)].dirty = true;
  }
  if (e.batch < 0) {
    TrackIn(s.meshes, r, true);  // transparent scenery keeps its far-to-near order
    return;
  }
  s.statics.emplace(r, std::move(e));
}

// The members' meshes moved into place, with colour and tiling baked into the vertices so one
// draw with an identity transform and a white material looks as the separate draws did.
MeshData MergeBatch(const Batch& b) {
  const State& s = S();
  MeshData out;
  for (MeshRenderer* r : b.members) {
    const StaticEntry& e = s.statics.at(r);
    const MeshData& src = Primitive(r->mesh);
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(e.model)));
    const glm::vec4 color = b.key.shadow ? glm::vec4(1.0f) : r->color.ToVec4();
    const auto base = static_cast<std::uint32_t>(out.positions.size());
    for (std::size_t i = 0; i < src.positions.size(); ++i) {
      out.positions.push_back(glm::vec3(e.model * glm::vec4(src.positions[i], 1.0f)));
      // Not normalised: the shader normalises after interpolation, as it did for the single draw.
      out.normals.push_back(nm * src.normals[i]);
      out.uvs.push_back(src.uvs[i] * r->tiling);
      out.colors.push_back(glm::vec4(glm::vec3(color), 1.0f) * (src.colors.empty() ? glm::vec4(1.0f) : src.colors[i]));
    }
    for (std::uint32_t i : src.indices) out.indices.push_back(base + i);
  }
  return out;
}

void RefreshStatics(Renderer& r) {
  State& s = S();
  if (s.statics.empty() && !s.pendingStatic.empty()) {
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (MeshRenderer* m : s.pendingStatic) {
      const glm::vec3 p(ModelOf(*m)[3]);
      lo = glm::min(lo, glm::vec2(p.x, p.z));
      hi = glm::max(hi, glm::vec2(p.x, p.z));
    }
    const glm::vec2 extent = hi - lo;
    s.cellSize = std::max(kMinCellSize, std::max(extent.x, extent.y) / kCellsPerSide);
  }
  for (MeshRenderer* m : s.pendingStatic) AddStatic(m);
  s.pendingStatic.clear();
  // A static object that moved or changed its look leaves its batch and is drawn on its own.
  std::vector<MeshRenderer*> changed;
  for (auto& [m, e] : s.statics)
    if (ModelOf(*m) != e.model || !(Look::Of(*m) == e.look)) changed.push_back(m);
  for (MeshRenderer* m : changed) {
    RenderSystem::Unbatch(m);
    s.evicted.insert(m);
    TrackIn(s.meshes, m, true);
  }
  for (Batch& b : s.batches) {
    if (!b.dirty) continue;
    b.dirty = false;
    if (b.mesh) r.DestroyMesh(b.mesh);
    b.mesh = {};
    if (!b.members.empty()) b.mesh = r.CreateMesh(MergeBatch(b));
    b.texture = b.key.shadow ? TextureHandle{} : RenderSystem::TextureFor(b.key.texture);
  }
  // After a scene is unloaded every batch is empty: start the next scene's list afresh.
  if (s.statics.empty() && s.pendingStatic.empty()) s.batches.clear();
}
}  // namespace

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
    lighting.shadows.enabled = l->shadows;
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
  RefreshStatics(*r);
  for (const Batch& b : s.batches) {
    if (!b.mesh) continue;
    DrawItem item;
    item.mesh = b.mesh;
    item.layerBit = 1u << b.key.layer;
    if (b.key.shadow) {
      item.shadowOnly = true;
    } else {
      item.material.texture = b.texture;
      item.material.lit = b.key.lit;
      item.material.doubleSided = b.key.doubleSided;
      item.material.fog = b.key.fog;
      item.material.castShadows = false;  // the caster batch of the cell stands in for it
    }
    r->Submit(item);
  }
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
    item.model = ModelOf(*m);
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
