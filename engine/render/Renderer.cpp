/*
 * Draws submitted meshes and batched sprites through OpenGL, and keeps the GPU resources behind
 * handles in pools. Between BeginFrame and EndFrame, Submit fills a queue that each RenderCamera
 * call filters for its own view, so several cameras can draw one set of items. A camera renders
 * its shadow map first, then opaque groups, then transparent ones, all through the same grouping
 * and instance buffer. Passes leave GL state behind, so each sets the state it depends on.
 * Headless mode runs the same selection, grouping and counting but skips GL.
 */
#include "engine/render/Renderer.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "engine/core/Log.h"
#include "engine/render/Shaders.h"

namespace engine::render {
namespace {

#ifdef VELMAR_GLES
// Passed to Shaders::Compose for both stages, so one set of shader bodies serves GLES 3.00 and
// desktop 3.30 builds.
constexpr Shaders::Dialect kDialect = Shaders::Dialect::Es300;
#else
constexpr Shaders::Dialect kDialect = Shaders::Dialect::Desktop330;
#endif

// The GL names stay 0 in headless mode, while bounds, index count and bytes are filled either way,
// so culling and statistics work without a context.
struct MeshRecord {
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::uint32_t indexCount = 0;
  Bounds bounds;
  std::int64_t bytes = 0;
};

// Serves plain textures and the colour side of render textures. A set owner marks the second kind:
// UpdateTexture and DestroyTexture then refuse it, because its lifetime belongs to the render
// texture.
struct TextureRecord {
  GLuint id = 0;
  int width = 0, height = 0;
  PixelFormat format = PixelFormat::RGBA8;
  TextureDef def;
  bool bottomUp = false;  // render targets store their bottom row first
  RenderTextureHandle owner;
  std::int64_t bytes = 0;
};

// Owns the framebuffer and the optional depth renderbuffer. The colour image lives in the texture
// pool under `color`, so materials and sprites can sample it like any other texture; depth stays 0
// when none was asked for.
struct RenderTextureRecord {
  GLuint fbo = 0, depth = 0;
  TextureHandle color;
  int width = 0, height = 0;
};

// Interleaved layout uploaded by CreateMesh, which takes its attribute offsets from this struct
// with offsetof. With glm's default packing a vertex is 12 + 12 + 8 + 16 = 48 bytes.
struct MeshVertex {
  glm::vec3 position, normal;
  glm::vec2 uv;
  glm::vec4 color;
};

// What varies between copies of one mesh drawn in a single call (shader locations 4 to 12).
struct InstanceData {
  // Takes locations 4 to 7, one per column, since a vertex attribute holds at most four
  // components.
  glm::mat4 model;
  // Takes locations 8 to 10 as three columns of three floats. BindInstances steps by
  // sizeof(glm::vec3), so it relies on the columns being tightly packed.
  glm::mat3 normalMatrix;
  glm::vec4 color;
  glm::vec4 uvTransform;  // tiling xy, offset zw
};

// Draws that can share one call: the same mesh and the same render state.
struct GroupKey {
  MeshHandle mesh;
  TextureHandle texture;
  bool lit = true, doubleSided = false, fog = true;
  bool operator==(const GroupKey&) const = default;
};

// One instanced draw call in the making. Group uses count first as a tally and then as a write
// cursor, so the range is valid only once Group has returned.
struct DrawGroup {
  GroupKey key;
  std::uint32_t first = 0, count = 0;  // a range of Impl::instanceItems
};

// Estimates video memory for the statistics. A full mip chain adds about a third: 256 x 256 at 4
// bytes is 262144, and with mips 349525. Widening w to 64 bits before multiplying keeps large
// sizes from overflowing int.
std::int64_t TexelBytes(int w, int h, int bytesPerTexel, bool mips) {
  const std::int64_t base = std::int64_t(w) * h * bytesPerTexel;
  return mips ? base * 4 / 3 : base;
}

// Returns 0 after logging the driver's message when compilation fails; the shader object is
// already deleted then, so the caller has nothing to free for that stage.
GLuint Compile(GLenum stage, const std::string& src, const char* name) {
  GLuint s = glCreateShader(stage);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error("{} shader failed to compile: {}", name, log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Compiles both stages before checking either, so one run reports the errors of both. Returns 0 on
// any failure, with everything it created released.
GLuint Link(const char* vs, const char* fs, const char* name) {
  GLuint v = Compile(GL_VERTEX_SHADER, Shaders::Compose(kDialect, Shaders::Stage::Vertex, vs), name);
  GLuint f = Compile(GL_FRAGMENT_SHADER, Shaders::Compose(kDialect, Shaders::Stage::Fragment, fs), name);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Once attached, a shader is only flagged for deletion here and lives until its program is
  // deleted, so nobody has to keep the two names.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::Error("{} program failed to link: {}", name, log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Acts on whichever texture is bound to GL_TEXTURE_2D on the active unit, so bind first. hasMips
// must match the uploaded levels: a mipmap filter on a texture with a single level makes it
// incomplete, and it would not sample its image.
void ApplySampling(const TextureDef& def, bool hasMips) {
  GLint minF = GL_LINEAR, magF = GL_LINEAR;
  if (def.filter == TextureFilter::Point) minF = magF = GL_NEAREST;
  if (hasMips)
    minF = def.filter == TextureFilter::Point      ? GL_NEAREST_MIPMAP_NEAREST
           : def.filter == TextureFilter::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                   : GL_LINEAR_MIPMAP_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magF);
  // Anything other than Repeat clamps to the edge, the same on both axes.
  const GLint wrap = def.wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // Floors seen at grazing angles turn to mush without it; cheap where the driver has it.
  if (hasMips && GLEW_EXT_texture_filter_anisotropic)
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
}

using Ms = std::chrono::duration<double, std::milli>;

// Adds the lifetime of its scope to a running total in milliseconds. Working in the destructor
// means early returns are timed too, and several cameras and sprite batches in one frame sum up.
// The sink must outlive the timer.
class CpuTimer {
 public:
  explicit CpuTimer(double& sink) : _sink(sink), _start(std::chrono::steady_clock::now()) {}
  ~CpuTimer() { _sink += Ms(std::chrono::steady_clock::now() - _start).count(); }

 private:
  double& _sink;
  std::chrono::steady_clock::time_point _start;
};
}  // namespace

// All state behind the public class. The pools own the GL objects made on request, the loose GL
// names further down are built once by CreateGlObjects, and the grouping vectors are overwritten
// by each Group call, so one pass must finish drawing before the next one groups.
struct Renderer::Impl {
  bool initialised = false;
  bool headless = true;
  bool instancing = true;
  HandlePool<MeshRecord, MeshHandle> meshes;
  HandlePool<TextureRecord, TextureHandle> textures;
  HandlePool<RenderTextureRecord, RenderTextureHandle> targets;
  Lighting lighting;
  DrawQueue queue;
  DrawList list, shadowList;
  // `current` collects counts while a frame is built and EndFrame copies it to `last`, so Stats
  // returns a finished frame even halfway through the next one.
  FrameStats current, last;
  ResourceStats resources;
  // Grouping scratch, reused every pass.
  std::vector<DrawGroup> groups;
  std::vector<std::uint32_t> instanceItems;  // queue indices in group order
  // groupOf runs parallel to instanceItems while Group is tallying: entry n is the group index of
  // item n. groupScratch receives the sorted copy and is then swapped in, so both allocations are
  // reused.
  std::vector<std::uint32_t> groupOf, groupScratch;
  std::vector<InstanceData> instances;
  GLuint instanceVbo = 0;
  // Allocated capacity of the instance buffer, not the bytes in use.
  std::size_t instanceVboBytes = 0;
  int frameWidth = 0, frameHeight = 0;
  bool inFrame = false;

  // GL objects
  GLuint litProgram = 0, shadowProgram = 0, spriteProgram = 0;
  // 1x1 opaque white texture that TextureFor hands out when a handle is empty or its texture has
  // been destroyed.
  GLuint white = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  // Side of the shadow map in texels. Headless runs set it as well, because the texel snapping in
  // RenderShadowPass depends on it.
  int shadowSize = 0;
  GLuint spriteVao = 0, spriteVbo = 0, spriteIbo = 0;
  // Capacities of the sprite buffers: the vertex buffer is counted in bytes, the index buffer in
  // quads. Both are reset with the GL names, or a later Init would believe the new, empty buffers
  // already had storage.
  std::size_t spriteVboBytes = 0, spriteIboQuads = 0;

  // Uniform locations. CreateGlObjects fills these structs by position, so a member added or moved
  // here needs the same change in that initialiser list.
  struct {
    GLint viewProj, shadowMatrix, topDown, texture, shadowMap, lit, lightDir, lightColor, ambient, cameraPos, fogColor,
        fogParams, shadowParams;
  } lit{};
  struct {
    GLint viewProj;
  } shadow{};
  struct {
    GLint projection, topDown, texture;
  } sprite{};

  bool CreateGlObjects();
  void DestroyGlObjects(bool glAlive = true);  // false only forgets the names
  bool EnsureShadowMap(int size);
  GLuint Fbo(RenderTextureHandle target, int& w, int& h);
  // Puts `order` into groups of one call each; opaque draws regroup freely (depth sorts them
  // out), transparent ones only merge with their neighbours so blending keeps its order.
  void Group(const std::vector<std::uint32_t>& order, bool transparent, bool shadowPass);
  void UploadInstances(bool transparent);
  void BindInstances(const MeshRecord& m, std::uint32_t first);
  void DrawMeshes(const std::vector<std::uint32_t>& order, bool transparent);
  glm::mat4 RenderShadowPass(const CameraParams& camera, const glm::vec3& camPos, const glm::vec3& camForward);
  GLuint TextureFor(TextureHandle h, bool& topDown);
  void CheckGl(const char* where);
};

Renderer::Renderer() : _impl(std::make_unique<Impl>()) {}
Renderer::~Renderer() { Shutdown(); }
bool Renderer::IsHeadless() const { return _impl->headless; }

// Starts with Shutdown, so calling it again replaces the earlier setup. A non-headless start needs
// a current GL context on this thread. On failure the renderer stays uninitialised.
bool Renderer::Init(const RendererDef& def) {
  Shutdown();
  Impl& d = *_impl;
  d.headless = def.headless;
  d.instancing = def.instancing;
  d.resources = {};
  if (!d.headless && !SDL_GL_GetCurrentContext()) {
    Log::Error("no current OpenGL context; open a Window first or start headless");
    return false;
  }
  if (!d.headless && !d.CreateGlObjects()) {
    // Shutdown returns early while initialised is false, so whatever a half-finished setup created
    // has to be released here.
    d.DestroyGlObjects();
    return false;
  }
  d.initialised = true;
  return true;
}

// Does nothing on a renderer that is not initialised, so an explicit call followed by the
// destructor is fine. Pool records are dropped even when the context is gone; only the GL deletes
// are skipped.
void Renderer::Shutdown() {
  Impl& d = *_impl;
  if (!d.initialised) return;
  // Closing the window first takes the context and every GL object with it; calling GL then crashes.
  const bool glAlive = !d.headless && SDL_GL_GetCurrentContext();
  if (!d.headless && !glAlive) Log::Warning("shut down after the window closed; GL objects went with the context");
  if (glAlive) {
    d.meshes.ForEach([](MeshRecord& m) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ibo);
    });
    d.textures.ForEach([](TextureRecord& t) { glDeleteTextures(1, &t.id); });
    // The colour images are in the texture pool and went with the loop above, which leaves the
    // framebuffer and depth buffer to delete here. Deleting a name of 0 is ignored by GL, so
    // targets without depth need no check.
    d.targets.ForEach([](RenderTextureRecord& r) {
      glDeleteFramebuffers(1, &r.fbo);
      glDeleteRenderbuffers(1, &r.depth);
    });
  }
  d.DestroyGlObjects(glAlive);
  d.meshes.Clear();
  d.textures.Clear();
  d.targets.Clear();
  d.queue.Clear();
  d.initialised = false;
}

// Builds everything that does not depend on user content. Returns false at the first failure and
// leaves cleanup to the caller, which works because DestroyGlObjects skips names that are still 0.
bool Renderer::Impl::CreateGlObjects() {
  const auto compileStart = std::chrono::steady_clock::now();
  litProgram = Link(Shaders::kLitVertex, Shaders::kLitFragment, "lit");
  shadowProgram = Link(Shaders::kShadowVertex, Shaders::kShadowFragment, "shadow");
  spriteProgram = Link(Shaders::kSpriteVertex, Shaders::kSpriteFragment, "sprite");
  if (!litProgram || !shadowProgram || !spriteProgram) return false;
  auto L = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
  lit = {L(litProgram, "uViewProj"),    L(litProgram, "uShadowMatrix"), L(litProgram, "uTopDown"),
         L(litProgram, "uTexture"),     L(litProgram, "uShadowMap"),    L(litProgram, "uLit"),
         L(litProgram, "uLightDir"),    L(litProgram, "uLightColor"),   L(litProgram, "uAmbient"),
         L(litProgram, "uCameraPos"),   L(litProgram, "uFogColor"),     L(litProgram, "uFogParams"),
         L(litProgram, "uShadowParams")};
  shadow = {L(shadowProgram, "uViewProj")};
  sprite = {L(spriteProgram, "uProjection"), L(spriteProgram, "uTopDown"), L(spriteProgram, "uTexture")};
  glUseProgram(litProgram);
  // Sampler units are stored in the program, so setting them once is enough: colour on unit 0,
  // shadow map on unit 1. RenderCamera binds to these same units.
  glUniform1i(lit.texture, 0);
  glUniform1i(lit.shadowMap, 1);
  glUseProgram(spriteProgram);
  glUniform1i(sprite.texture, 0);
  glUseProgram(0);
  // Drivers may defer the real work to first use; a query forces it, so the figure is honest.
  GLint linked = 0;
  for (GLuint p : {litProgram, shadowProgram, spriteProgram}) glGetProgramiv(p, GL_LINK_STATUS, &linked);
  resources.shaderCompileMs = Ms(std::chrono::steady_clock::now() - compileStart).count();
  glGenBuffers(1, &instanceVbo);

  const std::uint8_t px[4] = {255, 255, 255, 255};
  glGenTextures(1, &white);
  glBindTexture(GL_TEXTURE_2D, white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  ApplySampling({TextureFilter::Point, TextureWrap::Repeat, false}, false);

  glGenVertexArrays(1, &spriteVao);
  glGenBuffers(1, &spriteVbo);
  glGenBuffers(1, &spriteIbo);
  glBindVertexArray(spriteVao);
  glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
  // The element buffer binding is recorded in the bound vertex array, so binding spriteVao later
  // brings this index buffer along. DrawSprites relies on that when it grows the buffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                        reinterpret_cast<void*>(offsetof(SpriteVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                        reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
  glEnableVertexAttribArray(2);
  // GL_TRUE normalises the four colour bytes, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpriteVertex),
                        reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
  glBindVertexArray(0);

  // A 1x1 map keeps the shadow sampler valid while shadows are off.
  if (!EnsureShadowMap(1)) return false;
  CheckGl("init");
  return true;
}

// Each name is cleared whether or not GL could be called, so a second call or a later Init never
// touches a name from an old context.
void Renderer::Impl::DestroyGlObjects(bool glAlive) {
  if (glAlive) {
    for (GLuint p : {litProgram, shadowProgram, spriteProgram})
      if (p) glDeleteProgram(p);
    if (white) glDeleteTextures(1, &white);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (spriteVao) glDeleteVertexArrays(1, &spriteVao);
    if (spriteVbo) glDeleteBuffers(1, &spriteVbo);
    if (spriteIbo) glDeleteBuffers(1, &spriteIbo);
    if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
  }
  instanceVbo = 0;
  instanceVboBytes = 0;
  litProgram = shadowProgram = spriteProgram = 0;
  white = shadowTex = shadowFbo = spriteVao = spriteVbo = spriteIbo = 0;
  shadowSize = 0;
  spriteVboBytes = spriteIboQuads = 0;
}

// Returns at once when the map already has this size; otherwise it gives the same texture new
// storage. Leaves the default framebuffer bound and the shadow texture on the active unit, so
// callers have to bind their own target and texture afterwards.
bool Renderer::Impl::EnsureShadowMap(int size) {
  if (size == shadowSize && shadowTex) return true;
  if (!shadowTex) glGenTextures(1, &shadowTex);
  if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
  glBindTexture(GL_TEXTURE_2D, shadowTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  // With compare mode on, linear filtering blends the results of neighbouring depth comparisons,
  // which softens shadow edges by about a texel.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Makes the sampler return the outcome of comparing a reference depth with the stored one
  // instead of the depth itself. LEQUAL counts a point as lit when it is no farther from the light
  // than the stored surface.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
  // The framebuffer has no colour attachment, so drawing and reading colour are switched off;
  // desktop GL 3.3 may otherwise report it incomplete.
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    Log::Error("shadow map of {} texels is not renderable", size);
    return false;
  }
  // Recorded only on success, so a failed size is tried again on the next call instead of being
  // taken as present.
  shadowSize = size;
  return true;
}

// GL can hold several error flags and glGetError returns one at a time, so this drains them all.
// Otherwise an old error would be blamed on the next place that checks.
void Renderer::Impl::CheckGl(const char* where) {
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
    Log::Warning("GL error 0x{:04x} after {}", static_cast<unsigned>(e), where);
}

// ---- meshes ----

MeshHandle Renderer::CreateMesh(const MeshData& data) {
  // Validation comes before any allocation: inconsistent arrays or an empty index list give an
  // empty handle, and no GL object is created. Headless mode rejects the same meshes.
  Impl& d = *_impl;
  if (const char* problem = data.Validate(); *problem || data.indices.empty()) {
    Log::Error("mesh rejected: {}", *problem ? problem : "no triangles");
    return {};
  }
  MeshRecord r;
  r.indexCount = static_cast<std::uint32_t>(data.indices.size());
  r.bounds = data.ComputeBounds();
  // For a box of 24 vertices and 36 indices this is 24 * 48 + 36 * 4 = 1296 bytes.
  r.bytes = static_cast<std::int64_t>(data.positions.size() * sizeof(MeshVertex) + data.indices.size() * 4);
  const auto start = std::chrono::steady_clock::now();
  if (!d.headless) {
    // Merges the separate arrays into one interleaved buffer. Meshes without colours get white, so
    // the shader can read location 3 for every mesh.
    std::vector<MeshVertex> v(data.positions.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = {data.positions[i], data.normals[i], data.uvs[i], data.colors.empty() ? glm::vec4(1.0f) : data.colors[i]};
    glGenVertexArrays(1, &r.vao);
    glGenBuffers(1, &r.vbo);
    glGenBuffers(1, &r.ibo);
    glBindVertexArray(r.vao);
    glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(MeshVertex)), v.data(), GL_STATIC_DRAW);
    // Has to happen while r.vao is bound, because the vertex array stores the index buffer binding
    // and the draw calls bind nothing but the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    // Instance attributes advance once per copy; their pointers are set at each draw.
    for (GLuint loc = 4; loc <= 12; ++loc) {
      // The divisor is vertex array state, so it is set once per mesh. Without it, instance data
      // would advance per vertex instead of per copy.
      glEnableVertexAttribArray(loc);
      glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
  }
  ++d.resources.meshUploads;
  d.resources.meshUploadMs += Ms(std::chrono::steady_clock::now() - start).count();
  return d.meshes.Add(r);
}

// Remove copies the record out before the slot goes, which keeps the GL names available for
// deletion. A stale handle is ignored. Items already queued with this mesh are skipped later by
// Group.
void Renderer::DestroyMesh(MeshHandle mesh) {
  MeshRecord r;
  if (!_impl->meshes.Remove(mesh, &r) || _impl->headless) return;
  glDeleteVertexArrays(1, &r.vao);
  glDeleteBuffers(1, &r.vbo);
  glDeleteBuffers(1, &r.ibo);
}

bool Renderer::IsAlive(MeshHandle mesh) const { return _impl->meshes.Contains(mesh); }

Bounds Renderer::MeshBounds(MeshHandle mesh) const {
  const MeshRecord* r = _impl->meshes.Get(mesh);
  return r ? r->bounds : Bounds{};
}

// ---- textures ----

TextureHandle Renderer::CreateTexture(const TextureData& data, const TextureDef& def) {
  Impl& d = *_impl;
  if (data.IsEmpty() ||
      data.pixels.size() < static_cast<std::size_t>(data.width * data.height * data.BytesPerPixel())) {
    Log::Error("texture rejected: {}x{} with {} bytes", data.width, data.height, data.pixels.size());
    return {};
  }
  TextureRecord r;
  r.width = data.width;
  r.height = data.height;
  r.format = data.format;
  r.def = def;
  // Trilinear filtering blends between mip levels, so it turns mipmaps on even when the caller did
  // not ask for them. The change goes into the stored def, so the byte count and UpdateTexture see
  // it too.
  if (def.filter == TextureFilter::Trilinear) r.def.mipmaps = true;
  r.bytes = TexelBytes(r.width, r.height, data.format == PixelFormat::R8 ? 1 : 4, r.def.mipmaps);
  const auto start = std::chrono::steady_clock::now();
  if (!d.headless) {
    glGenTextures(1, &r.id);
    glBindTexture(GL_TEXTURE_2D, r.id);
    // Rows are tightly packed. Under GL's default alignment of 4, a one-byte texture 3 texels wide
    // would be read as 4 bytes per row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool r8 = data.format == PixelFormat::R8;
    const GLenum internal = r8 ? GL_R8 : GL_RGBA8, layout = r8 ? GL_RED : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, r.width, r.height, 0, layout, GL_UNSIGNED_BYTE, data.pixels.data());
    if (r.def.mipmaps) {
      // The chain is built on the CPU, one upload per level, and must go down to 1x1: with a
      // mipmap filter and the default level range, GL treats a texture with missing levels as
      // incomplete.
      TextureData level = data.HalfSize();
      for (GLint i = 1;; ++i) {
        glTexImage2D(GL_TEXTURE_2D, i, internal, level.width, level.height, 0, layout, GL_UNSIGNED_BYTE,
                     level.pixels.data());
        if (level.width == 1 && level.height == 1) break;
        level = level.HalfSize();
      }
    }
    if (r8) {
      // Coverage atlases sample as white with alpha, so every shader treats them like RGBA.
      const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
    }
    ApplySampling(r.def, r.def.mipmaps);
  }
  ++d.resources.textureUploads;
  d.resources.textureUploadMs += Ms(std::chrono::steady_clock::now() - start).count();
  return d.textures.Add(r);
}

// Replaces a rectangle in place, with x and y counted from the first stored row. `pixels` must
// hold width * height tightly packed texels in the texture's own format, 1 byte each for R8 and 4
// otherwise. Returns false for stale handles, render texture images and rectangles that leave the
// texture.
bool Renderer::UpdateTexture(TextureHandle texture, int x, int y, int width, int height, const std::uint8_t* pixels) {
  TextureRecord* r = _impl->textures.Get(texture);
  if (!r || r->owner) return false;
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > r->width || y + height > r->height || !pixels) {
    Log::Error("texture update {}x{} at ({}, {}) outside {}x{}", width, height, x, y, r->width, r->height);
    return false;
  }
  ++_impl->resources.textureUpdates;
  if (_impl->headless) return true;
  glBindTexture(GL_TEXTURE_2D, r->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const bool r8 = r->format == PixelFormat::R8;
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, r8 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The smaller levels still show the old content after a partial update, so the driver rebuilds
  // the whole chain from level 0.
  if (r->def.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  return true;
}

void Renderer::DestroyTexture(TextureHandle texture) {
  const TextureRecord* r = _impl->textures.Get(texture);
  if (!r || r->owner) return;
  // Copied first, because r points into the pool and must not be read once Remove has run.
  const GLuint id = r->id;
  _impl->textures.Remove(texture);
  if (!_impl->headless) glDeleteTextures(1, &id);
}

bool Renderer::IsAlive(TextureHandle texture) const { return _impl->textures.Contains(texture); }

glm::ivec2 Renderer::TextureSize(TextureHandle texture) const {
  const TextureRecord* r = _impl->textures.Get(texture);
  return r ? glm::ivec2(r->width, r->height) : glm::ivec2(0);
}

// Resolves a handle at draw time. topDown tells the shader which way the rows are stored: it is
// false for render texture images, whose bottom row comes first, and true for uploaded textures
// and the white fallback.
GLuint Renderer::Impl::TextureFor(TextureHandle h, bool& topDown) {
  const TextureRecord* r = textures.Get(h);
  topDown = !r || !r->bottomUp;
  return r ? r->id : white;
}

// ---- render textures ----

RenderTextureHandle Renderer::CreateRenderTexture(const RenderTextureDef& def) {
  Impl& d = *_impl;
  if (def.width <= 0 || def.height <= 0 || def.width > 8192 || def.height > 8192) {
    Log::Error("render texture of {}x{} rejected", def.width, def.height);
    return {};
  }
  RenderTextureRecord rt;
  rt.width = def.width;
  rt.height = def.height;
  TextureRecord tex;
  tex.width = def.width;
  tex.height = def.height;
  // Render textures have a single level, so any filter other than Point becomes Bilinear, and the
  // mipmap flag is off.
  tex.def = {def.filter == TextureFilter::Point ? TextureFilter::Point : TextureFilter::Bilinear, TextureWrap::Clamp,
             false};
  tex.bottomUp = true;
  // 4 bytes per texel for RGBA8 colour, plus 4 for the packed 24-bit depth and 8-bit stencil when
  // depth is requested.
  tex.bytes = TexelBytes(def.width, def.height, def.depth ? 8 : 4, false);
  if (!d.headless) {
    glGenTextures(1, &tex.id);
    glBindTexture(GL_TEXTURE_2D, tex.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, def.width, def.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ApplySampling(tex.def, false);
    glGenFramebuffers(1, &rt.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, rt.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.id, 0);
    if (def.depth) {
      glGenRenderbuffers(1, &rt.depth);
      glBindRenderbuffer(GL_RENDERBUFFER, rt.depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, def.width, def.height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rt.depth);
    }
    // Checked before anything enters the pools, so a failure only has GL objects to undo and no
    // handle ever refers to an incomplete target.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error("render texture {}x{} incomplete (0x{:04x})", def.width, def.height, static_cast<unsigned>(status));
      glDeleteTextures(1, &tex.id);
      glDeleteFramebuffers(1, &rt.fbo);
      if (rt.depth) glDeleteRenderbuffers(1, &rt.depth);
      return {};
    }
  }
  rt.color = d.textures.Add(tex);
  const RenderTextureHandle h = d.targets.Add(rt);
  // The two records refer to each other, so the owner can be filled in only after the target has
  // its handle. Until then the texture would pass for an ordinary one.
  d.textures.Get(rt.color)->owner = h;
  return h;
}

// Removes both halves together, so handles from ColorTexture go stale as well, and materials still
// using one are drawn with the white texture.
void Renderer::DestroyRenderTexture(RenderTextureHandle target) {
  Impl& d = *_impl;
  RenderTextureRecord rt;
  if (!d.targets.Remove(target, &rt)) return;
  TextureRecord tex;
  d.textures.Remove(rt.color, &tex);
  if (d.headless) return;
  glDeleteTextures(1, &tex.id);
  glDeleteFramebuffers(1, &rt.fbo);
  if (rt.depth) glDeleteRenderbuffers(1, &rt.depth);
}

bool Renderer::IsAlive(RenderTextureHandle target) const { return _impl->targets.Contains(target); }

TextureHandle Renderer::ColorTexture(RenderTextureHandle target) const {
  const RenderTextureRecord* r = _impl->targets.Get(target);
  return r ? r->color : TextureHandle{};
}

// An empty or stale handle yields framebuffer 0 with the frame's size. Callers that must not draw
// a dead target into the window therefore check Contains first.
GLuint Renderer::Impl::Fbo(RenderTextureHandle target, int& w, int& h) {
  if (const RenderTextureRecord* r = targets.Get(target)) {
    w = r->width;
    h = r->height;
    return r->fbo;
  }
  w = frameWidth;
  h = frameHeight;
  return 0;
}

// ---- frame ----

void Renderer::SetLighting(const Lighting& lighting) { _impl->lighting = lighting; }
const Lighting& Renderer::GetLighting() const { return _impl->lighting; }
const FrameStats& Renderer::Stats() const { return _impl->last; }
const FrameStats& Renderer::CurrentStats() const { return _impl->current; }

// The upload counters and times are kept as they happen, while counts and bytes are summed from
// the pools on each call. The cost grows with the number of resources. The white texture and the
// shadow map are not in the pools and do not appear in the totals.
ResourceStats Renderer::Resources() const {
  ResourceStats r = _impl->resources;
  _impl->textures.ForEach([&](const TextureRecord& t) {
    ++r.textures;
    r.textureBytes += t.bytes;
  });
  _impl->meshes.ForEach([&](const MeshRecord& m) {
    ++r.meshes;
    r.meshBytes += m.bytes;
  });
  return r;
}

void Renderer::BeginFrame(int width, int height) {
  Impl& d = *_impl;
  if (d.inFrame) Log::Warning("BeginFrame without EndFrame; the previous frame is dropped");
  d.inFrame = true;
  d.current = {};
  // A minimised window can report 0 x 0; at least one pixel keeps the viewport and aspect
  // calculations meaningful.
  d.frameWidth = std::max(width, 1);
  d.frameHeight = std::max(height, 1);
  d.queue.Clear();
}

void Renderer::BeginCell(const Bounds& worldBounds) { _impl->queue.BeginCell(worldBounds); }
void Renderer::EndCell() { _impl->queue.EndCell(); }

// Stores the item together with the mesh's local bounds for later culling. Nothing is drawn yet:
// every RenderCamera call until the next BeginFrame can pick the item up. Items with a dead mesh
// are dropped and not counted.
void Renderer::Submit(const DrawItem& item) {
  Impl& d = *_impl;
  const MeshRecord* m = d.meshes.Get(item.mesh);
  if (!m) return;
  d.queue.Add(item, m->bounds);
  ++d.current.submitted;
}

// Fills groups and instanceItems from the chosen queue indices with a counting sort. For meshes A
// B A, opaque, the tally gives A 2 and B 1, ranges start at 0 and 2, and the items end up as A A
// B. As a transparent list the same input stays three groups, since merging the two A's would draw
// one of them across B.
void Renderer::Impl::Group(const std::vector<std::uint32_t>& order, bool transparent, bool shadowPass) {
  groups.clear();
  instanceItems.clear();
  // Opaque: bucket by key in order of first appearance, so the nearest groups still go first.
  groupOf.clear();
  for (std::uint32_t i : order) {
    const DrawItem& item = queue.Items()[i].item;
    if (shadowPass && (!item.material.castShadows || item.material.transparent)) continue;
    // A mesh may have been destroyed after Submit. Skipping it here is what lets the drawing loops
    // dereference meshes.Get without a check.
    if (!meshes.Contains(item.mesh)) continue;
    // For shadows the mesh alone decides the group, because colour, texture and lighting do not
    // matter in a depth map; objects that differ only in material share a call.
    GroupKey key{item.mesh};
    if (!shadowPass) {
      // Dead textures collapse to the empty handle, so they share groups with untextured items,
      // which are drawn with the same white texture.
      key.texture = textures.Contains(item.material.texture) ? item.material.texture : TextureHandle{};
      key.lit = item.material.lit;
      key.doubleSided = item.material.doubleSided;
      key.fog = item.material.fog;
    }
    // One past the last group means "open a new one". With instancing off nothing below changes
    // it, so each item gets a call of its own.
    std::uint32_t g = static_cast<std::uint32_t>(groups.size());
    if (instancing && transparent) {
      if (!groups.empty() && groups.back().key == key) g = g - 1;
    } else if (instancing) {
      for (std::uint32_t k = 0; k < groups.size(); ++k)
        if (groups[k].key == key) {
          g = k;
          break;
        }
    }
    if (g == groups.size()) groups.push_back({key, 0, 0});
    ++groups[g].count;
    groupOf.push_back(g);
    instanceItems.push_back(i);
  }
  // Lay the instances out group after group.
  std::uint32_t first = 0;
  for (DrawGroup& g : groups) {
    g.first = first;
    first += g.count;
    // Reset so that count can serve as the write cursor below; after the loop it is back at the
    // group's full size.
    g.count = 0;
  }
  std::vector<std::uint32_t>& sorted = groupScratch;
  sorted.resize(instanceItems.size());
  for (std::size_t n = 0; n < instanceItems.size(); ++n) {
    DrawGroup& g = groups[groupOf[n]];
    // Walking the items in their original order keeps the sort stable, so within a group the order
    // from the queue survives.
    sorted[g.first + g.count++] = instanceItems[n];
  }
  instanceItems.swap(sorted);
}

// Builds one entry per item in instanceItems order, so DrawGroup::first indexes this buffer
// directly. Must run after Group and before any BindInstances of the same pass, since each upload
// replaces the previous contents.
void Renderer::Impl::UploadInstances(bool transparent) {
  instances.resize(instanceItems.size());
  for (std::size_t n = 0; n < instanceItems.size(); ++n) {
    const DrawItem& item = queue.Items()[instanceItems[n]].item;
    InstanceData& d = instances[n];
    d.model = item.model;
    // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
    // scales a normal's x by 0.5. The 3x3 part drops the translation, which must not move a
    // direction.
    d.normalMatrix = glm::transpose(glm::inverse(glm::mat3(item.model)));
    d.color = item.material.color;
    // Opaque materials write alpha 1 whatever their colour says, so a stray alpha does not end up
    // in a render texture.
    if (!transparent) d.color.a = 1.0f;
    d.uvTransform = {item.material.tiling, item.material.offset};
  }
  const std::size_t bytes = instances.size() * sizeof(InstanceData);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  // Orphaning keeps the driver from waiting on the previous pass's copy.
  if (bytes > instanceVboBytes) instanceVboBytes = std::max(bytes, instanceVboBytes * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceVboBytes), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

// Points the mesh's instance attributes at the group's first entry. GL 3.3 and GLES 3.0 draw calls
// have no base instance, so the start is moved through the byte offsets instead. The pointers stay
// in the mesh's vertex array and are rewritten before each draw.
void Renderer::Impl::BindInstances(const MeshRecord& m, std::uint32_t first) {
  glBindVertexArray(m.vao);
  // glVertexAttribPointer captures the buffer bound at that moment, so this must come before the
  // pointer calls.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  const GLsizei stride = sizeof(InstanceData);
  const std::uintptr_t base = std::uintptr_t(first) * sizeof(InstanceData);
  auto at = [&](std::size_t offset) { return reinterpret_cast<void*>(base + offset); };
  for (int c = 0; c < 4; ++c)
    glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(InstanceData, model) + c * sizeof(glm::vec4)));
  for (int c = 0; c < 3; ++c)
    glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(InstanceData, normalMatrix) + c * sizeof(glm::vec3)));
  glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, color)));
  glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, uvTransform)));
}

