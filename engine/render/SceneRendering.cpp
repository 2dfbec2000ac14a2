/*
 * Turns the enabled mesh, camera, light and settings components into Renderer calls once per
 * frame. Enabling or disabling a component only edits the lists in one shared State, and Install
 * hooks Draw into the World's render phase. Draw sets the lighting, lets RefreshStatics settle
 * static scenery into cells, submits cells and loose meshes, renders the cameras by depth and ends
 * with the overlay passes. Mesh and texture handles are made on first use and cached until the
 * next Install. Poses handed to the Renderer are mirrored in z on the way.
 */
#include "engine/render/SceneRendering.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/core/QualitySettings.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/render/MeshData.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureData.h"

namespace engine {
using namespace engine::render;

namespace {
// Static scenery is kept in cells of the ground, so each pass tests a cell's box before its
// objects. Cells are at least this size (metres) and grow with the map, so that any map is cut
// into about this many a side. Drawing needs no merging: the renderer puts every copy of a mesh
// and look into one instanced call, so scenery costs a call per look, not per object.
constexpr float kMinCellSize = 32.0f;
constexpr float kCellsPerSide = 4.0f;

// One square of the ground grid; x and z count squares of State::cellSize, not metres. A cell that
// loses its members stays in the list, because StaticEntry refers to cells by index.
struct Cell {
  int x = 0, z = 0;
  std::vector<MeshRenderer*> members;
  Bounds bounds;  // renderer space, around every member
  bool dirty = true;
};

// The stored model doubles as the reference for noticing movement: RefreshStatics compares it with
// the current pose every frame.
struct StaticEntry {
  glm::mat4 model;  // renderer space, when it was put in its cell
  int cell = -1;
};

// Shared by all the functions below. A static renderer waits in pendingStatic until the next Draw
// and then lives in statics and a cell, while other renderers are in meshes. Components are held
// as plain pointers, so each must be untracked before it is destroyed.
struct State {
  Renderer* renderer = nullptr;
  std::function<glm::ivec2()> drawableSize;
  // 0 means that no frame system is registered.
  int frameSystem = 0;
  std::vector<MeshRenderer*> meshes;  // dynamic: culled one by one
  std::vector<MeshRenderer*> pendingStatic;
  std::unordered_map<MeshRenderer*, StaticEntry> statics;
  std::unordered_set<MeshRenderer*> evicted;  // static but moved: drawn as dynamic for good
  std::vector<Cell> cells;
  bool staticCells = true;
  float cellSize = kMinCellSize;  // chosen when a scene's first scenery arrives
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

// Flips z between world and renderer space. It is its own inverse, so putting it on both sides of
// a matrix converts the whole transform and keeps the sign of its determinant, hence the triangle
// winding.
const glm::mat4 kMirror = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));

// Adding twice or removing an absent item does nothing. Removal keeps the order of the rest, which
// matters because the first light, settings and camera in their lists have precedence.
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

// Built-in names come before picture files, so a resource called "brick" is not reached. An
// unknown name gives empty data, which TextureFor reports.
TextureData SurfaceData(const std::string& name) {
  using namespace Procedural;
  // Each surface draws from its own sequence, named after it (FNV-1a).
  std::uint64_t seed = 14695981039346656037ull;
  for (unsigned char c : name) seed = (seed ^ c) * 1099511628211ull;
  Random::ScopedStream stream(seed);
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
         {{"Cube", PrimitiveMesh::Cube},
          {"Sphere", PrimitiveMesh::Sphere},
          {"Capsule", PrimitiveMesh::Capsule},
          {"Cylinder", PrimitiveMesh::Cylinder},
          {"Plane", PrimitiveMesh::Plane},
          {"Quad", PrimitiveMesh::Quad}});
  f("color", &MeshRenderer::color)("texture", &MeshRenderer::texture)("tiling", &MeshRenderer::tiling)(
      "lit", &MeshRenderer::lit)("transparent", &MeshRenderer::transparent)("castShadows", &MeshRenderer::castShadows)(
      "doubleSided", &MeshRenderer::doubleSided)("fog", &MeshRenderer::fog);
}
void MeshRenderer::OnEnable() { RenderSystem::Track(this, true); }
void MeshRenderer::OnDisable() { RenderSystem::Track(this, false); }

