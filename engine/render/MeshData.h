#pragma once
// CPU-side geometry and the primitive generators the low-poly maps are built from.
// Conventions: right-handed, +Y up, counter-clockwise front faces, every primitive centred on
// the origin, sizes in metres. UVs run 0..1 across each face or around each revolved shape.
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/mat4x4.hpp>
#include <vector>

namespace engine::render {

struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  glm::vec3 Center() const { return (min + max) * 0.5f; }
  glm::vec3 Extents() const { return (max - min) * 0.5f; }  // half size
  // Axis-aligned box around this box after `m`; used for culling moved objects.
  Bounds Transformed(const glm::mat4& m) const;
};

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;      // unit length, one per position
  std::vector<glm::vec2> uvs;          // one per position
  std::vector<glm::vec4> colors;       // optional; empty means white
  std::vector<std::uint32_t> indices;  // triangle list

  std::size_t TriangleCount() const { return indices.size() / 3; }
  Bounds ComputeBounds() const;
  // Appends `other` moved by `m` (normals by its inverse transpose); merges static props into one draw.
  void Append(const MeshData& other, const glm::mat4& m);
  // Splits shared vertices so every triangle gets its face normal: the faceted low-poly look.
  void Flatten();
  // Empty string when consistent, otherwise what is wrong (array sizes, index out of range).
  const char* Validate() const;

  // 1 x 1 x 1 box by default; each face has its own four vertices and full 0..1 UVs.
  static MeshData Cube(glm::vec3 size = glm::vec3(1.0f));
  // UV sphere; diameter 1 by default. u wraps around Y, v runs bottom (0) to top (1).
  static MeshData Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
  // Capsule along Y, total height including caps (2 by default, diameter 1).
  static MeshData Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16, int capRings = 6);
  // Capped cylinder along Y; height 2, diameter 1 by default. Caps use a planar disc mapping.
  static MeshData Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
  // Ground plane in XZ facing +Y; 10 x 10 by default, split into `subdivisions` squares per side
  // so vertex fog and lighting stay smooth across big floors.
  static MeshData Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 10);
  // 1 x 1 in XY facing +Z (towards a camera that looks down -Z).
  static MeshData Quad(float width = 1.0f, float height = 1.0f);
};

}  // namespace engine::render
