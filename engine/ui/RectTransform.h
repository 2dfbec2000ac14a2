#pragma once
// The transform of interface elements: a rectangle placed relative to its parent's rectangle by
// anchors (fractions of the parent, 0 = left/bottom, 1 = right/top), a pivot (fraction of its
// own rectangle), a size delta and an anchored position, all in canvas units (reference pixels
// when the canvas has a scaler). With both anchors equal, sizeDelta is the size; with anchors
// spread, sizeDelta is added to the spread (0 fills it).
//
// The canvas lays its elements out every frame; rect() and the corner queries compute the
// answer from the current fields at once, so code may change a field and read the result in the
// same frame. Moving the object through Transform::SetLocalPosition moves its anchored position.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Canvas;
class Graphic;
class IMeshModifier;

class RectTransform : public Transform {
  VELMAR_COMPONENT(RectTransform)
 public:
  RectTransform() { _isRect = true; }
  enum class Axis { Horizontal, Vertical };

  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 sizeDelta{100.0f, 100.0f};
  glm::vec2 anchoredPosition{0.0f, 0.0f};  // pivot relative to the anchor reference point

  // Offsets of the lower-left and upper-right corners from their anchors.
  glm::vec2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
  glm::vec2 offsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1.0f) - pivot); }
  void SetOffsetMin(glm::vec2 value);
  void SetOffsetMax(glm::vec2 value);
  // Fills the parent, inset by nothing.
  void Stretch();
  void SetSizeWithCurrentAnchors(Axis axis, float size);

  // Own rectangle in local space: the pivot is at (0, 0).
  Rect rect() const;
  // Map from local space to screen pixels (origin bottom-left, y up); the identity outside a canvas.
  UiMatrix LocalToScreen() const;
  // Bottom-left, top-left, top-right, bottom-right, like the usual engines. Screen pixels, y up.
  void GetWorldCorners(glm::vec3 (&out)[4]) const;
  void GetLocalCorners(glm::vec3 (&out)[4]) const;
  // Screen pixels (y up) to local space; false when the element is scaled to nothing.
  bool ScreenPointToLocal(glm::vec2 screen, glm::vec2& local) const;
  Rect ScreenRect() const;  // axis-aligned bounds of the corners, screen pixels, y up

  // The root canvas this element is drawn by, or nullptr.
  Canvas* rootCanvas() const;

  // What the last layout pass computed (valid after one frame, or Canvas::ForceUpdateCanvases).
  const Rect& laidOutRect() const { return _rect; }
  const UiMatrix& laidOutMatrix() const { return _matrix; }

  static void DeclareFields(Fields<RectTransform>& f);

 private:
  friend class UiSystem;
  // Places this rectangle inside `parent` (parent's local space); returns the pivot position.
  glm::vec2 Place(const Rect& parent, Rect& own) const;
  UiMatrix LocalMatrix(glm::vec2 pivotPosition) const;
  glm::vec2 EffectiveAnchoredPosition() const;
  // Pulls a move made through the plain Transform into anchoredPosition, then writes the
  // position the layout found back, so the scene graph agrees with the canvas.
  void SyncPosition(glm::vec2 pivotPosition);
  void ApplyTemplateOffsets();

  Rect _rect;
  UiMatrix _matrix;
  glm::vec2 _layoutPosition{0.0f};
  bool _hasLayoutPosition = false;
  // Templates may give offsets instead of size and position; applied once the fields are read.
  glm::vec2 _templateOffsetMin{kUnset};
  glm::vec2 _templateOffsetMax{kUnset};
  static constexpr float kUnset = -1.0e30f;

  // The components of this element the layout and the batch use, found once per change of the
  // object's component list instead of by casts every frame. Never copied with the element.
  enum Role : std::uint8_t {
    kCanvasGroup = 1,
    kLayoutGroup = 2,
    kFitter = 4,
    kMask = 8,
    kRectMask = 16,
    kText = 32,
    kGraphic = 64,
    kModifier = 128
  };
  struct Part {
    Component* component;
    Graphic* graphic;         // kGraphic
    IMeshModifier* modifier;  // kModifier
    std::uint8_t roles;
  };
  struct PartCache {
    std::vector<Part> parts;
    std::uint32_t version = 0;
    bool built = false;
    PartCache() = default;
    PartCache(const PartCache&) {}
    PartCache& operator=(const PartCache&) {
      parts.clear();
      built = false;
      return *this;
    }
  };
  const std::vector<Part>& Parts() const;
  mutable PartCache _parts;
};

}  // namespace engine
