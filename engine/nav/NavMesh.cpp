/*
 * Turns world-space triangles and links into a single Detour tile behind a small header, and
 * answers path queries on the loaded result. Bake runs the Recast stages in a fixed order, each
 * one feeding the next, and returns bytes that FromBytes accepts after checking the header.
 * Queries first snap their points to a polygon, then search or walk from there. Path and ray
 * queries write to the same scratch buffers even though they are const, so two of them must not
 * run at once on one NavMesh.
 */
#include "engine/nav/NavMesh.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "engine/core/Random.h"

namespace engine::nav {

// The path scratch holds 32-bit integers that are reinterpreted as dtPolyRef, so a Detour built
// with 64-bit references has to stop the build here.
static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t));

namespace {

constexpr char kMagic[4] = {'V', 'N', 'A', 'V'};
// Header goes to disk as raw memory, so a change to its layout or to NavBakeSettings needs a new
// number; ReadHeader refuses every value but this one.
constexpr std::uint32_t kVersion = 1;
// Bake sets this bit on walkable polygons and on links, and the query filter includes just this
// bit. A polygon without it is never found or crossed.
constexpr unsigned short kWalkFlag = 1;

// Copied byte for byte to the front of the file. dataSize counts the Detour bytes that follow,
// without the header itself.
struct Header {
  char magic[4];
  std::uint32_t version;
  std::uint64_t hash;
  NavBakeSettings settings;
  std::uint32_t dataSize;
};

// Folds the value in from its low byte up by shifting, so the result does not depend on the byte
// order of the machine.
std::uint64_t Fnv(std::uint64_t h, std::int64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xFF;
    h *= 1099511628211ull;
  }
  return h;
}

// Rounds to the nearest whole millimetre: 1.2344 gives 1234 and 1.2346 gives 1235, so tiny float
// noise rarely reaches the hash.
std::int64_t Milli(float v) { return static_cast<std::int64_t>(std::llround(static_cast<double>(v) * 1000.0)); }

// Detour takes a plain function pointer for its random source; this one draws from the engine's
// generator.
float RandomFloat() { return Random::Value(); }

}  // namespace

void NavGeometry::AddBox(const glm::mat4& toWorld, glm::vec3 center, glm::vec3 size) {
  glm::vec3 h = size * 0.5f;
  // Indices count vertices, not floats: after one box the vector holds 24 floats, so the next box
  // starts at 8.
  int base = static_cast<int>(vertices.size() / 3);
  glm::vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the side on each axis: i = 5 is binary 101, so +x, -y, +z. The face
    // table relies on this numbering.
    glm::vec3 local = center + glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    corners[i] = glm::vec3(toWorld * glm::vec4(local, 1.0f));
    vertices.insert(vertices.end(), {corners[i].x, corners[i].y, corners[i].z});
  }
  glm::vec3 mid = glm::vec3(toWorld * glm::vec4(center, 1.0f));
  // Each face as two triangles; winding is fixed afterwards so the normal faces out whatever
  // the handedness of the transform.
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) {
    glm::vec3 faceMid = (corners[f[0]] + corners[f[1]] + corners[f[2]] + corners[f[3]]) * 0.25f;
    for (int t = 0; t < 2; ++t) {
      // Fans the quad out from its first corner: face {0, 1, 3, 2} becomes 0, 1, 3 and then 0, 3,
      // 2.
      int a = f[0], b = f[1 + t], c = f[2 + t];
      glm::vec3 n = glm::cross(corners[b] - corners[a], corners[c] - corners[a]);
      // A normal that points back toward the box centre means the winding is reversed, and
      // swapping two corners turns it round. Recast needs this, because a floor facing down is not
      // marked walkable.
      if (glm::dot(n, faceMid - mid) < 0.0f) std::swap(b, c);
      triangles.insert(triangles.end(), {base + a, base + b, base + c});
    }
  }
}

