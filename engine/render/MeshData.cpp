/*
 * Builds primitive meshes and offers the operations that merge, flat-shade, measure and check
 * them. Round shapes are described as rows of a profile, which one routine revolves around Y; the
 * flat ones write their vertices directly. Vertex attributes are parallel arrays sharing one
 * index, so whatever adds a position must add a normal and a uv too, and a color once the mesh has
 * any. Triangles wind counter-clockwise seen from the side their normals face.
 */
#include "engine/render/MeshData.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace engine::render {
namespace {
constexpr float kTau = 6.28318530717958647692f;

// One horizontal ring of a revolved shape.
struct Row {
  float radius;  // distance from the Y axis
  float y;
  glm::vec2 normal;  // (horizontal, vertical) part of the unit normal
  float v;
};

// Revolves rows around Y and stitches neighbours; the seam column is duplicated so u reaches 1.
void Lathe(MeshData& m, const std::vector<Row>& rows, int segments) {
  // Indices are offset by the vertices already present, so a shape can be added to a mesh that
  // isn't empty.
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  const int cols = segments + 1;
  for (const Row& r : rows) {
    for (int j = 0; j <= segments; ++j) {
      const float t = kTau * static_cast<float>(j) / static_cast<float>(segments);
      const glm::vec3 dir(std::sin(t), 0.0f, std::cos(t));
      m.positions.push_back(dir * r.radius + glm::vec3(0.0f, r.y, 0.0f));
      m.normals.push_back(glm::normalize(dir * r.normal.x + glm::vec3(0.0f, r.normal.y, 0.0f)));
      m.uvs.emplace_back(static_cast<float>(j) / static_cast<float>(segments), r.v);
    }
  }
  // Rows must run from low y to high y, or the triangles would face inward. At a pole all vertices
  // of the row share one point, so the triangle with two corners there has no area and is left
  // out.
  for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
    const bool lowPole = rows[k].radius <= 0.0f;
    const bool highPole = rows[k + 1].radius <= 0.0f;
    for (int j = 0; j < segments; ++j) {
      const std::uint32_t a = base + static_cast<std::uint32_t>(k * cols + j);
      const std::uint32_t b = a + 1, d = a + static_cast<std::uint32_t>(cols), c = d + 1;
      if (!lowPole) m.indices.insert(m.indices.end(), {a, b, c});
      if (!highPole) m.indices.insert(m.indices.end(), {a, c, d});
    }
  }
}

void HemisphereRows(std::vector<Row>& rows, float radius, float centreY, int rings, bool upper, float height,
                    float bottomY) {
  for (int i = 0; i <= rings; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(rings);
    // The upper half runs from equator to pole and the lower from pole to equator, so both give
    // rows in rising y as Lathe needs.
    const float phi = upper ? f * kTau * 0.25f : (f - 1.0f) * kTau * 0.25f;
    float c = std::cos(phi), s = std::sin(phi);
    // The cosine of a rounded quarter turn isn't exactly zero. Forcing it puts the pole on the
    // axis and gives Lathe the zero radius it tests for.
    if ((upper && i == rings) || (!upper && i == 0)) c = 0.0f;  // exact poles
    const float y = centreY + s * radius;
    rows.push_back({radius * c, y, {c, s}, (y - bottomY) / height});
  }
}
}  // namespace

// Moves the centre and sums absolute matrix terms for the new half size, without visiting eight
// corners. Extents of 1, 1, 1 turned 45 degrees about Y become about 1.41, 1, 1.41. The result
// encloses the turned box but may be larger than its contents need. The matrix must be affine, as
// w is dropped.
Bounds Bounds::Transformed(const glm::mat4& m) const {
  const glm::vec3 c = glm::vec3(m * glm::vec4(Center(), 1.0f));
  const glm::vec3 e = Extents();
  glm::vec3 r(0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i] += std::abs(m[j][i]) * e[j];
  return {c - r, c + r};
}