void Camera::DeclareFields(Fields<Camera>& f) {
  f("fieldOfView", &Camera::fieldOfView)("nearClipPlane", &Camera::nearClipPlane)(
      "farClipPlane", &Camera::farClipPlane)("depth", &Camera::depth)("backgroundColor", &Camera::backgroundColor)(
      "cullingMask", &Camera::cullingMask)("orthographic", &Camera::orthographic)(
      "orthographicSize", &Camera::orthographicSize)("rect", &Camera::rect);
  f.Enum("clearFlags", &Camera::clearFlags,
         {{"SolidColor", CameraClear::SolidColor}, {"Depth", CameraClear::Depth}, {"Nothing", CameraClear::Nothing}});
}
void Camera::OnEnable() { RenderSystem::Track(this, true); }
void Camera::OnDisable() { RenderSystem::Track(this, false); }
// The earliest enabled camera tagged MainCamera, else the earliest enabled camera, else null.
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

// Can be called again to switch renderers; a null renderer just stops the drawing. Tracked
// components stay listed, so the new renderer picks them up at its first Draw.
void RenderSystem::Install(Renderer* renderer, std::function<glm::ivec2()> drawableSize) {
  State& s = S();
  // Without this a second Install would leave two frame systems, and the scene would be drawn
  // twice a frame.
  if (s.frameSystem) World::Get().RemoveFrameSystem(s.frameSystem);
  s.frameSystem = 0;
  // Handles belong to the renderer that made them, so they are forgotten here and made again on
  // demand by MeshFor and TextureFor.
  s.primitives.clear();
  s.textures.clear();
  for (Cell& c : s.cells) c.dirty = true;  // boxes come from the new renderer's meshes
  s.renderer = renderer;
  s.drawableSize = std::move(drawableSize);
  if (renderer) s.frameSystem = World::Get().AddFrameSystem(FramePhase::Render, [] { Draw(); });
}

Renderer* RenderSystem::renderer() { return S().renderer; }

// Passes run in the order they were added. Ids start at 1 and are not reused after a removal.
int RenderSystem::AddOverlayPass(std::function<void(Renderer&)> pass) {
  int id = S().nextOverlay++;
  S().overlays.emplace_back(id, std::move(pass));
  return id;
}
void RenderSystem::RemoveOverlayPass(int id) {
  std::erase_if(S().overlays, [&](auto& p) { return p.first == id; });
}

// Enabling static scenery only queues it; its pose is first read at the next Draw, so it can still
// be placed after being enabled without counting as moved.
void RenderSystem::Track(MeshRenderer* r, bool on) {
  State& s = S();
  if (on) {
    if (s.staticCells && r->gameObject()->isStatic() && !s.evicted.contains(r)) {
      if (std::find(s.pendingStatic.begin(), s.pendingStatic.end(), r) == s.pendingStatic.end())
        s.pendingStatic.push_back(r);
    } else {
      TrackIn(s.meshes, r, true);
    }
    return;
  }
  // The renderer may be in any of the lists, so it is taken out of each one.
  TrackIn(s.meshes, r, false);
  std::erase(s.pendingStatic, r);
  // Disabling also forgets an eviction, so scenery that is enabled again gets a new try at a cell.
  s.evicted.erase(r);
  auto it = s.statics.find(r);
  if (it == s.statics.end()) return;
  Cell& c = s.cells[static_cast<std::size_t>(it->second.cell)];
  std::erase(c.members, r);
  // The box has to be rebuilt, or it would stay as large as when this member was in it.
  c.dirty = true;
  s.statics.erase(it);
}

// Affects renderers enabled from now on; those already in cells stay there.
void RenderSystem::SetStaticCells(bool on) { S().staticCells = on; }