// Draws the casters near the camera into the shadow map and returns the world-to-light-clip matrix
// for the lit shader. It replaces groups, instances, the bound program and the framebuffer, so the
// camera's own setup has to follow it.
glm::mat4 Renderer::Impl::RenderShadowPass(const CameraParams& camera, const glm::vec3& camPos,
                                           const glm::vec3& camForward) {
  const ShadowSettings& s = lighting.shadows;
  const glm::vec3 dir = glm::normalize(lighting.direction);
  // Half the width of the square light box. With a distance of 40 the box is 48 wide and centred
  // 20 ahead of the camera, so it reaches a little past both ends of the range.
  const float r = std::max(s.distance, 1.0f) * 0.6f;
  const glm::vec3 centre = camPos + camForward * (s.distance * 0.5f);
  // lookAt breaks down when the view direction is parallel to up, so a nearly vertical light uses
  // Z instead.
  const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 rot = glm::lookAt(glm::vec3(0.0f), dir, up);
  // Snap the centre to whole texels so shadow edges do not crawl as the camera moves.
  glm::vec3 c = glm::vec3(rot * glm::vec4(centre, 1.0f));
  // World size of one shadow texel: a box 48 wide over 2048 texels gives about 0.023. The snapping
  // below moves the box in steps of this size, so a fixed object keeps landing on the same texel
  // grid.
  const float texel = 2.0f * r / static_cast<float>(std::max(shadowSize, 1));
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  // Places the light 3r behind the centre, which puts the centre in the middle of the 6r depth
  // range, so casters outside the view but towards the light are kept.
  const glm::mat4 view = glm::translate(glm::mat4(1.0f), -glm::vec3(c.x, c.y, c.z + 3.0f * r)) * rot;
  const glm::mat4 viewProj = glm::ortho(-r, r, -r, r, 0.1f, 6.0f * r) * view;

  // Only what lies in the light's box around the shadowed range can cast into it.
  const Frustum frustum = Frustum::FromMatrix(viewProj);
  queue.Select(camera.cullingMask, view, &frustum, shadowList, false);
  Group(shadowList.opaque, false, true);
  // Counted before the headless return, so runs without a GPU report the same figures.
  for (const DrawGroup& g : groups) {
    const MeshRecord* m = meshes.Get(g.key.mesh);
    ++current.drawCalls;
    ++current.shadowDrawCalls;
    current.shadowCasters += static_cast<int>(g.count);
    current.triangles += static_cast<int>(m->indexCount / 3 * g.count);
  }
  if (headless) return viewProj;
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, shadowSize, shadowSize);
  // glClear obeys the scissor box and RenderCamera leaves it enabled, so a second camera would
  // otherwise clear only part of the map.
  glDisable(GL_SCISSOR_TEST);
  // The interface pass of the last frame left depth testing off; without it nothing is written.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glUseProgram(shadowProgram);
  glUniformMatrix4fv(shadow.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  // Back faces into the map: lit surfaces then never compare against themselves.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  // With no casters the cleared map still stands, at the farthest depth everywhere, so nothing is
  // shadowed.
  if (!groups.empty()) UploadInstances(false);
  for (const DrawGroup& g : groups) {
    const MeshRecord* m = meshes.Get(g.key.mesh);
    BindInstances(*m, g.first);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(m->indexCount), GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(g.count));
  }
  // DrawMeshes toggles culling but does not choose the face, so it depends on back faces being
  // restored here.
  glCullFace(GL_BACK);
  return viewProj;
}

