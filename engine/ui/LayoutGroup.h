#pragma once
// Layout groups place their children instead of the children's own anchors: the canvas asks the
// group while laying out, before it lays out the children. A ContentSizeFitter on the same
// object sizes it to what the group needs (scroll view content that grows with its rows).
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Reflection.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class RectTransform;

class LayoutGroup : public Component {
 public:
  glm::vec4 padding{0.0f};  // left, right, top, bottom, canvas units
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Size the children need inside the padding, given the object's current rect.
  virtual glm::vec2 PreferredSize(const Rect& own) const = 0;
  // Writes anchors, sizes and positions of the active children for the object's rect.
  virtual void SetChildLayout(const Rect& own) = 0;

 protected:
  // Active children with rect transforms, in order (reused buffer).
  void CollectChildren() const;
  mutable std::vector<RectTransform*> _children;
  // Offset of a block of `needed` inside `available` by the alignment, 0..1 per axis (y from the top).
  glm::vec2 AlignmentFraction() const;
  template <class F> static void DeclareGroupFields(F& f);
};

class GridLayoutGroup : public LayoutGroup {
  VELMAR_COMPONENT(GridLayoutGroup)
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
  glm::vec2 cellSize{100.0f, 100.0f};
  glm::vec2 spacing{0.0f};
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  // Columns and rows for `count` children in a rect of `width` x `height`.
  glm::ivec2 GridSize(int count, const Rect& own) const;
  glm::vec2 PreferredSize(const Rect& own) const override;
  void SetChildLayout(const Rect& own) override;
  static void DeclareFields(Fields<GridLayoutGroup>& f);
};

// A row (Horizontal) or column (Vertical) of children.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0.0f;
  bool childControlWidth = false;  // sets the children's widths (else keeps their own)
  bool childControlHeight = false;
  bool childForceExpandWidth = false;  // with control: spread the children over the free space
  bool childForceExpandHeight = false;

 protected:
  glm::vec2 Preferred(const Rect& own, int axis) const;
  void Arrange(const Rect& own, int axis);
  template <class F> static void DeclareLineFields(F& f);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  VELMAR_COMPONENT(HorizontalLayoutGroup)
 public:
  glm::vec2 PreferredSize(const Rect& own) const override { return Preferred(own, 0); }
  void SetChildLayout(const Rect& own) override { Arrange(own, 0); }
  static void DeclareFields(Fields<HorizontalLayoutGroup>& f);
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  VELMAR_COMPONENT(VerticalLayoutGroup)
 public:
  glm::vec2 PreferredSize(const Rect& own) const override { return Preferred(own, 1); }
  void SetChildLayout(const Rect& own) override { Arrange(own, 1); }
  static void DeclareFields(Fields<VerticalLayoutGroup>& f);
};

class ContentSizeFitter : public Component {
  VELMAR_COMPONENT(ContentSizeFitter)
 public:
  enum class FitMode { Unconstrained, PreferredSize };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  static void DeclareFields(Fields<ContentSizeFitter>& f);
};

}  // namespace engine
