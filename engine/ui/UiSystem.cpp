#include "engine/ui/UiSystem.h"

#include <algorithm>

#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

UiSystem& UiSystem::Get() {
  static UiSystem s;
  return s;
}

void UiSystem::Install() {
  if (_installed) return;
  _installed = true;
  World::Get().AddFrameSystem(FramePhase::Render, [] { UiSystem::Get().Update(); });
}

void UiSystem::AddCanvas(Canvas* canvas) {
  if (std::find(_canvases.begin(), _canvases.end(), canvas) == _canvases.end()) _canvases.push_back(canvas);
  Invalidate();
}

void UiSystem::RemoveCanvas(Canvas* canvas) {
  std::erase(_canvases, canvas);
  // Layout pointers may name objects of that canvas.
  Invalidate();
  _order.clear();
  _nodes.clear();
  _draws.clear();
}

void UiSystem::Update() {
  Layout();
  BuildBatch();
}

void UiSystem::EnsureLayout() {
  // Objects made or destroyed since (a destroy outside a frame runs at once) may leave the
  // layout's pointers stale.
  if (_layoutFrame != Time::frameCount || _liveObjects != Object::LiveCount()) Layout();
}

void UiSystem::Layout() {
  _screenWidth = Device::screenWidth();
  _screenHeight = Device::screenHeight();
  _order.clear();
  for (Canvas* c : _canvases)
    if (c->IsActiveAndEnabled() && c->isRootCanvas()) _order.push_back(c);
  // Insertion sort: stable, and unlike std::stable_sort it needs no buffer (a frame allocates nothing).
  for (std::size_t i = 1; i < _order.size(); ++i)
    for (std::size_t j = i; j > 0 && _order[j - 1]->sortingOrder > _order[j]->sortingOrder; --j)
      std::swap(_order[j - 1], _order[j]);
  _nodes.clear();
  _draws.clear();
  Inherited root;
  root.clip = {0, 0, float(_screenWidth), float(_screenHeight)};
  for (Canvas* c : _order) {
    float scale = c->scaleFactor();
    glm::vec2 size = glm::vec2(float(_screenWidth), float(_screenHeight)) / scale;
    Rect rect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    UiMatrix m = c->RootMatrix();
    Visit(c->gameObject(), rect, m, root, scale, &rect, &m);
  }
  _stats.canvases = int(_order.size());
  _stats.elements = int(_nodes.size());
  _stats.graphics = int(_draws.size());
  _layoutFrame = Time::frameCount;
  _liveObjects = Object::LiveCount();
}

void UiSystem::Visit(GameObject* obj, const Rect& parentRect, const UiMatrix& parentMatrix, Inherited st, float scale,
                     const Rect* fixedRect, const UiMatrix* fixedMatrix) {
  auto* rt = dynamic_cast<RectTransform*>(obj->transform());
  if (!rt && !fixedRect) return;  // a plain object under a canvas is not part of the interface
  LayoutGroup* group = nullptr;
  ContentSizeFitter* fitter = nullptr;
  Text* text = nullptr;
  bool clips = false, hideGraphic = false;
  for (auto& cp : obj->components()) {
    Component* c = cp.get();
    if (!c->enabled()) continue;
    if (auto* g = dynamic_cast<CanvasGroup*>(c)) {
      st.alpha = g->ignoreParentGroups ? g->alpha : st.alpha * g->alpha;
      st.blocksRaycasts = (g->ignoreParentGroups || st.blocksRaycasts) && g->blocksRaycasts;
      st.interactable = (g->ignoreParentGroups || st.interactable) && g->interactable;
    } else if (auto* lg = dynamic_cast<LayoutGroup*>(c)) {
      group = lg;
    } else if (auto* f = dynamic_cast<ContentSizeFitter*>(c)) {
      fitter = f;
    } else if (auto* m = dynamic_cast<Mask*>(c)) {
      clips = true;
      hideGraphic = !m->showMaskGraphic;
    } else if (dynamic_cast<RectMask2D*>(c)) {
      clips = true;
    } else if (auto* t = dynamic_cast<Text*>(c)) {
      text = t;
    }
  }

  Rect own;
  UiMatrix matrix;
  if (fixedRect) {
    own = *fixedRect;
    matrix = *fixedMatrix;
    if (rt) {
      rt->_rect = own;
      rt->_matrix = matrix;
    }
  } else {
    rt->ApplyTemplateOffsets();
    if (fitter && (fitter->horizontalFit != ContentSizeFitter::FitMode::Unconstrained ||
                   fitter->verticalFit != ContentSizeFitter::FitMode::Unconstrained)) {
      Rect current;
      rt->Place(parentRect, current);
      glm::vec2 want = group ? group->PreferredSize(current) : text ? text->PreferredSize() : current.size();
      glm::vec2 spread = parentRect.size() * (rt->anchorMax - rt->anchorMin);
      if (fitter->horizontalFit == ContentSizeFitter::FitMode::PreferredSize) rt->sizeDelta.x = want.x - spread.x;
      if (fitter->verticalFit == ContentSizeFitter::FitMode::PreferredSize) rt->sizeDelta.y = want.y - spread.y;
    }
    glm::vec2 pivotPos = rt->Place(parentRect, own);
    rt->SyncPosition(pivotPos);
    matrix = parentMatrix * rt->LocalMatrix(pivotPos);
    rt->_rect = own;
    rt->_matrix = matrix;
  }

  auto index = static_cast<std::uint32_t>(_nodes.size());
  _nodes.push_back({obj, rt, st.clip, st.alpha, st.blocksRaycasts, false, 0});
  bool hasGraphic = false;
  for (auto& cp : obj->components())
    if (auto* g = dynamic_cast<Graphic*>(cp.get()); g && g->enabled()) {
      hasGraphic = true;
      _draws.push_back({g, index, scale, !hideGraphic});
    }
  _nodes[index].hasGraphic = hasGraphic;
  if (group) group->SetChildLayout(own);
  Inherited child = st;
  if (clips) child.clip = st.clip.Intersect(matrix.Bounds(own));
  for (std::size_t i = 0; i < obj->children().size(); ++i) {
    GameObject* ch = obj->children()[i].get();
    if (ch->activeSelf()) Visit(ch, own, matrix, child, scale);
  }
  _nodes[index].end = static_cast<std::uint32_t>(_nodes.size());
}

