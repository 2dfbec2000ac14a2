/*
 * Checks the geometry of the layout: rects from anchors, pivot and size, the canvas scale for
 * different screens, and the layout groups that place their children. Tests set fields on
 * RectTransforms and group components, and force a layout pass or run a frame where the result
 * depends on one. They then compare rects by hand-computed numbers. ScreenRect values have y up,
 * with the screen centre at (667, 375) in the default set-up.
 */
#include <cmath>

#include "UiFixture.h"
#include "engine/ui/LayoutGroup.h"

using namespace engine;

TEST_F(UiTest, RectFollowsAnchorsPivotAndSize) {
  // Parent 400 x 200 centred on the canvas: its local rect spans x -200..200, y -100..100.
  RectTransform* parent = Element("Parent", {0, 0}, {400, 200});
  struct Case {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    Rect parentSpace;  // expected rect of the child in its parent's local space
  };
  // The top-left case, traced: the anchor is the parent's corner (-200, 100), and the offset (10,
  // -5) puts the pivot at (-190, 95). The pivot is the child's own top-left, so 80 x 40 reaches
  // down to y 55. With stretched anchors sizeDelta is added to the parent's size: 400 - 20 = 380.
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {-50, -25, 100, 50}},
      {"moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {30, -10}, {-20, -35, 100, 50}},
      {"pivot bottom-left", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {0, 0}, {0, 0, 100, 50}},
      {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {80, 40}, {10, -5}, {-190, 55, 80, 40}},
      {"stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -100, 400, 200}},
      {"stretch inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0}, {-190, -95, 380, 190}},
      {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 0}, {-200, -100, 400, 30}},
      {"right half", {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, -100, 200, 200}},
  };
  for (const Case& c : cases) {
    RectTransform* rt = Element(c.what, {0, 0}, {0, 0}, parent);
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.sizeDelta;
    rt->anchoredPosition = c.anchoredPosition;
    Rect own = rt->rect();
    glm::vec3 corners[4];
    // Corner 0 is the bottom-left and corner 2 the top-right, which is enough to rebuild the rect.
    rt->GetWorldCorners(corners);
    // The parent's centre is the screen centre (667, 375) at scale 1.
    Rect screen = Rect::MinMax(glm::vec2(corners[0]), glm::vec2(corners[2]));
    EXPECT_FLOAT_EQ(own.width, c.parentSpace.width) << c.what;
    EXPECT_FLOAT_EQ(own.height, c.parentSpace.height) << c.what;
    EXPECT_NEAR(screen.x, 667 + c.parentSpace.x, 1e-3) << c.what;
    EXPECT_NEAR(screen.y, 375 + c.parentSpace.y, 1e-3) << c.what;
    Canvas::ForceUpdateCanvases();
    // Compared exactly: rect() answered before any pass ran, and the pass must store the very same
    // values.
    EXPECT_EQ(rt->laidOutRect(), own) << c.what << ": the layout pass agrees with the query";
  }
}

TEST_F(UiTest, OffsetsAndTransformMovesKeepTheRectConsistent) {
  RectTransform* rt = Element("A", {0, 0}, {100, 100});
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  // Offsets are measured from the anchored edges, here those of the canvas: 10 in from the left
  // and 30 from the right leave 1334 - 40.
  rt->SetOffsetMin({10, 20});
  rt->SetOffsetMax({-30, -40});
  Rect r = rt->rect();
  EXPECT_FLOAT_EQ(r.width, 1334 - 40);
  EXPECT_FLOAT_EQ(r.height, 750 - 60);
  EXPECT_NEAR(rt->ScreenRect().x, 10, 1e-3);
  EXPECT_NEAR(rt->ScreenRect().y, 20, 1e-3);

  // A move through the plain transform (a tween) becomes a move of the anchored position.
  Canvas::ForceUpdateCanvases();
  glm::vec2 before = rt->anchoredPosition;
  // The pass before this line settles the local position, so the difference of (5, 7) is the only
  // thing the next pass has to carry over.
  rt->SetLocalPosition(rt->localPosition() + glm::vec3(5, 7, 0));
  Canvas::ForceUpdateCanvases();
  EXPECT_EQ(rt->anchoredPosition, before + glm::vec2(5, 7));
  EXPECT_NEAR(rt->ScreenRect().x, 15, 1e-3);
}