Bounds MeshData::ComputeBounds() const {
  if (positions.empty()) return {};
  // Starting from a real vertex, not from zero, keeps the origin out of the box of a mesh that
  // lies away from it.
  Bounds b{positions[0], positions[0]};
  for (const glm::vec3& p : positions) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

void MeshData::Append(const MeshData& other, const glm::mat4& m) {
  const auto base = static_cast<std::uint32_t>(positions.size());
  // The inverse transpose keeps normals perpendicular to their surface under non-uniform scale. It
  // needs an invertible matrix, so no axis may be scaled to zero.
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
  // Colors are all or nothing. When the first colored mesh joins 24 plain vertices, those get 24
  // whites before the loop adds more; a plain mesh joining a colored one is padded the same way.
  if (!other.colors.empty() && colors.empty()) colors.assign(positions.size(), glm::vec4(1.0f));
  for (std::size_t i = 0; i < other.positions.size(); ++i) {
    positions.push_back(glm::vec3(m * glm::vec4(other.positions[i], 1.0f)));
    normals.push_back(glm::normalize(nm * other.normals[i]));
    uvs.push_back(other.uvs[i]);
    if (!colors.empty()) colors.push_back(other.colors.empty() ? glm::vec4(1.0f) : other.colors[i]);
  }
  for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

// Gives each triangle three vertices of its own so that its face normal isn't shared: a cube goes
// from 24 vertices to 36. The result is built aside because the loop still reads the old arrays.
void MeshData::Flatten() {
  MeshData flat;
  flat.positions.reserve(indices.size());
  flat.normals.reserve(indices.size());
  flat.uvs.reserve(indices.size());
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t i[3] = {indices[t], indices[t + 1], indices[t + 2]};
    glm::vec3 n = glm::cross(positions[i[1]] - positions[i[0]], positions[i[2]] - positions[i[0]]);
    const float len = glm::length(n);
    // A triangle without area has no direction of its own, so it keeps its first corner's normal
    // instead of dividing by zero.
    n = len > 0.0f ? n / len : normals[i[0]];
    for (std::uint32_t k : i) {
      flat.indices.push_back(static_cast<std::uint32_t>(flat.positions.size()));
      flat.positions.push_back(positions[k]);
      flat.normals.push_back(n);
      flat.uvs.push_back(uvs[k]);
      if (!colors.empty()) flat.colors.push_back(colors[k]);
    }
  }
  *this = std::move(flat);
}

// Reports the first problem found. Append and Flatten index the other arrays by position without
// checking, so they rely on these counts matching.
const char* MeshData::Validate() const {
  if (normals.size() != positions.size()) return "normals and positions differ in count";
  if (uvs.size() != positions.size()) return "uvs and positions differ in count";
  if (!colors.empty() && colors.size() != positions.size()) return "colors and positions differ in count";
  if (indices.size() % 3 != 0) return "index count is not a multiple of 3";
  for (std::uint32_t i : indices)
    if (i >= positions.size()) return "index out of range";
  return "";
}

MeshData MeshData::Cube(glm::vec3 size) {
  struct Face {
    glm::vec3 n, u, v;  // cross(u, v) == n keeps the winding counter-clockwise from outside
  };
  static constexpr Face kFaces[6] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  static constexpr float kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  MeshData m;
  for (const Face& f : kFaces) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (const auto& c : kCorner) {
      // Maps corner values 0 and 1 to -1 and +1 along u and v. Corner (1, 0) of the +X face
      // becomes (0.5, -0.5, -0.5), then is scaled by size. Faces share no vertices, which keeps
      // the edges hard.
      const glm::vec3 p = (f.n + (c[0] * 2 - 1) * f.u + (c[1] * 2 - 1) * f.v) * 0.5f;
      m.positions.push_back(p * size);
      m.normals.push_back(f.n);
      m.uvs.emplace_back(c[0], c[1]);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return m;
}

MeshData MeshData::Sphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  std::vector<Row> rows;
  for (int i = 0; i <= rings; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(rings);
    // Latitude runs from a quarter turn below the equator to a quarter turn above; the two ends
    // are set exactly so the poles close.
    const float phi = (f - 0.5f) * kTau * 0.5f;
    const float c = (i == 0 || i == rings) ? 0.0f : std::cos(phi);
    const float s = i == 0 ? -1.0f : (i == rings ? 1.0f : std::sin(phi));
    rows.push_back({radius * c, radius * s, {c, s}, f});
  }
  MeshData m;
  Lathe(m, rows, segments);
  return m;
}

MeshData MeshData::Capsule(float radius, float height, int segments, int capRings) {
  segments = std::max(segments, 3);
  capRings = std::max(capRings, 1);
  height = std::max(height, 2.0f * radius);
  // Height counts both caps, so radius 0.5 and height 2 put the cap centres at y = -0.5 and 0.5.
  // Lathe joins the two equator rows into the straight wall; at the minimum height they coincide
  // and the wall has no area.
  const float half = height * 0.5f - radius;
  std::vector<Row> rows;
  HemisphereRows(rows, radius, -half, capRings, false, height, -height * 0.5f);
  HemisphereRows(rows, radius, half, capRings, true, height, -height * 0.5f);
  MeshData m;
  Lathe(m, rows, segments);
  return m;
}

MeshData MeshData::Cylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  const float h = height * 0.5f;
  MeshData m;
  Lathe(m, {{radius, -h, {1, 0}, 0.0f}, {radius, h, {1, 0}, 1.0f}}, segments);
  // Caps get their own rim vertices, because the wall's normals point sideways and sharing them
  // would shade the edge as rounded.
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? h : -h;
    const glm::vec3 n(0.0f, cap == 0 ? 1.0f : -1.0f, 0.0f);
    const auto centre = static_cast<std::uint32_t>(m.positions.size());
    m.positions.emplace_back(0.0f, y, 0.0f);
    m.normals.push_back(n);
    m.uvs.emplace_back(0.5f, 0.5f);
    for (int j = 0; j <= segments; ++j) {
      const float t = kTau * static_cast<float>(j) / static_cast<float>(segments);
      const float sx = std::sin(t), cz = std::cos(t);
      m.positions.emplace_back(sx * radius, y, cz * radius);
      m.normals.push_back(n);
      m.uvs.emplace_back(0.5f + 0.5f * sx, 0.5f + 0.5f * (cap == 0 ? -cz : cz));
    }
    // The bottom cap swaps a and b, since the same rim order looks clockwise from below.
    for (int j = 0; j < segments; ++j) {
      const std::uint32_t a = centre + 1 + static_cast<std::uint32_t>(j), b = a + 1;
      if (cap == 0)
        m.indices.insert(m.indices.end(), {centre, a, b});
      else
        m.indices.insert(m.indices.end(), {centre, b, a});
    }
  }
  return m;
}

MeshData MeshData::Plane(float width, float depth, int subdivisions) {
  const int n = std::max(subdivisions, 1);
  MeshData m;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(n);
      const float v = static_cast<float>(j) / static_cast<float>(n);
      // z falls as v grows, which makes the winding below face +Y. Two subdivisions give 9
      // vertices and 8 triangles.
      m.positions.emplace_back((u - 0.5f) * width, 0.0f, (0.5f - v) * depth);
      m.normals.emplace_back(0.0f, 1.0f, 0.0f);
      m.uvs.emplace_back(u, v);
    }
  }
  const auto cols = static_cast<std::uint32_t>(n + 1);
  for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
      const std::uint32_t a = j * cols + i, b = a + 1, d = a + cols, c = d + 1;
      m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
    }
  }
  return m;
}

// Centred on the origin and facing +Z; from behind it shows only with culling off.
MeshData MeshData::Quad(float width, float height) {
  MeshData m;
  const float w = width * 0.5f, h = height * 0.5f;
  m.positions = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
  m.normals.assign(4, glm::vec3(0, 0, 1));
  m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

}  // namespace engine::render
