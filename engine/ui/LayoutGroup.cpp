/*
 * Measures and places the active children of a layout group, as a grid or as a single row or
 * column. Both the preferred size and the placement start by refilling the shared `_children`
 * buffer, so neither depends on the other having run. Positions are worked out from the parent's
 * top-left corner with y down, and PlaceChild turns them into anchors, sizeDelta and
 * anchoredPosition with y up. Rows and columns share one implementation that indexes vectors by
 * axis, 0 for x and 1 for y.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {
const std::vector<std::pair<std::string, TextAnchor>>& AnchorNames() {
  static const std::vector<std::pair<std::string, TextAnchor>> names = {
      {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
  return names;
}

// Puts a child's top-left corner at `topLeft` (from the parent's top-left, y down) with `size`.
void PlaceChild(RectTransform& child, const Rect& parent, glm::vec2 topLeft, glm::vec2 size) {
  (void)parent;
  // With both anchors on the same point sizeDelta is the size itself. The child's own anchors are
  // overwritten.
  child.anchorMin = child.anchorMax = {0.0f, 1.0f};
  child.sizeDelta = size;
  // anchoredPosition locates the pivot, not the corner, and y flips to up: top-left (10, 20), size
  // (100, 40) and a centred pivot give (60, -40).
  child.anchoredPosition = {topLeft.x + size.x * child.pivot.x, -(topLeft.y + size.y * (1.0f - child.pivot.y))};
}
}  // namespace

// The template body is in this .cpp, so only code here can instantiate it implicitly.
template <class F> void LayoutGroup::DeclareGroupFields(F& f) {
  f("padding", &LayoutGroup::padding);
  f.Enum("childAlignment", &LayoutGroup::childAlignment, AnchorNames());
}

// Inactive children and those with a plain transform are skipped and leave no gap. The buffer is
// mutable so that the const measuring methods can fill it; its contents last until the next call.
void LayoutGroup::CollectChildren() const {
  _children.clear();
  for (auto& ch : gameObject()->children())
    if (ch->activeSelf())
      if (auto* rt = dynamic_cast<RectTransform*>(ch->transform())) _children.push_back(rt);
}

glm::vec2 LayoutGroup::AlignmentFraction() const {
  // Needs TextAnchor to run row by row, three to a row, from UpperLeft at 0. MiddleRight is 5, so
  // x is 2 * 0.5 = 1 and y is 1 * 0.5 = 0.5.
  int a = static_cast<int>(childAlignment);
  return {float(a % 3) * 0.5f, float(a / 3) * 0.5f};
}

// Never returns less than 1 on either axis, even for no children or a rect smaller than a cell.
// Without a fixed count, the rect limits the cells along startAxis and the other axis grows with
// the number of children.
glm::ivec2 GridLayoutGroup::GridSize(int count, const Rect& own) const {
  int cols = 1, rows = 1;
  if (constraint == Constraint::FixedColumnCount) {
    cols = std::max(1, constraintCount);
    // Division rounded up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
    rows = std::max(1, (count + cols - 1) / cols);
  } else if (constraint == Constraint::FixedRowCount) {
    rows = std::max(1, constraintCount);
    cols = std::max(1, (count + rows - 1) / rows);
  } else {
    float w = own.width - padding.x - padding.y;
    float h = own.height - padding.z - padding.w;
    if (startAxis == Axis::Horizontal) {
      // n cells take n * cell + (n - 1) * spacing, so n is at most (w + spacing) / (cell +
      // spacing): width 320, cells of 100 and spacing 10 give 330 / 110 = 3. The 0.001 keeps an
      // exact fit from losing a column to float rounding.
      cols = std::max(1, int(std::floor((w + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
      rows = std::max(1, (count + cols - 1) / cols);
    } else {
      rows = std::max(1, int(std::floor((h + spacing.y + 0.001f) / (cellSize.y + spacing.y))));
      cols = std::max(1, (count + rows - 1) / rows);
    }
  }
  return {cols, rows};
}

glm::vec2 GridLayoutGroup::PreferredSize(const Rect& own) const {
  CollectChildren();
  glm::ivec2 g = GridSize(int(_children.size()), own);
  return {padding.x + padding.y + g.x * cellSize.x + std::max(0, g.x - 1) * spacing.x,
          padding.z + padding.w + g.y * cellSize.y + std::max(0, g.y - 1) * spacing.y};
}

void GridLayoutGroup::SetChildLayout(const Rect& own) {
  CollectChildren();
  int count = int(_children.size());
  if (count == 0) return;
  glm::ivec2 g = GridSize(count, own);
  int perMain = startAxis == Axis::Horizontal ? g.x : g.y;
  // Counts the cells really occupied, so that alignment moves the block of children and not the
  // grid's capacity. Two children in a three-column row make cellsX 2; with cells of 100 and
  // spacing 10 the block is 210 wide.
  int cellsX = startAxis == Axis::Horizontal ? std::min(g.x, count) : std::min(g.x, (count + perMain - 1) / perMain);
  int cellsY = startAxis == Axis::Horizontal ? std::min(g.y, (count + perMain - 1) / perMain) : std::min(g.y, count);
  glm::vec2 required(cellsX * cellSize.x + (cellsX - 1) * spacing.x, cellsY * cellSize.y + (cellsY - 1) * spacing.y);
  glm::vec2 available(own.width - padding.x - padding.y, own.height - padding.z - padding.w);
  glm::vec2 align = AlignmentFraction();
  // The free space is not clamped: a centred block 400 wide in 320 starts at -40 from the padding
  // edge and overflows both sides equally.
  glm::vec2 start(padding.x + (available.x - required.x) * align.x, padding.z + (available.y - required.y) * align.y);
  int corner = static_cast<int>(startCorner);
  for (int i = 0; i < count; ++i) {
    // Child 5 with three cells per line lands at column 2, row 1 when filling rows, and at column
    // 1, row 2 when filling columns.
    int x = startAxis == Axis::Horizontal ? i % perMain : i / perMain;
    int y = startAxis == Axis::Horizontal ? i / perMain : i % perMain;
    // Odd corners are the right ones, and values 2 and 3 the lower ones. Mirroring within the
    // occupied cells keeps the block where the alignment put it.
    if (corner % 2 == 1) x = cellsX - 1 - x;
    if (corner / 2 == 1) y = cellsY - 1 - y;
    PlaceChild(*_children[std::size_t(i)], own,
               start + glm::vec2(x * (cellSize.x + spacing.x), y * (cellSize.y + spacing.y)), cellSize);
  }
}

void GridLayoutGroup::DeclareFields(Fields<GridLayoutGroup>& f) {
  DeclareGroupFields(f);
  f("cellSize", &GridLayoutGroup::cellSize)("spacing", &GridLayoutGroup::spacing)("constraintCount",
                                                                                  &GridLayoutGroup::constraintCount);
  f.Enum("startCorner", &GridLayoutGroup::startCorner,
         {{"UpperLeft", Corner::UpperLeft},
          {"UpperRight", Corner::UpperRight},
          {"LowerLeft", Corner::LowerLeft},
          {"LowerRight", Corner::LowerRight}});
  f.Enum("startAxis", &GridLayoutGroup::startAxis, {{"Horizontal", Axis::Horizontal}, {"Vertical", Axis::Vertical}});
  f.Enum("constraint", &GridLayoutGroup::constraint,
         {{"Flexible", Constraint::Flexible},
          {"FixedColumnCount", Constraint::FixedColumnCount},
          {"FixedRowCount", Constraint::FixedRowCount}});
}

// Sums sizes along the axis and takes the largest across it: a row of 50x20 and 30x40 with spacing
// 10 needs 90x40 plus padding. It reads the children's current rects, which include sizes written
// by an earlier Arrange.
glm::vec2 HorizontalOrVerticalLayoutGroup::Preferred(const Rect& own, int axis) const {
  CollectChildren();
  int cross = 1 - axis;
  glm::vec2 pad(padding.x + padding.y, padding.z + padding.w);
  glm::vec2 size(0.0f);
  for (RectTransform* c : _children) {
    glm::vec2 s = c->rect().size();
    size[axis] += s[axis];
    size[cross] = std::max(size[cross], s[cross]);
  }
  // The test for empty matters because size() - 1 is unsigned and would wrap to a huge number.
  if (!_children.empty()) size[axis] += spacing * float(_children.size() - 1);
  (void)own;
  return size + pad;
}

void HorizontalOrVerticalLayoutGroup::Arrange(const Rect& own, int axis) {
  CollectChildren();
  if (_children.empty()) return;
  int cross = 1 - axis;
  bool control[2] = {childControlWidth, childControlHeight};
  bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
  glm::vec2 available(own.width - padding.x - padding.y, own.height - padding.z - padding.w);
  float n = float(_children.size());
  // An equal part of what the gaps leave: 300 with three children and spacing 15 gives 90 each.
  // Used only when both control and expand are set for the axis; control alone keeps the
  // children's lengths.
  float share = (available[axis] - spacing * (n - 1)) / n;
  float total = 0;
  for (RectTransform* c : _children) total += control[axis] && expand[axis] ? share : c->rect().size()[axis];
  total += spacing * (n - 1);
  glm::vec2 align = AlignmentFraction();
  // Children longer than the space start at the padding edge and overflow at the far end, whatever
  // the alignment.
  float cursor = (axis == 0 ? padding.x : padding.z) + std::max(0.0f, available[axis] - total) * align[axis];
  for (RectTransform* c : _children) {
    glm::vec2 s = c->rect().size();
    if (control[axis] && expand[axis]) s[axis] = share;
    // Across the line, control alone is enough to fill the space, and the alignment offset below
    // then becomes 0.
    if (control[cross]) s[cross] = available[cross];
    glm::vec2 topLeft;
    topLeft[axis] = cursor;
    topLeft[cross] = (cross == 0 ? padding.x : padding.z) + (available[cross] - s[cross]) * align[cross];
    PlaceChild(*c, own, topLeft, s);
    cursor += s[axis] + spacing;
  }
}

template <class F> void HorizontalOrVerticalLayoutGroup::DeclareLineFields(F& f) {
  DeclareGroupFields(f);
  f("spacing", &HorizontalOrVerticalLayoutGroup::spacing)("childControlWidth",
                                                          &HorizontalOrVerticalLayoutGroup::childControlWidth)(
      "childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight)(
      "childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)(
      "childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight);
}

void HorizontalLayoutGroup::DeclareFields(Fields<HorizontalLayoutGroup>& f) { DeclareLineFields(f); }
void VerticalLayoutGroup::DeclareFields(Fields<VerticalLayoutGroup>& f) { DeclareLineFields(f); }

void ContentSizeFitter::DeclareFields(Fields<ContentSizeFitter>& f) {
  std::vector<std::pair<std::string, FitMode>> modes = {{"Unconstrained", FitMode::Unconstrained},
                                                        {"PreferredSize", FitMode::PreferredSize}};
  f.Enum("horizontalFit", &ContentSizeFitter::horizontalFit, modes);
  f.Enum("verticalFit", &ContentSizeFitter::verticalFit, modes);
}

}  // namespace engine