TEST_F(UiTest, ScalerMatchesWidthHeightOrBetween) {
  struct Case {
    int w, h;
    float match;
    float scale;
  };
  // Match 0 takes width / 1334 and match 1 height / 750. Between them the ratios are blended by
  // powers, not averaged: for 2668 x 375 they are 2 and 0.5, which gives 1 at the midpoint where a
  // plain average would give 1.25.
  const Case cases[] = {
      {1334, 750, 0, 1},
      {2668, 1500, 0.5f, 2},
      {667, 750, 0, 0.5f},
      {667, 750, 1, 1},
      {2668, 375, 0.5f, 1},
      {1920, 1080, 1, 1.44f},
      {1920, 1080, 0, 1920.0f / 1334.0f},
  };
  auto* scaler = canvasObj->GetComponent<CanvasScaler>();
  for (const Case& c : cases) {
    Device::SetScreenSize(c.w, c.h);
    scaler->matchWidthOrHeight = c.match;
    // Read right after the change, with no layout pass in between.
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4) << c.w << "x" << c.h << " match " << c.match;
    glm::vec2 size = canvas->canvasSize();
    // Canvas size times scale gives back the screen: 667 pixels at scale 0.5 are 1334 units.
    EXPECT_NEAR(size.x * c.scale, c.w, 1e-2);
  }
  // A full-screen element covers the screen whatever the scale.
  Device::SetScreenSize(1920, 1080);
  RectTransform* full = Element("Full", {0, 0}, {0, 0});
  full->Stretch();
  Rect s = full->ScreenRect();
  EXPECT_NEAR(s.width, 1920, 1e-2);
  EXPECT_NEAR(s.height, 1080, 1e-2);
}

TEST_F(UiTest, GridPlacesCellsFromTheStartCorner) {
  RectTransform* panel = Element("Grid", {0, 0}, {330, 500});
  auto* grid = panel->gameObject()->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 50};
  grid->spacing = {10, 5};
  grid->padding = {5, 5, 8, 0};  // left, right, top, bottom
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(Element("Cell", {0, 0}, {1, 1}, panel));

  // ScreenRect has y up, so the distance down from the top is the difference of the upper edges.
  auto TopLeft = [&](RectTransform* c) {  // from the panel's top-left, y down
    Rect pr = panel->ScreenRect(), cr = c->ScreenRect();
    return glm::vec2(cr.x - pr.x, pr.yMax() - cr.yMax());
  };
  Canvas::ForceUpdateCanvases();
  // 330 wide holds three 100-unit cells with 10 spacing and 5 padding each side.
  const glm::vec2 expected[] = {{5, 8}, {115, 8}, {225, 8}, {5, 63}, {115, 63}};
  // The second column starts at 5 + 100 + 10 = 115, the second row at 8 + 50 + 5 = 63. Three
  // columns need exactly 330, so the fourth cell wraps.
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(TopLeft(cells[i]).x, expected[i].x, 1e-3) << i;
    EXPECT_NEAR(TopLeft(cells[i]).y, expected[i].y, 1e-3) << i;
    EXPECT_EQ(cells[i]->rect().size(), glm::vec2(100, 50));
  }

  grid->startCorner = GridLayoutGroup::Corner::UpperRight;
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid->constraintCount = 2;
  Canvas::ForceUpdateCanvases();
  // The two columns still begin at the left padding; the start corner only reverses the order in
  // which they are filled.
  EXPECT_NEAR(TopLeft(cells[0]).x, 115, 1e-3);  // first cell in the right column of two
  EXPECT_NEAR(TopLeft(cells[1]).x, 5, 1e-3);
  EXPECT_NEAR(TopLeft(cells[4]).y, 8 + 2 * 55, 1e-3);

  // Inactive children leave no hole.
  cells[0]->gameObject()->SetActive(false);
  Canvas::ForceUpdateCanvases();
  // The second cell is now the first active one and moves into the right column.
  EXPECT_NEAR(TopLeft(cells[1]).x, 115, 1e-3);
}