// The order of boxes and links counts, so the bake and the later check must collect a scene in the
// same order. The settings are hashed too: changing the agent radius makes a stored mesh stale
// even if no collider moved.
std::uint64_t NavGeometry::Hash(const NavBakeSettings& s) const {
  std::uint64_t h = 14695981039346656037ull;
  h = Fnv(h, static_cast<std::int64_t>(vertices.size()));
  for (float v : vertices) h = Fnv(h, Milli(v));
  for (int i : triangles) h = Fnv(h, i);
  for (const NavLink& l : links) {
    for (float v : {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z, l.radius}) h = Fnv(h, Milli(v));
    h = Fnv(h, l.bidirectional);
  }
  for (float v : {s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope, s.cellSize, s.cellHeight})
    h = Fnv(h, Milli(v));
  return h;
}

// ---- bake ----

std::vector<std::uint8_t> NavMesh::Bake(const NavGeometry& g, const NavBakeSettings& s, NavBakeReport* report) {
  auto t0 = std::chrono::steady_clock::now();
  // Must come before the bounds are computed, since rcCalcBounds reads the first vertex without
  // asking whether there is one.
  if (g.triangles.empty()) throw std::runtime_error("no static colliders to bake");
  rcContext ctx(false);
  const int nverts = static_cast<int>(g.vertices.size() / 3);
  const int ntris = static_cast<int>(g.triangles.size() / 3);

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentSlope;
  // Height and radius round up and climb rounds down, so whole cells never make the agent more
  // capable than asked. With the defaults, 1.8 / 0.1 gives 18 cells, 0.4 / 0.2 gives 2, and 0.45 /
  // 0.1 = 4.5 drops to 4, a step of 0.4 m.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Both areas are in cells. At a cell size of 0.2 m, 8 * 8 is a patch 1.6 m square, below which
  // an isolated region is dropped; regions under 20 * 20, or 4 m square, are merged into a
  // neighbour where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // Detour refuses polygons with more vertices than this when it builds the tile.
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = cfg.cs * 6.0f;
  cfg.detailSampleMaxError = cfg.ch * 1.0f;
  rcCalcBounds(g.vertices.data(), nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  // Frees the Recast objects on every way out of the function, including the exceptions thrown by
  // fail.
  struct Owned {
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    ~Owned() {
      rcFreeHeightField(hf);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
      rcFreePolyMesh(pmesh);
      rcFreePolyMeshDetail(dmesh);
    }
  } o;
  auto fail = [](const char* step) { throw std::runtime_error(std::string("navigation bake failed at ") + step); };
  if (!rcCreateHeightfield(&ctx, *o.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) fail("heightfield");
  // Zero means unwalkable. Marking changes just the triangles within the slope limit, so steep
  // ones keep zero but are still rasterised and block the space they fill.
  std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices.data(), nverts, g.triangles.data(), ntris,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, g.vertices.data(), nverts, g.triangles.data(), areas.data(), ntris, *o.hf,
                            cfg.walkableClimb))
    fail("rasterise");
  // This filter has to run before the ledge filter, because it can make spans walkable again that
  // the ledge filter has ruled out.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *o.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *o.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *o.hf);
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *o.hf, *o.chf)) fail("compact");
  // Shrinks the walkable area by the agent's radius, so later queries can treat the agent as a
  // point. It has to happen before regions are built, or paths would run right along the walls.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *o.chf)) fail("erode");
  // rcBuildRegions grows its regions from this field and needs it computed first.
  if (!rcBuildDistanceField(&ctx, *o.chf)) fail("distance field");
  if (!rcBuildRegions(&ctx, *o.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) fail("regions");
  if (!rcBuildContours(&ctx, *o.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *o.cset)) fail("contours");
  if (!rcBuildPolyMesh(&ctx, *o.cset, cfg.maxVertsPerPoly, *o.pmesh)) fail("polygons");
  if (!rcBuildPolyMeshDetail(&ctx, *o.pmesh, *o.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *o.dmesh))
    fail("detail");
  // The stages above can all succeed and still leave no polygons, for example when every surface
  // is too steep.
  if (o.pmesh->npolys == 0) throw std::runtime_error("nothing walkable in the static colliders");
  // Recast leaves polygon flags at zero, which the query filter would reject, so they are set here
  // before Detour copies them.
  for (int i = 0; i < o.pmesh->npolys; ++i)
    if (o.pmesh->areas[i] == RC_WALKABLE_AREA) o.pmesh->flags[i] = kWalkFlag;

  // Parallel arrays with one entry per link, except linkVerts, which has six floats for the two
  // ends. They must stay alive and unresized until dtCreateNavMeshData has run, since the
  // parameters hold bare pointers into them.
  std::vector<float> linkVerts, linkRadii;
  std::vector<unsigned short> linkFlags;
  std::vector<unsigned char> linkAreas, linkDirs;
  std::vector<unsigned int> linkIds;
  for (std::size_t i = 0; i < g.links.size(); ++i) {
    const NavLink& l = g.links[i];
    linkVerts.insert(linkVerts.end(), {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
    linkRadii.push_back(l.radius);
    linkFlags.push_back(kWalkFlag);
    linkAreas.push_back(RC_WALKABLE_AREA);
    linkDirs.push_back(l.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
    linkIds.push_back(static_cast<unsigned int>(1000 + i));
  }

  dtNavMeshCreateParams p{};
  p.verts = o.pmesh->verts;
  p.vertCount = o.pmesh->nverts;
  p.polys = o.pmesh->polys;
  p.polyAreas = o.pmesh->areas;
  p.polyFlags = o.pmesh->flags;
  p.polyCount = o.pmesh->npolys;
  p.nvp = o.pmesh->nvp;
  p.detailMeshes = o.dmesh->meshes;
  p.detailVerts = o.dmesh->verts;
  p.detailVertsCount = o.dmesh->nverts;
  p.detailTris = o.dmesh->tris;
  p.detailTriCount = o.dmesh->ntris;
  p.offMeshConVerts = linkVerts.data();
  p.offMeshConRad = linkRadii.data();
  p.offMeshConFlags = linkFlags.data();
  p.offMeshConAreas = linkAreas.data();
  p.offMeshConDir = linkDirs.data();
  p.offMeshConUserID = linkIds.data();
  p.offMeshConCount = static_cast<int>(g.links.size());
  // These three are in metres, unlike the fields of the same names in cfg, which count cells.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentClimb;
  rcVcopy(p.bmin, o.pmesh->bmin);
  rcVcopy(p.bmax, o.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  // The bounding-volume tree lets Detour find polygons near a point without testing each one in
  // the tile.
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) fail("detour data (too many vertices for one tile?)");

  Header h{};
  std::memcpy(h.magic, kMagic, 4);
  h.version = kVersion;
  // Taken from the input rather than the result, so a scene can be checked against the file
  // without baking again.
  h.hash = g.Hash(s);
  h.settings = s;
  h.dataSize = static_cast<std::uint32_t>(size);
  std::vector<std::uint8_t> out(sizeof(Header) + static_cast<std::size_t>(size));
  std::memcpy(out.data(), &h, sizeof h);
  std::memcpy(out.data() + sizeof h, data, static_cast<std::size_t>(size));
  // The bytes are now copied into the vector, and Detour's buffer has to go back through its own
  // allocator.
  dtFree(data);
  if (report) {
    report->polygons = o.pmesh->npolys;
    report->vertices = o.pmesh->nverts;
    report->milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  return out;
}

// ---- load ----

NavMesh::NavMesh() : _filter(std::make_unique<dtQueryFilter>()) {
  _filter->setIncludeFlags(kWalkFlag);
  _polys.resize(kMaxPathPolys);
  // Three floats for each corner: FindPath asks for at most 512 corners, which fill 1536 floats.
  _straight.resize(kMaxPathPolys * 3);
}

// The query points into the mesh, so it goes first. Both calls accept null, which covers an object
// that never finished loading.
NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(_query);
  dtFreeNavMesh(_mesh);
}

// The length is tested before the copy so a short buffer is never read past its end. The final
// size must match exactly, so extra bytes at the end are refused as well.
static Header ReadHeader(const std::uint8_t* bytes, std::size_t n) {
  Header h{};
  if (n < sizeof h) throw std::runtime_error("not a navigation mesh (too short)");
  std::memcpy(&h, bytes, sizeof h);
  if (std::memcmp(h.magic, kMagic, 4) != 0) throw std::runtime_error("not a navigation mesh");
  if (h.version != kVersion)
    throw std::runtime_error("navigation mesh version " + std::to_string(h.version) + ", this build reads " +
                             std::to_string(kVersion));
  if (n != sizeof h + h.dataSize) throw std::runtime_error("navigation mesh cut short");
  return h;
}

std::unique_ptr<NavMesh> NavMesh::FromBytes(const std::vector<std::uint8_t>& bytes) {
  Header h = ReadHeader(bytes.data(), bytes.size());
  auto m = std::make_unique<NavMesh>();
  m->_hash = h.hash;
  m->_settings = h.settings;
  // DT_TILE_FREE_DATA makes the mesh free this block with dtFree, so it must come from dtAlloc;
  // memory owned by the caller's vector could not be handed over.
  auto* data = static_cast<unsigned char*>(dtAlloc(h.dataSize, DT_ALLOC_PERM));
  std::memcpy(data, bytes.data() + sizeof h, h.dataSize);
  m->_mesh = dtAllocNavMesh();
  if (dtStatusFailed(m->_mesh->init(data, static_cast<int>(h.dataSize), DT_TILE_FREE_DATA))) {
    dtFree(data);
    throw std::runtime_error("navigation mesh data is damaged");
  }
  m->_query = dtAllocNavMeshQuery();
  // The second argument caps the search nodes. A search that runs out of them ends with a partial
  // path, which Corridor reports as incomplete.
  if (dtStatusFailed(m->_query->init(m->_mesh, 4096))) throw std::runtime_error("navigation query could not start");
  return m;
}

static std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<NavMesh> NavMesh::LoadFile(const std::filesystem::path& file) { return FromBytes(ReadAll(file)); }

// Reads the whole file, because ReadHeader compares the total length with the header, but creates
// no Detour objects.
std::uint64_t NavMesh::ReadHash(const std::filesystem::path& file) {
  auto bytes = ReadAll(file);
  return ReadHeader(bytes.data(), bytes.size()).hash;
}

// ---- queries ----

bool NavMesh::NearestPoint(glm::vec3 p, glm::vec3& out, float reach, float reachUp) const {
  // Half sizes of a search box, not a radius: a point off by nearly `reach` on both x and z can
  // still be found.
  const float ext[3] = {reach, reachUp, reach};
  dtPolyRef ref = 0;
  float q[3];
  // Finding nothing counts as success in Detour and leaves ref at zero, so both the status and the
  // reference are tested.
  if (dtStatusFailed(_query->findNearestPoly(&p.x, ext, _filter.get(), &ref, q)) || !ref) return false;
  out = {q[0], q[1], q[2]};
  return true;
}

// The polygons stay in _polys only until the next path or ray query overwrites them, so callers
// use them straight away.
int NavMesh::Corridor(glm::vec3 from, glm::vec3 to, float* start, float* end, bool& complete) const {
  const float ext[3] = {2.0f, 3.0f, 2.0f};
  dtPolyRef a = 0, b = 0;
  _query->findNearestPoly(&from.x, ext, _filter.get(), &a, start);
  _query->findNearestPoly(&to.x, ext, _filter.get(), &b, end);
  complete = false;
  if (!a || !b) return 0;
  int n = 0;
  auto* polys = reinterpret_cast<dtPolyRef*>(_polys.data());
  if (dtStatusFailed(_query->findPath(a, b, start, end, _filter.get(), polys, &n, kMaxPathPolys))) return 0;
  // findPath also succeeds when it gets no farther than the polygon closest to the goal, or when
  // the buffer fills up. The goal was reached only if the last polygon is the goal's own.
  complete = n > 0 && polys[n - 1] == b;
  return n;
}

bool NavMesh::FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners) const {
  corners.clear();
  float pa[3], pb[3];
  bool complete = false;
  int n = Corridor(from, to, pa, pb, complete);
  if (n == 0) return false;
  auto* polys = reinterpret_cast<dtPolyRef*>(_polys.data());
  float end[3] = {pb[0], pb[1], pb[2]};
  // The goal lies outside a partial corridor, so the path ends at the point of the last polygon
  // nearest to it.
  if (!complete) _query->closestPointOnPoly(polys[n - 1], pb, end, nullptr);
  int m = 0;
  // Pulls the corridor tight, so that corners remain where the path has to bend, plus its two
  // ends.
  _query->findStraightPath(pa, end, polys, n, _straight.data(), nullptr, nullptr, &m, kMaxPathPolys);
  for (int i = 0; i < m; ++i) corners.emplace_back(_straight[i * 3], _straight[i * 3 + 1], _straight[i * 3 + 2]);
  return complete;
}

// An end off the mesh leaves `complete` false, so it reads as unreachable.
bool NavMesh::IsReachable(glm::vec3 from, glm::vec3 to) const {
  float pa[3], pb[3];
  bool complete = false;
  Corridor(from, to, pa, pb, complete);
  return complete;
}

bool NavMesh::RandomPointAround(glm::vec3 center, float radius, glm::vec3& out) const {
  const float ext[3] = {2.0f, 3.0f, 2.0f};
  dtPolyRef start = 0;
  float c[3];
  if (dtStatusFailed(_query->findNearestPoly(&center.x, ext, _filter.get(), &start, c)) || !start) return false;
  dtPolyRef ref = 0;
  float p[3];
  // The circle test is on polygons, so a large polygon can put the point past the radius: draw
  // again, and if every draw lands outside, stay at the centre (always within the radius).
  for (int tries = 0; tries < 12; ++tries) {
    if (dtStatusFailed(_query->findRandomPointAroundCircle(start, c, radius, _filter.get(), RandomFloat, &ref, p)))
      return false;
    float dx = p[0] - c[0], dz = p[2] - c[2];
    // Height is ignored. With radius 5, an offset of 4 and 3 gives 25 and is kept, while 4 and 4
    // gives 32 and is drawn again.
    if (dx * dx + dz * dz <= radius * radius) {
      out = {p[0], p[1], p[2]};
      return true;
    }
  }
  out = {c[0], c[1], c[2]};
  return true;
}

bool NavMesh::Raycast(glm::vec3 from, glm::vec3 to, glm::vec3* hit) const {
  const float ext[3] = {1.0f, 2.0f, 1.0f};
  dtPolyRef a = 0;
  float pa[3];
  _query->findNearestPoly(&from.x, ext, _filter.get(), &a, pa);
  if (!a) return false;
  float t = 0, normal[3];
  int n = 0;
  auto* polys = reinterpret_cast<dtPolyRef*>(_polys.data());
  // Detour sets t to a huge value when nothing blocks the way, otherwise to the fraction covered
  // before the wall. From x = 0 to x = 10 with t = 0.3, the hit is at x = 3; its height lies on
  // the straight segment, not on the mesh surface.
  _query->raycast(a, pa, &to.x, _filter.get(), &t, normal, polys, &n, kMaxPathPolys);
  if (hit) *hit = t >= 1.0f ? to : glm::vec3(pa[0], pa[1], pa[2]) + (to - glm::vec3(pa[0], pa[1], pa[2])) * t;
  return t >= 1.0f;
}

int NavMesh::polygonCount() const {
  // The const pointer is required: the non-const getTile overload is private in Detour.
  const dtNavMesh* m = _mesh;
  // Detour counts each stored link as a polygon too, so this can be higher than the number in the
  // bake report.
  int n = 0;
  for (int i = 0; i < m->getMaxTiles(); ++i)
    if (const dtMeshTile* t = m->getTile(i); t && t->header) n += t->header->polyCount;
  return n;
}

void NavMesh::Bounds(glm::vec3& lo, glm::vec3& hi) const {
  // Starts inside out so that the first tile sets both corners; with no tiles the result stays
  // inverted.
  lo = glm::vec3(1e9f);
  hi = glm::vec3(-1e9f);
  const dtNavMesh* m = _mesh;
  for (int i = 0; i < m->getMaxTiles(); ++i)
    if (const dtMeshTile* t = m->getTile(i); t && t->header) {
      lo = glm::min(lo, glm::vec3(t->header->bmin[0], t->header->bmin[1], t->header->bmin[2]));
      hi = glm::max(hi, glm::vec3(t->header->bmax[0], t->header->bmax[1], t->header->bmax[2]));
    }
}

}  // namespace engine::nav