namespace {
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

void UiSystem::BuildBatch() {
  const float sh = float(_screenHeight);
  _batch.Begin(_screenWidth, _screenHeight);
  for (const Draw& d : _draws) {
    if (!d.visible) continue;
    const Node& n = _nodes[d.node];
    if (n.alpha <= 0 || !n.rect) continue;
    Graphic* g = d.graphic;
    glm::vec4 tint = g->CurrentTint().ToVec4();
    tint.a *= n.alpha;
    if (tint.a <= 0) continue;
    _mesh.Clear();
    g->Populate(_mesh, n.rect->_rect, d.scale);
    if (_mesh.quads.empty()) continue;
    for (auto& cp : n.object->components())
      if (auto* m = dynamic_cast<IMeshModifier*>(cp.get())) m->ModifyMesh(_mesh, n.rect->_rect);
    const UiMatrix& M = n.rect->_matrix;
    UiClipRect clip{n.clip.x, sh - n.clip.yMax(), n.clip.width, n.clip.height};
    for (const UiQuad& q : _mesh.quads) {
      UiVertex v[4];
      for (int k = 0; k < 4; ++k) {
        glm::vec2 p = M.Apply(q.position[k]);
        v[k].position = {p.x, sh - p.y};
        v[k].uv = q.uv[k];
        glm::vec4 c = q.color[k] * tint;
        v[k].color = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
      }
      _batch.AddQuad(v, q.texture, clip);
    }
  }
  _stats.quads = int(_batch.quadCount());
  _stats.runs = int(_batch.runs().size());
}

void UiSystem::RaycastAll(glm::vec2 p, std::vector<Graphic*>& out) {
  EnsureLayout();
  out.clear();
  for (std::size_t i = _draws.size(); i-- > 0;) {
    const Draw& d = _draws[i];
    Graphic* g = d.graphic;
    if (!g->raycastTarget) continue;
    const Node& n = _nodes[d.node];
    if (!n.blocksRaycasts || !n.rect || !n.clip.Contains(p)) continue;
    UiMatrix inv;
    if (!n.rect->_matrix.Invert(inv)) continue;
    glm::vec2 local = inv.Apply(p);
    if (!n.rect->_rect.Contains(local) || !g->IsRaycastLocationValid(local)) continue;
    out.push_back(g);
  }
}

Graphic* UiSystem::Raycast(glm::vec2 screen) {
  static thread_local std::vector<Graphic*> hits;
  RaycastAll(screen, hits);
  return hits.empty() ? nullptr : hits.front();
}

bool UiSystem::NodeShown(std::uint32_t index) const {
  const Node& n = _nodes[index];
  if (n.alpha <= 0) return false;
  if (n.rect) {
    Rect sr = n.rect->_matrix.Bounds(n.rect->_rect);
    bool inClip = (sr.width <= 0 || sr.height <= 0) ? n.clip.Contains(sr.center()) : sr.Overlaps(n.clip);
    if (!inClip) return false;
  }
  if (!n.hasGraphic) return true;
  for (const Draw& d : _draws)
    if (d.node == index && d.visible && d.graphic->EffectiveAlpha() > 0) return true;
  for (std::uint32_t j = index + 1; j < n.end; j = _nodes[j].end)
    if (NodeShown(j)) return true;
  return false;
}

bool UiSystem::IsShown(const GameObject& obj) {
  if (!obj.activeInHierarchy()) return false;
  Layout();
  for (std::uint32_t i = 0; i < _nodes.size(); ++i)
    if (_nodes[i].object == &obj) return NodeShown(i);
  // Not laid out: an interface element outside any canvas is not on screen.
  return dynamic_cast<RectTransform*>(obj.transform()) == nullptr;
}

}  // namespace engine