// Queued scenery is not counted until a Draw has placed it, and evicted renderers are counted
// among the dynamic ones too.
RenderSystem::SceneryStats RenderSystem::Scenery() {
  const State& s = S();
  SceneryStats b;
  b.staticRenderers = static_cast<int>(s.statics.size());
  b.dynamicRenderers = static_cast<int>(s.meshes.size());
  b.evicted = static_cast<int>(s.evicted.size());
  for (const Cell& c : s.cells)
    if (!c.members.empty()) ++b.cells;
  return b;
}

void RenderSystem::Track(Camera* c, bool on) { TrackIn(S().cameras, c, on); }
void RenderSystem::Track(Light* l, bool on) { TrackIn(S().lights, l, on); }
void RenderSystem::Track(RenderSettings* st, bool on) { TrackIn(S().settings, st, on); }
// In the order they were enabled, not by depth. The reference is to the live list, so enabling or
// disabling a camera changes it.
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
  // A failed lookup is cached as a null handle too, so the warning appears once per name rather
  // than every frame.
  s.textures[name] = h;
  return h;
}

// Built from position and rotation alone, so a scaled camera object does not distort the view. An
// unrotated camera at z = 5 sits at z = -5 in renderer space, and its view matrix moves the world
// by +5 in z.
glm::mat4 RenderSystem::ViewMatrix(const Transform& t) {
  glm::mat4 pose = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::inverse(kMirror * pose * kMirror);
}

namespace {
// An object at (1, 2, 3) in the world ends up at (1, 2, -3) here.
glm::mat4 ModelOf(const MeshRenderer& m) { return kMirror * m.transform()->localToWorldMatrix() * kMirror; }

MeshHandle MeshFor(Renderer& r, PrimitiveMesh m) {
  State& s = S();
  auto it = s.primitives.find(m);
  if (it == s.primitives.end()) it = s.primitives.emplace(m, r.CreateMesh(PrimitiveData(m))).first;
  return it->second;
}

// Files the renderer by its origin, not its extent, so a wide object can reach past its square;
// the cell's box grows to hold it.
void AddStatic(MeshRenderer* m, glm::mat4 model) {
  State& s = S();
  const glm::vec3 p(model[3]);
  // Floor rather than a plain cast, which would round towards zero and merge the squares on both
  // sides of the origin: with 32 m cells, x = -5 belongs to square -1, not 0.
  const int x = static_cast<int>(std::floor(p.x / s.cellSize));
  const int z = static_cast<int>(std::floor(p.z / s.cellSize));
  std::size_t c = 0;
  while (c < s.cells.size() && !(s.cells[c].x == x && s.cells[c].z == z)) ++c;
  if (c == s.cells.size()) s.cells.push_back({x, z});
  s.cells[c].members.push_back(m);
  s.cells[c].dirty = true;
  s.statics[m] = {model, static_cast<int>(c)};
}

// New scenery into its cell; scenery that moved out of it (or rides on something that moves)
// leaves the cells for good; cell boxes follow their members.
void RefreshStatics(Renderer& r) {
  State& s = S();
  // The size may change only while no scenery is placed, because the x and z of filled cells were
  // counted in the old size.
  if (s.statics.empty() && !s.pendingStatic.empty()) {
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (MeshRenderer* m : s.pendingStatic) {
      const glm::vec3 p(ModelOf(*m)[3]);
      lo = glm::min(lo, glm::vec2(p.x, p.z));
      hi = glm::max(hi, glm::vec2(p.x, p.z));
    }
    const glm::vec2 extent = hi - lo;
    // Scenery spread over 400 m gets cells of 100 m; over 60 m the quotient is 15, so the 32 m
    // minimum applies.
    s.cellSize = std::max(kMinCellSize, std::max(extent.x, extent.y) / kCellsPerSide);
  }
  for (MeshRenderer* m : s.pendingStatic) AddStatic(m, ModelOf(*m));
  s.pendingStatic.clear();
  // Collected first and evicted afterwards, since Track erases from statics and would break the
  // loop over it. The comparison is exact, so the slightest change of the world matrix, a parent's
  // included, counts as moving.
  std::vector<MeshRenderer*> moved;
  for (auto& [m, e] : s.statics)
    if (ModelOf(*m) != e.model) moved.push_back(m);
  for (MeshRenderer* m : moved) {
    RenderSystem::Track(m, false);
    // Must follow the Track call, which clears the evicted mark.
    s.evicted.insert(m);
    TrackIn(s.meshes, m, true);
  }
  for (Cell& c : s.cells) {
    if (!c.dirty) continue;
    c.dirty = false;
    // Starts inside out so that the first member sets both corners. A cell without members keeps
    // this inverted box, and Draw skips it.
    Bounds box{glm::vec3(1e30f), glm::vec3(-1e30f)};
    for (MeshRenderer* m : c.members) {
      const Bounds b = r.MeshBounds(MeshFor(r, m->mesh)).Transformed(s.statics.at(m).model);
      box.min = glm::min(box.min, b.min);
      box.max = glm::max(box.max, b.max);
    }
    c.bounds = box;
  }
  // After a scene is unloaded every cell is empty: start the next scene's grid afresh.
  if (s.statics.empty() && s.pendingStatic.empty()) s.cells.clear();
}

// Reads the component's look afresh every frame, so changes to colour, texture or flags show at
// the next Draw without any notice.
void SubmitRenderer(Renderer& r, MeshRenderer* m, const glm::mat4& model) {
  DrawItem item;
  item.mesh = MeshFor(r, m->mesh);
  item.material.color = m->color.ToVec4();
  item.material.texture = RenderSystem::TextureFor(m->texture);
  item.material.tiling = m->tiling;
  item.material.lit = m->lit;
  item.material.transparent = m->transparent;
  item.material.castShadows = m->castShadows;
  item.material.doubleSided = m->doubleSided;
  item.material.fog = m->fog;
  item.model = model;
  // Layer 3 becomes bit value 8, to be matched against the cameras' culling masks. The layer must
  // be within 0 to 31 for the shift to be defined.
  item.layerBit = 1u << m->gameObject()->layer();
  r.Submit(item);
}
}  // namespace