TEST_F(UiTest, ContentSizeFitterGrowsWithTheGrid) {
  RectTransform* content = Element("Content", {0, 0}, {220, 10});
  content->pivot = {0.5f, 1};
  auto* grid = content->gameObject()->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 40};
  grid->spacing = {20, 10};
  // The column count is left at its default of two, so seven cells make four rows.
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  auto* fit = content->gameObject()->AddComponent<ContentSizeFitter>();
  fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  for (int i = 0; i < 7; ++i) Element("Row", {0, 0}, {1, 1}, content);
  Canvas::ForceUpdateCanvases();
  // The fitted height replaces the initial 10: 160 for the rows and 30 for the gaps.
  EXPECT_FLOAT_EQ(content->rect().height, 4 * 40 + 3 * 10);
}

TEST_F(UiTest, RowAndColumnGroupsStackTheirChildren) {
  RectTransform* row = Element("Row", {0, 0}, {400, 60});
  auto* h = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
  h->spacing = 10;
  h->padding = {20, 20, 5, 5};
  h->childAlignment = TextAnchor::MiddleLeft;
  RectTransform* a = Element("A", {0, 0}, {50, 20}, row);
  RectTransform* b = Element("B", {0, 0}, {80, 40}, row);
  Canvas::ForceUpdateCanvases();
  float left = row->ScreenRect().x;
  EXPECT_NEAR(a->ScreenRect().x - left, 20, 1e-3);
  // Padding 20, then the first child's 50 and the spacing of 10.
  EXPECT_NEAR(b->ScreenRect().x - left, 80, 1e-3);
  EXPECT_NEAR(b->ScreenRect().center().y, row->ScreenRect().center().y, 1e-3);  // middle aligned

  // Controlled and expanded: the children share the width inside the padding.
  h->childControlWidth = h->childForceExpandWidth = true;
  h->childControlHeight = true;
  Canvas::ForceUpdateCanvases();
  // Both children get the same 175, although their own widths were 50 and 80.
  EXPECT_NEAR(a->rect().width, (400 - 40 - 10) / 2.0f, 1e-3);
  // The row's 60 less 5 of padding above and below.
  EXPECT_NEAR(b->rect().height, 50, 1e-3);

  RectTransform* column = Element("Column", {0, 0}, {200, 300});
  auto* v = column->gameObject()->AddComponent<VerticalLayoutGroup>();
  v->spacing = 8;
  RectTransform* top = Element("Top", {0, 0}, {100, 30}, column);
  RectTransform* next = Element("Next", {0, 0}, {100, 30}, column);
  Canvas::ForceUpdateCanvases();
  EXPECT_NEAR(column->ScreenRect().yMax() - top->ScreenRect().yMax(), 0, 1e-3);
  // With y up, the gap is the lower edge of the first child minus the upper edge of the second.
  EXPECT_NEAR(top->ScreenRect().y - next->ScreenRect().yMax(), 8, 1e-3);
}

// The layout keeps each element's interface components from one frame to the next; adding and
// removing them on a laid-out element must show in the very next layout (a stale entry would
// point at a freed component).
TEST_F(UiTest, ComponentsAddedOrRemovedAfterLayoutTakeEffectAtOnce) {
  engine::Image* a = Box("A", {0, 0}, {100, 100});
  Box("B", {300, 0}, {100, 100});
  Frame();
  engine::UiSystem& ui = engine::UiSystem::Get();
  EXPECT_EQ(ui.stats().graphics, 2);
  EXPECT_TRUE(ui.IsShown(*a->gameObject()));

  auto* group = a->gameObject()->AddComponent<engine::CanvasGroup>();
  group->alpha = 0.0f;
  Frame();
  EXPECT_FALSE(ui.IsShown(*a->gameObject()));

  engine::Destroy(a);
  engine::Destroy(group);
  // Neither pointer may be used after this frame, which is why a is assigned anew below.
  Frame();  // the destroys run at the end of this frame
  Frame();
  // Only B is left: the object of A still exists but has lost its image.
  EXPECT_EQ(ui.stats().graphics, 1);
  a = Element("A2", {0, 0}, {100, 100})->gameObject()->AddComponent<engine::Image>();
  Frame();
  EXPECT_EQ(ui.stats().graphics, 2);
  EXPECT_TRUE(ui.IsShown(*a->gameObject()));
}
