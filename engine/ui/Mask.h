#pragma once
// Clipping of children to an element's rect (scroll view viewports). Both clip to the axis-
// aligned screen rect of the element, as a scissor rect in the batch; nested masks intersect.
// Pointers outside the clip do not reach the clipped children.
#include "engine/core/Reflection.h"

namespace engine {

// Clips to the rect of the element's own graphic, which it can hide.
class Mask : public Component {
  VELMAR_COMPONENT(Mask)
 public:
  bool showMaskGraphic = true;  // false: the graphic only shapes the clip (and still takes hits)
  static void DeclareFields(Fields<Mask>& f) { f("showMaskGraphic", &Mask::showMaskGraphic); }
};

// Clips to the element's rect; needs no graphic.
class RectMask2D : public Component {
  VELMAR_COMPONENT(RectMask2D)
};

}  // namespace engine