void RenderSystem::Draw() {
  State& s = S();
  Renderer* r = s.renderer;
  if (!r) return;
  glm::ivec2 size = s.drawableSize ? s.drawableSize() : glm::ivec2(1334, 750);
  // Starts from the renderer's current lighting, so whatever no light or settings component
  // overrides keeps its last value.
  Lighting lighting = r->GetLighting();
  if (!s.lights.empty()) {
    // Only the first enabled light is used; further ones wait until it is disabled.
    Light* l = s.lights.front();
    glm::vec3 dir = l->transform()->forward();
    // The same z flip as kMirror, written out for a direction.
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
  // Has to run before the cells are submitted: it places queued scenery, removes what moved and
  // brings the boxes up to date.
  RefreshStatics(*r);
  for (const Cell& c : s.cells) {
    if (c.members.empty()) continue;
    r->BeginCell(c.bounds);
    // The stored matrix still equals the current pose, as RefreshStatics has just evicted
    // everything that differs.
    for (MeshRenderer* m : c.members) SubmitRenderer(*r, m, s.statics.at(m).model);
    r->EndCell();
  }
  for (MeshRenderer* m : s.meshes) SubmitRenderer(*r, m, ModelOf(*m));
  // Sorts a copy, because Camera::main falls back on the order of the tracked list. The stable
  // sort keeps cameras of equal depth in enabling order: depths 0, -1, 0 draw as second, first,
  // third.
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
  // Runs after all cameras so that overlays land on top, and before EndFrame so that they count in
  // this frame. A pass must not add or remove passes, since the loop walks the live list.
  for (auto& [id, pass] : s.overlays) pass(*r);
  r->EndFrame();
}

}  // namespace engine
