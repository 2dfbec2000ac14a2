/*
 * Checks the CPU side of mesh building: the primitive generators, the edits made to finished
 * meshes, and the bounds computed from them. A table of primitives drives two parameterised tests,
 * one for vertex data and extents and one for triangle winding. The remaining tests build a small
 * mesh, change it with Flatten, Append or a deliberate error, and look at the result, mostly
 * through Validate, which returns an empty string when it finds nothing wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/MeshData.h"

using engine::render::Bounds;
using engine::render::MeshData;

namespace {
struct Primitive {
  const char* name;
  std::function<MeshData()> make;
  glm::vec3 expectedMin, expectedMax;
  bool closed;  // convex and closed: normals point away from the centre
};
// Test names and failure messages show the primitive's name, not its bytes.
void PrintTo(const Primitive& p, std::ostream* os) { *os << p.name; }

const Primitive kPrimitives[] = {
    {"cube", [] { return MeshData::Cube(); }, glm::vec3(-0.5f), glm::vec3(0.5f), true},
    {"box",
     [] {
       // The argument holds full sizes, not half extents: 2, 1, 4 must give bounds of 1, 0.5 and 2
       // either side of the origin.
       return MeshData::Cube({2, 1, 4});
     },
     {-1, -0.5f, -2},
     {1, 0.5f, 2},
     true},
    {"sphere", [] { return MeshData::Sphere(); }, glm::vec3(-0.5f), glm::vec3(0.5f), true},
    {"coarse sphere", [] { return MeshData::Sphere(1.0f, 4, 2); }, {-1, -1, -1}, {1, 1, 1}, true},
    {"capsule", [] { return MeshData::Capsule(); }, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
    {"cylinder", [] { return MeshData::Cylinder(); }, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
    {"plane", [] { return MeshData::Plane(); }, {-5, 0, -5}, {5, 0, 5}, false},
    {"quad", [] { return MeshData::Quad(); }, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, false},
};

class PrimitiveTest : public ::testing::TestWithParam<Primitive> {};

TEST_P(PrimitiveTest, GeometryIsConsistent) {
  const MeshData m = GetParam().make();
  EXPECT_STREQ(m.Validate(), "");
  // An empty mesh has no vertices to loop over, so without this it would skip the checks below.
  ASSERT_GT(m.TriangleCount(), 0u);
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    EXPECT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-4f) << "vertex " << i;
    EXPECT_GE(m.uvs[i].x, 0.0f);
    EXPECT_LE(m.uvs[i].x, 1.0f);
    EXPECT_GE(m.uvs[i].y, 0.0f);
    EXPECT_LE(m.uvs[i].y, 1.0f);
  }
  const Bounds b = m.ComputeBounds();
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(b.min[k], GetParam().expectedMin[k], 1e-4f) << "axis " << k;
    EXPECT_NEAR(b.max[k], GetParam().expectedMax[k], 1e-4f) << "axis " << k;
  }
}

// Wrong winding shows up as invisible faces with back-face culling on; this catches it on the CPU.
TEST_P(PrimitiveTest, WindingAgreesWithNormals) {
  const MeshData m = GetParam().make();
  const glm::vec3 centre = m.ComputeBounds().Center();
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
    // The cross product points to the side from which a, b, c run counter-clockwise, which is the
    // front under the usual GL winding.
    const glm::vec3 face = glm::cross(b - a, c - a);
    // Repeated or collinear corners give a zero vector, which has no direction to compare, so the
    // test stops here.
    ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t / 3;
    // Only the sign of the dot product matters, so the sum can stand in for the average normal.
    const glm::vec3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
    EXPECT_GT(glm::dot(face, n), 0.0f) << "triangle " << t / 3 << " faces against its normals";
    // The plane and quad are flat, so their centre lies in their own surface and this dot product
    // would be 0.
    if (GetParam().closed) {
      EXPECT_GT(glm::dot(face, (a + b + c) / 3.0f - centre), 0.0f) << "triangle " << t / 3;
    }
  }
}

// Test name suffixes may hold only letters, digits and underscores, so "coarse sphere" becomes
// coarse_sphere.
INSTANTIATE_TEST_SUITE_P(All, PrimitiveTest, ::testing::ValuesIn(kPrimitives), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (ch == ' ') ch = '_';
  return n;
});

TEST(MeshDataTest, FlattenGivesEveryTriangleItsFaceNormal) {
  MeshData m = MeshData::Sphere(0.5f, 8, 6);
  const std::size_t triangles = m.TriangleCount();
  m.Flatten();
  EXPECT_STREQ(m.Validate(), "");
  EXPECT_EQ(m.TriangleCount(), triangles);
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    const glm::vec3 a = m.positions[m.indices[t]];
    const glm::vec3 face = glm::normalize(
        glm::cross(m.positions[m.indices[t + 1]] - a, m.positions[m.indices[t + 2]] - a));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(glm::dot(m.normals[m.indices[t + k]], face), 1.0f, 1e-4f);
  }
}

TEST(MeshDataTest, AppendMovesGeometryAndKeepsNormalsUnitUnderNonUniformScale) {
  MeshData merged = MeshData::Cube();
  // The scale applies before the move: a radius of 0.5 becomes 2 along x, so the sphere spans 8 to
  // 12. The cube still sets the minimum of -0.5.
  const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), {10, 0, 0}), {4, 1, 1});
  merged.Append(MeshData::Sphere(0.5f, 8, 6), m);
  EXPECT_STREQ(merged.Validate(), "");
  // Stretching x by 4 takes transformed normals off unit length, so Append has to normalise them
  // again.
  for (const glm::vec3& n : merged.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
  const Bounds b = merged.ComputeBounds();
  EXPECT_NEAR(b.max.x, 12.0f, 1e-4f);
  EXPECT_NEAR(b.min.x, -0.5f, 1e-4f);
}

TEST(MeshDataTest, ValidateNamesTheProblem) {
  MeshData m = MeshData::Quad();
  // Three indices go in so the count stays a multiple of three and the 7 is the only fault.
  m.indices.push_back(7);
  m.indices.push_back(0);
  m.indices.push_back(1);
  EXPECT_STREQ(m.Validate(), "index out of range");
  // Starts from a fresh quad, so the bad index can't be what Validate reports.
  m = MeshData::Quad();
  m.uvs.pop_back();
  EXPECT_STREQ(m.Validate(), "uvs and positions differ in count");
}

TEST(BoundsTest, TransformedBoxEnclosesRotatedCorners) {
  const Bounds unit{glm::vec3(-0.5f), glm::vec3(0.5f)};
  const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), {0, 2, 0}), glm::radians(45.0f), {0, 1, 0});
  const Bounds b = unit.Transformed(m);
  // Turning the box 45 degrees about y puts its corners on the x and z axes, at sqrt(0.25 + 0.25),
  // about 0.707. The y range only moves up by 2.
  const float half = std::sqrt(0.5f);
  EXPECT_NEAR(b.max.x, half, 1e-4f);
  EXPECT_NEAR(b.min.z, -half, 1e-4f);
  EXPECT_NEAR(b.min.y, 1.5f, 1e-4f);
  EXPECT_NEAR(b.max.y, 2.5f, 1e-4f);
}
}  // namespace
