/*
 * Resolves an element's rect from its anchors, pivot, sizeDelta and anchoredPosition against the
 * parent's space, climbing until it meets a root canvas. Rects and screen matrices are computed
 * anew on each call, so a deep hierarchy makes each query longer. Local space has its origin at
 * the pivot. Offsets read from a template are folded in by rect(), and SyncPosition carries moves
 * made through localPosition into anchoredPosition. The component roles, by contrast, are cached
 * per object.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"

namespace engine {

// The returned reference is to the cached list, which is rebuilt in place when componentsVersion
// differs, so don't hold it across component changes. Entries keep component order, which mesh
// modifiers depend on, and their pointers own nothing.
const std::vector<RectTransform::Part>& RectTransform::Parts() const {
  GameObject* go = gameObject();
  if (!go) {
    _parts.parts.clear();
    return _parts.parts;
  }
  if (_parts.built && _parts.version == go->componentsVersion()) return _parts.parts;
  _parts.parts.clear();
  for (auto& cp : go->components()) {
    Component* c = cp.get();
    // IMeshModifier is not a Component, so this is a cast across to another base. Roles are bits
    // because one component can match several tests.
    Part p{c, dynamic_cast<Graphic*>(c), dynamic_cast<IMeshModifier*>(c), 0};
    if (dynamic_cast<CanvasGroup*>(c)) p.roles |= kCanvasGroup;
    if (dynamic_cast<LayoutGroup*>(c)) p.roles |= kLayoutGroup;
    if (dynamic_cast<ContentSizeFitter*>(c)) p.roles |= kFitter;
    if (dynamic_cast<Mask*>(c)) p.roles |= kMask;
    if (dynamic_cast<RectMask2D*>(c)) p.roles |= kRectMask;
    if (dynamic_cast<Text*>(c)) p.roles |= kText;
    if (p.graphic) p.roles |= kGraphic;
    if (p.modifier) p.roles |= kModifier;
    if (p.roles) _parts.parts.push_back(p);
  }
  _parts.version = go->componentsVersion();
  _parts.built = true;
  return _parts.parts;
}

// Moves the lower-left edges and keeps the upper-right ones. With pivot 0.5, sizeDelta 100 and
// position 0, going from -50 to -30 gives sizeDelta 80 and position 10, so the far edge stays at
// 10 + 40 = 50.
void RectTransform::SetOffsetMin(glm::vec2 value) {
  glm::vec2 delta = value - offsetMin();
  sizeDelta -= delta;
  anchoredPosition += delta * (glm::vec2(1.0f) - pivot);
}

void RectTransform::SetOffsetMax(glm::vec2 value) {
  glm::vec2 delta = value - offsetMax();
  sizeDelta += delta;
  anchoredPosition += delta * pivot;
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int i = axis == Axis::Horizontal ? 0 : 1;
  float parentSize = 0;
  if (auto* p = dynamic_cast<RectTransform*>(parent())) parentSize = p->rect().size()[i];
  // The anchors already contribute their share of the parent: spanning all of a 400 wide parent, a
  // size of 300 needs sizeDelta -100.
  sizeDelta[i] = size - parentSize * (anchorMax[i] - anchorMin[i]);
}

// Includes a localPosition change made since the last SyncPosition, so queries see the move before
// it is folded in. Until the first sync there is nothing to compare with and localPosition is
// ignored.
glm::vec2 RectTransform::EffectiveAnchoredPosition() const {
  glm::vec2 a = anchoredPosition;
  if (_hasLayoutPosition) a += glm::vec2(localPosition()) - _layoutPosition;
  return a;
}

// Returns the pivot in the parent's space and sets `own` relative to that pivot. In a 400x200
// parent centred on its origin, centred anchors and pivot with size 100x40 and position (10, 0)
// return (10, 0) and set `own` to (-50, -20, 100, 40).
glm::vec2 RectTransform::Place(const Rect& parent, Rect& own) const {
  glm::vec2 aMin = parent.min() + parent.size() * anchorMin;
  glm::vec2 aMax = parent.min() + parent.size() * anchorMax;
  glm::vec2 pos = EffectiveAnchoredPosition();
  glm::vec2 mn = aMin + pos - sizeDelta * pivot;
  glm::vec2 mx = aMax + pos + sizeDelta * (glm::vec2(1.0f) - pivot);
  glm::vec2 size = mx - mn;
  glm::vec2 pivotPos = mn + size * pivot;
  own = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  return pivotPos;
}

UiMatrix RectTransform::LocalMatrix(glm::vec2 pivotPosition) const {
  // Only what shows on a flat screen: rotation about other axes folds the element like a card.
  glm::quat q = localRotation();
  glm::vec3 s = localScale();
  // The scaled axes are rotated in 3D and lose their z: turned 60 degrees about y, the element
  // draws at half its width.
  glm::vec3 x = q * glm::vec3(s.x, 0, 0);
  glm::vec3 y = q * glm::vec3(0, s.y, 0);
  return {{x.x, x.y}, {y.x, y.y}, pivotPosition};
}

void RectTransform::SyncPosition(glm::vec2 pivotPosition) {
  glm::vec3 lp = localPosition();
  // A difference from the last laid out position means that something wrote localPosition: from 10
  // to 25 adds 15 to anchoredPosition. This must happen before the write below, which would erase
  // the move.
  if (_hasLayoutPosition && (lp.x != _layoutPosition.x || lp.y != _layoutPosition.y))
    anchoredPosition += glm::vec2(lp) - _layoutPosition;
  if (lp.x != pivotPosition.x || lp.y != pivotPosition.y) SetLocalPosition({pivotPosition, lp.z});
  _layoutPosition = pivotPosition;
  _hasLayoutPosition = true;
}

void RectTransform::ApplyTemplateOffsets() {
  // Only x is tested, so kUnset there marks the whole vector as not given. Each setter keeps the
  // opposite edges, so applying the second does not disturb the first.
  if (_templateOffsetMin.x != kUnset) SetOffsetMin(_templateOffsetMin);
  if (_templateOffsetMax.x != kUnset) SetOffsetMax(_templateOffsetMax);
  // Cleared so that they apply once and do not override later changes on every rect() call.
  _templateOffsetMin = _templateOffsetMax = glm::vec2(kUnset);
}

Canvas* RectTransform::rootCanvas() const {
  Canvas* found = nullptr;
  // Goes on to the top instead of stopping at the first hit, so the outermost enabled canvas wins.
  for (GameObject* o = gameObject(); o; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>(); c && c->enabled()) found = c;
  return found;
}

namespace {
// The space a child of `parentObj` is laid out in: a rect transform's rect, or a root canvas
// (which may sit on a plain transform when made in code).
bool ParentSpace(const GameObject* parentObj, Rect& rect, UiMatrix& matrix, bool wantMatrix) {
  if (!parentObj) return false;
  // Tested before the rect transform, so a root canvas gives its canvas size, centred on the
  // origin, even when it has one.
  if (auto* c = parentObj->GetComponent<Canvas>(); c && c->enabled() && c->isRootCanvas()) {
    glm::vec2 size = c->canvasSize();
    rect = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    if (wantMatrix) matrix = c->RootMatrix();
    return true;
  }
  if (auto* p = dynamic_cast<RectTransform*>(parentObj->transform())) {
    rect = p->rect();
    if (wantMatrix) matrix = p->LocalToScreen();
    return true;
  }
  return false;
}
}  // namespace

Rect RectTransform::rect() const {
  // Changes the element despite const: pending template offsets are turned into sizeDelta and
  // anchoredPosition on the first read.
  const_cast<RectTransform*>(this)->ApplyTemplateOffsets();
  GameObject* self = gameObject();
  UiMatrix m;
  if (self)
    if (auto* c = self->GetComponent<Canvas>(); c && c->enabled() && c->isRootCanvas()) {
      glm::vec2 size = c->canvasSize();
      return {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    }
  Rect parentRect;
  if (self) ParentSpace(self->parent(), parentRect, m, false);
  Rect own;
  Place(parentRect, own);
  return own;
}

UiMatrix RectTransform::LocalToScreen() const {
  GameObject* self = gameObject();
  if (!self) return {};
  if (auto* c = self->GetComponent<Canvas>(); c && c->enabled() && c->isRootCanvas()) return c->RootMatrix();
  Rect parentRect;
  UiMatrix parentMatrix;
  if (!ParentSpace(self->parent(), parentRect, parentMatrix, true)) return {};
  Rect own;
  glm::vec2 pivotPos = Place(parentRect, own);
  // The right-hand matrix applies first: from local space to the parent's, then to the screen.
  return parentMatrix * LocalMatrix(pivotPos);
}

void RectTransform::GetLocalCorners(glm::vec3 (&out)[4]) const {
  Rect r = rect();
  // Bottom-left, top-left, top-right, bottom-right, unlike UiQuad, which starts at the top-left.
  out[0] = {r.x, r.y, 0};
  out[1] = {r.x, r.yMax(), 0};
  out[2] = {r.xMax(), r.yMax(), 0};
  out[3] = {r.xMax(), r.y, 0};
}

void RectTransform::GetWorldCorners(glm::vec3 (&out)[4]) const {
  GetLocalCorners(out);
  UiMatrix m = LocalToScreen();
  for (auto& c : out) c = glm::vec3(m.Apply(glm::vec2(c)), 0.0f);
}

Rect RectTransform::ScreenRect() const { return LocalToScreen().Bounds(rect()); }

bool RectTransform::ScreenPointToLocal(glm::vec2 screen, glm::vec2& local) const {
  UiMatrix inv;
  // A scale of 0 on an axis leaves no inverse; `local` then keeps its old value.
  if (!LocalToScreen().Invert(inv)) return false;
  local = inv.Apply(screen);
  return true;
}

void RectTransform::DeclareFields(Fields<RectTransform>& f) {
  // offsetMin and offsetMax go to holding fields, because converting them needs the final pivot,
  // sizeDelta and anchoredPosition.
  f("anchorMin", &RectTransform::anchorMin)("anchorMax", &RectTransform::anchorMax)("pivot", &RectTransform::pivot)(
      "sizeDelta", &RectTransform::sizeDelta)("anchoredPosition", &RectTransform::anchoredPosition)(
      "offsetMin", &RectTransform::_templateOffsetMin)("offsetMax", &RectTransform::_templateOffsetMax);
}

}  // namespace engine
