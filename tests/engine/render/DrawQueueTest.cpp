/*
 * Checks how a DrawQueue turns submitted items into sorted index lists for one camera, along with
 * the projection and depth order of cameras. Items are added first, then Select filters them by
 * layer mask and optional frustum, splits opaque from transparent and sorts by view distance. The
 * expected numbers are positions in the order of the Add calls, counted across both kinds of item.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/DrawQueue.h"

using namespace engine::render;

namespace {
const Bounds kUnit{glm::vec3(-0.5f), glm::vec3(0.5f)};
// Camera at the origin looking down -Z: distance is -z.
const glm::mat4 kView(1.0f);

DrawItem At(float z, bool transparent = false, std::uint32_t layerBit = 1u, float x = 0.0f) {
  DrawItem d;
  d.mesh = MeshHandle{0, 1};
  d.material.transparent = transparent;
  d.model = glm::translate(glm::mat4(1.0f), {x, 0, z});
  d.layerBit = layerBit;
  return d;
}

TEST(DrawQueueTest, CullingMaskPicksLayers) {
  DrawQueue q;
  q.Add(At(-5, false, 1u << 0), kUnit);
  q.Add(At(-6, false, 1u << 3), kUnit);
  q.Add(At(-7, true, 1u << 3), kUnit);
  q.Add(At(-8, false, 1u << 31), kUnit);
  struct Case {
    std::uint32_t mask;
    std::vector<std::uint32_t> opaque, transparent;
  };
  // Indices 1 and 2 share bit 3 but land in different lists, since 2 is transparent. Bit 31 covers
  // the top of the mask. The zero mask runs last on the reused list, so Select must also clear
  // what earlier rows left there.
  const Case cases[] = {
      {0xFFFFFFFFu, {0, 1, 3}, {2}},
      {1u << 3, {1}, {2}},
      {(1u << 0) | (1u << 31), {0, 3}, {}},
      {0u, {}, {}},
  };
  DrawList list;
  for (const Case& c : cases) {
    q.Select(c.mask, kView, nullptr, list);
    EXPECT_EQ(list.opaque, c.opaque) << "mask " << c.mask;
    EXPECT_EQ(list.transparent, c.transparent) << "mask " << c.mask;
  }
}

TEST(DrawQueueTest, OpaqueNearToFarTransparentFarToNear) {
  DrawQueue q;
  const float z[] = {-10, -2, -30, -5};
  for (float d : z) q.Add(At(d, false), kUnit);
  // Numbering carries on from the opaque items, so these are 4 to 7. Farthest first means -30 (6),
  // -10 (4), -5 (7), -2 (5).
  for (float d : z) q.Add(At(d, true), kUnit);
  DrawList list;
  q.Select(~0u, kView, nullptr, list);
  EXPECT_EQ(list.opaque, (std::vector<std::uint32_t>{1, 3, 0, 2}));
  EXPECT_EQ(list.transparent, (std::vector<std::uint32_t>{6, 4, 7, 5}));
}

TEST(DrawQueueTest, SortUsesTheCameraNotWorldZ) {
  // Camera at x = 20 looking down -X: the item at x = 15 is nearest.
  const glm::mat4 view = glm::lookAt(glm::vec3(20, 0, 0), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
  DrawQueue q;
  q.Add(At(0, true, 1u, 5), kUnit);
  q.Add(At(0, true, 1u, 15), kUnit);
  q.Add(At(0, true, 1u, 10), kUnit);
  DrawList list;
  q.Select(~0u, view, nullptr, list);
  // The distances from the camera are 15, 5 and 10. World z is 0 for all three, so a sort on it
  // would leave 0, 1, 2.
  EXPECT_EQ(list.transparent, (std::vector<std::uint32_t>{0, 2, 1}));
}

TEST(DrawQueueTest, EqualDistancesKeepSubmissionOrder) {
  DrawQueue q;
  for (int i = 0; i < 6; ++i) q.Add(At(-4, i % 2 == 1), kUnit);
  DrawList list;
  q.Select(~0u, kView, nullptr, list);
  EXPECT_EQ(list.opaque, (std::vector<std::uint32_t>{0, 2, 4}));
  EXPECT_EQ(list.transparent, (std::vector<std::uint32_t>{1, 3, 5}));
}

TEST(DrawQueueTest, FrustumDropsWhatTheCameraCannotSee) {
  CameraParams cam;
  cam.fieldOfView = 60;
  cam.farClip = 100;
  // Projection times view gives frustum planes in world space.
  const Frustum f = Frustum::FromMatrix(ProjectionMatrix(cam, 16.0f / 9.0f) * kView);
  DrawQueue q;
  q.Add(At(-10), kUnit);                 // ahead
  q.Add(At(10), kUnit);                  // behind
  q.Add(At(-200), kUnit);                // past the far plane
  q.Add(At(-10, false, 1u, 50), kUnit);  // far off to the side
  q.Add(At(-0.2f), kUnit);               // straddles the near plane: still drawn
  DrawList list;
  q.Select(~0u, kView, &f, list);
  // Item 4 is 0.2 away and item 0 is 10 away, so the later submission comes first.
  EXPECT_EQ(list.opaque, (std::vector<std::uint32_t>{4, 0}));
  // The shadow pass skips the sort, never the culling.
  q.Select(~0u, kView, &f, list, false);
  EXPECT_EQ(list.opaque, (std::vector<std::uint32_t>{0, 4}));
}

TEST(CameraTest, NarrowerFieldOfViewMagnifies) {
  CameraParams wide, scope;
  scope.fieldOfView = 15.0f;
  const glm::vec4 p(1, 0, -10, 1);
  // For a point at z = -10 the perspective w is 10, so this is the perspective divide.
  const float xWide = (ProjectionMatrix(wide, 1.0f) * p).x / 10.0f;
  const float xScope = (ProjectionMatrix(scope, 1.0f) * p).x / 10.0f;
  EXPECT_GT(xScope, xWide * 3.5f);
  CameraParams ortho;
  ortho.projection = Projection::Orthographic;
  ortho.orthographicSize = 2.0f;
  // The orthographic size is half the view height: y = 2 lands on the top edge, at 1, whatever the
  // depth.
  EXPECT_NEAR((ProjectionMatrix(ortho, 1.0f) * glm::vec4(0, 2, -5, 1)).y, 1.0f, 1e-5f);
}

TEST(CameraTest, SortByDepthIsStable) {
  CameraParams a, b, c, d;
  a.depth = 1;
  b.depth = 0;
  c.depth = 1;
  d.depth = -1;
  std::vector<const CameraParams*> cams{&a, &b, &c, &d};
  SortByDepth(cams);
  // a and c tie at depth 1 and must stay in that order.
  EXPECT_EQ(cams, (std::vector<const CameraParams*>{&d, &b, &a, &c}));
}
}  // namespace