// Counts, uploads and draws one list. Expects the lit program, target, blending and depth state to
// be set by RenderCamera already.
void Renderer::Impl::DrawMeshes(const std::vector<std::uint32_t>& order, bool transparent) {
  Group(order, transparent, false);
  for (const DrawGroup& g : groups) {
    const MeshRecord* m = meshes.Get(g.key.mesh);
    current.drawnItems += static_cast<int>(g.count);
    ++current.drawCalls;
    ++current.meshDrawCalls;
    current.triangles += static_cast<int>(m->indexCount / 3 * g.count);
  }
  if (headless || groups.empty()) return;
  UploadInstances(transparent);
  bool culling = true;
  glEnable(GL_CULL_FACE);
  // An impossible name and a negative flag force the first group to set its state; nothing is
  // assumed about what earlier passes left bound. After that, a texture or flag is sent only when
  // it changes.
  GLuint boundTex = ~0u;
  float boundTopDown = -1.0f;
  for (const DrawGroup& g : groups) {
    const MeshRecord* m = meshes.Get(g.key.mesh);
    // Equality means the state is the wrong way round: culling should be the opposite of
    // doubleSided. It is therefore switched only when neighbouring groups differ.
    if (g.key.doubleSided == culling) {
      culling = !g.key.doubleSided;
      culling ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }
    bool topDown = true;
    const GLuint tex = TextureFor(g.key.texture, topDown);
    if (tex != boundTex) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, tex);
      boundTex = tex;
    }
    if ((topDown ? 1.0f : 0.0f) != boundTopDown) {
      boundTopDown = topDown ? 1.0f : 0.0f;
      glUniform1f(lit.topDown, boundTopDown);
    }
    glUniform1f(lit.lit, g.key.lit ? 1.0f : 0.0f);
    // Fog needs both the scene setting and the material's flag; the third component carries the
    // combined switch to the shader.
    const glm::vec3 fog(lighting.fogStart, lighting.fogEnd, (lighting.fog && g.key.fog) ? 1.0f : 0.0f);
    glUniform3fv(lit.fogParams, 1, glm::value_ptr(fog));
    BindInstances(*m, g.first);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(m->indexCount), GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(g.count));
  }
  if (!culling) glEnable(GL_CULL_FACE);
}

// Renders the queued items from one camera into its target or the window. It may run several times
// a frame, and the queue is left in place for the next camera.
void Renderer::RenderCamera(const CameraParams& camera, const glm::mat4& view) {
  Impl& d = *_impl;
  CpuTimer timer(d.current.cpuMs);
  ++d.current.cameras;
  int tw = 0, th = 0;
  if (camera.target && !d.targets.Contains(camera.target)) return;  // its preview was closed
  const GLuint fbo = d.Fbo(camera.target, tw, th);
  // The viewport is given as fractions of the target and goes to glViewport unchanged, so y counts
  // from the bottom. On a target 1280 wide, x 0.5 and width 0.5 become 640 and 640. Width and
  // height stay at least 1, so the aspect ratio never divides by zero.
  const int vx = static_cast<int>(std::lround(camera.viewport.x * tw));
  const int vy = static_cast<int>(std::lround(camera.viewport.y * th));
  const int vw = std::max(static_cast<int>(std::lround(camera.viewport.width * tw)), 1);
  const int vh = std::max(static_cast<int>(std::lround(camera.viewport.height * th)), 1);
  const glm::mat4 proj = ProjectionMatrix(camera, static_cast<float>(vw) / static_cast<float>(vh));
  const glm::mat4 viewProj = proj * view;
  const Frustum frustum = Frustum::FromMatrix(viewProj);
  d.queue.Select(camera.cullingMask, view, &frustum, d.list);
  d.current.cellsCulled += d.list.cellsCulled;

  // The inverse view is the camera's world transform: column 3 is its position and column 2 its
  // backward axis, hence the minus sign for forward.
  const glm::mat4 inv = glm::inverse(view);
  const glm::vec3 camPos(inv[3]);
  const glm::vec3 camForward = -glm::normalize(glm::vec3(inv[2]));
  const Lighting& L = d.lighting;
  const bool shadows = L.shadows.enabled && camera.renderShadows;
  glm::mat4 shadowMatrix(1.0f);
  const int shadowSize = std::clamp(L.shadows.resolution, 256, 8192);
  if (d.headless) {
    // EnsureShadowMap is not called without GL, so the size is set directly; snapping, and with it
    // caster selection, then uses the same texel size as a real run.
    d.shadowSize = shadowSize;
    if (shadows) d.RenderShadowPass(camera, camPos, camForward);
    d.DrawMeshes(d.list.opaque, false);
    d.DrawMeshes(d.list.transparent, true);
    return;
  }
  // Comes before the target is bound and cleared, because both the map setup and the shadow pass
  // bind framebuffers and change the viewport.
  if (shadows && d.EnsureShadowMap(shadowSize)) shadowMatrix = d.RenderShadowPass(camera, camPos, camForward);

  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(vx, vy, vw, vh);
  glEnable(GL_SCISSOR_TEST);
  glScissor(vx, vy, vw, vh);  // clears stay inside this camera's viewport
  // Flags other than Color and DepthOnly leave the mask at 0, so the camera draws over what is
  // there, including the existing depth.
  GLbitfield clear = 0;
  if (camera.clearFlags == ClearFlags::Color) {
    glClearColor(camera.clearColor.r, camera.clearColor.g, camera.clearColor.b, camera.clearColor.a);
    clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  } else if (camera.clearFlags == ClearFlags::DepthOnly) {
    clear = GL_DEPTH_BUFFER_BIT;
  }
  // The masks also limit glClear: with depth writes off, the depth buffer would keep its old
  // values.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (clear) glClear(clear);

  glUseProgram(d.litProgram);
  glUniformMatrix4fv(d.lit.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(d.lit.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
  const glm::vec3 toLight = -glm::normalize(L.direction);
  glUniform3fv(d.lit.lightDir, 1, glm::value_ptr(toLight));
  const glm::vec3 lightColor = L.color * L.intensity;
  glUniform3fv(d.lit.lightColor, 1, glm::value_ptr(lightColor));
  glUniform3fv(d.lit.ambient, 1, glm::value_ptr(L.ambient));
  glUniform3fv(d.lit.cameraPos, 1, glm::value_ptr(camPos));
  glUniform3fv(d.lit.fogColor, 1, glm::value_ptr(L.fogColor));
  // The third value is the width of one shadow texel in texture coordinates, for example 1/2048.
  // Creating a 1x1 map during setup keeps the divisor above zero even if shadows were never
  // enabled.
  glUniform3f(d.lit.shadowParams, shadows ? 1.0f : 0.0f, L.shadows.depthBias, 1.0f / static_cast<float>(d.shadowSize));
  glActiveTexture(GL_TEXTURE1);
  // Bound even with shadows off, so the shadow sampler has a valid depth texture. Unit 0 is made
  // active again because later code binds colour textures to the current unit.
  glBindTexture(GL_TEXTURE_2D, d.shadowTex);
  glActiveTexture(GL_TEXTURE0);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  d.DrawMeshes(d.list.opaque, false);
  if (!d.list.transparent.empty()) {
    glEnable(GL_BLEND);
    // Colour uses normal alpha blending, while alpha uses ONE so coverage accumulates: 0.5 over 0
    // gives 0.5 and 0.5 over 1 gives 1. Using source alpha for both would store 0.25 in the first
    // case.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces test against opaque depth but do not write their own, so a nearer one
    // cannot hide another drawn after it.
    glDepthMask(GL_FALSE);
    d.DrawMeshes(d.list.transparent, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glBindVertexArray(0);
  d.CheckGl("camera");
}

// Draws a batch run by run, in order and without depth testing, so later quads cover earlier ones.
// An empty target handle means the window. Nothing is cleared, so call it after the cameras whose
// image it should cover.
void Renderer::DrawSprites(const SpriteBatch& batch, RenderTextureHandle target) {
  Impl& d = *_impl;
  CpuTimer timer(d.current.cpuMs);
  if (batch.Runs().empty()) return;
  d.current.spriteQuads += static_cast<int>(batch.QuadCount());
  d.current.drawCalls += static_cast<int>(batch.Runs().size());
  d.current.spriteDrawCalls += static_cast<int>(batch.Runs().size());
  d.current.triangles += static_cast<int>(batch.QuadCount() * 2);
  if (d.headless) return;
  if (target && !d.targets.Contains(target)) return;
  int tw = 0, th = 0;
  const GLuint fbo = d.Fbo(target, tw, th);

  // One index buffer shared by every frame; it only grows.
  const std::size_t quads = batch.QuadCount();
  if (quads > d.spriteIboQuads) {
    // At least doubles, from a floor of 1024: the first batch of 1500 quads allocates room for
    // 2048.
    std::size_t n = std::max<std::size_t>(d.spriteIboQuads * 2, 1024);
    while (n < quads) n *= 2;
    std::vector<std::uint32_t> idx(n * 6);
    for (std::uint32_t q = 0; q < n; ++q) {
      const std::uint32_t b = q * 4;
      // Two triangles per quad over four consecutive vertices; quad 1 becomes 4 5 6 and 4 6 7. The
      // pattern does not depend on the batch, so the buffer needs refilling only when it grows.
      const std::uint32_t tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
      std::copy(tri, tri + 6, idx.begin() + q * 6);
    }
    // Binding the vertex array selects its index buffer, so the upload below lands in spriteIbo.
    glBindVertexArray(d.spriteVao);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    d.spriteIboQuads = n;
  }
  glBindVertexArray(d.spriteVao);
  glBindBuffer(GL_ARRAY_BUFFER, d.spriteVbo);
  const std::size_t bytes = batch.Vertices().size() * sizeof(SpriteVertex);
  if (bytes > d.spriteVboBytes) {
    d.spriteVboBytes = std::max(bytes, d.spriteVboBytes * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.spriteVboBytes), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), batch.Vertices().data());

  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, tw, th);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(d.spriteProgram);
  // Bottom and top are swapped, which puts the origin at the top left with y growing down, in the
  // batch's own pixels.
  const glm::mat4 proj = glm::ortho(0.0f, static_cast<float>(std::max(batch.TargetWidth(), 1)),
                                    static_cast<float>(std::max(batch.TargetHeight(), 1)), 0.0f, -1.0f, 1.0f);
  glUniformMatrix4fv(d.sprite.projection, 1, GL_FALSE, glm::value_ptr(proj));
  glActiveTexture(GL_TEXTURE0);
  // Clip rects are in batch pixels; scale in case the batch was laid out for another size.
  const float sx = static_cast<float>(tw) / std::max(batch.TargetWidth(), 1);
  const float sy = static_cast<float>(th) / std::max(batch.TargetHeight(), 1);
  for (const SpriteRun& run : batch.Runs()) {
    bool topDown = true;
    glBindTexture(GL_TEXTURE_2D, d.TextureFor(run.texture, topDown));
    glUniform1f(d.sprite.topDown, topDown ? 1.0f : 0.0f);
    // Lower edges round down and upper edges round up, so scaling never cuts off a partly covered
    // pixel column or row.
    const int x0 = static_cast<int>(std::floor(run.clip.x * sx));
    const int x1 = static_cast<int>(std::ceil((run.clip.x + run.clip.width) * sx));
    const int y0 = static_cast<int>(std::floor(run.clip.y * sy));
    const int y1 = static_cast<int>(std::ceil((run.clip.y + run.clip.height) * sy));
    // Scissor boxes count from the bottom, clip rects from the top. With scale 2 on a target 1440
    // high, a clip at y 10 and height 20 covers rows 20 to 60, so the box starts at 1440 - 60 =
    // 1380. A negative size would be a GL error, hence the clamp to 0.
    glScissor(x0, th - y1, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    // The last argument is a byte offset into the index buffer: a run starting at quad 10 begins
    // at 10 * 6 * 4 = 240.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quadCount * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(run.firstQuad) * 6 * sizeof(std::uint32_t)));
  }
  // Depth testing and culling stay off; the mesh passes turn them back on themselves.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  d.CheckGl("sprites");
}

// Publishes the counts. Work done after this call still adds to `current` but does not reach
// Stats, and a second call without BeginFrame changes nothing.
void Renderer::EndFrame() {
  Impl& d = *_impl;
  if (!d.inFrame) return;
  d.inFrame = false;
  d.last = d.current;
}

// Returns an RGBA copy with the top row first, or an empty image when headless or when the target
// is stale. It waits for the GPU to finish drawing. For the window it reads the back buffer, so
// call it before the buffers are swapped, after which the contents are undefined.
TextureData Renderer::ReadPixels(RenderTextureHandle target) {
  Impl& d = *_impl;
  TextureData img;
  if (d.headless || (target && !d.targets.Contains(target))) return img;
  int w = 0, h = 0;
  const GLuint fbo = d.Fbo(target, w, h);
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w * h * 4));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glReadBuffer(fbo ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL delivers the bottom row first, while TextureData and image files expect the top one.
  img.FlipRows();
  // Blending can leave any alpha in the window's buffer, which would make a saved picture partly
  // transparent. Every fourth byte from index 3 is set opaque; render textures keep their alpha
  // because it may be wanted.
  if (!fbo)
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  d.CheckGl("read pixels");
  return img;
}

// Returns false when there are no pixels to read or the PNG cannot be written.
bool Renderer::SaveScreenshot(const std::string& path, RenderTextureHandle target) {
  const TextureData img = ReadPixels(target);
  if (img.IsEmpty()) {
    Log::Error("no pixels to save to '{}' (headless or stale target)", path);
    return false;
  }
  return img.SavePng(path);
}

}  // namespace engine::render
