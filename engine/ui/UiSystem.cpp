/*
 * Lays out the interface, draws it into one batch of quads and answers hit and visibility
 * questions from the same data. Layout walks each active root canvas depth first and fills two
 * flat lists: nodes in pre-order and graphics in draw order, each graphic pointing at its node.
 * BuildBatch turns the graphics into pieces, gives overlapping pieces rising depths and emits them
 * sorted; hit tests read the graphics list backwards. The lists hold raw pointers, so Layout must
 * run before anything reads them once objects or canvases have changed.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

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
  // Emptied here, not just marked stale, so no pointer into the removed canvas stays in the lists
  // until the next Layout.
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
  // The loop counter is a member because Visit stores it in each Draw; BuildBatch notices the next
  // canvas by that index changing.
  for (_visiting = 0; _visiting < _order.size(); ++_visiting) {
    Canvas* c = _order[_visiting];
    float scale = c->scaleFactor();
    // Canvas units are pixels divided by the scale, with the origin in the middle: a 1920 by 1080
    // screen at scale 2 gives a 960 by 540 rect starting at (-480, -270).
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

// Lays out one object, records it, then recurses into its active children. `st` is passed by
// value, so what a canvas group or a mask changes reaches the descendants but never a sibling.
void UiSystem::Visit(GameObject* obj, const Rect& parentRect, const UiMatrix& parentMatrix, Inherited st, float scale,
                     const Rect* fixedRect, const UiMatrix* fixedMatrix) {
  Transform* tr = obj->transform();
  auto* rt = tr && tr->isRect() ? static_cast<RectTransform*>(tr) : nullptr;
  if (!rt && !fixedRect) return;  // a plain object under a canvas is not part of the interface
  LayoutGroup* group = nullptr;
  ContentSizeFitter* fitter = nullptr;
  Text* text = nullptr;
  bool clips = false, hideGraphic = false;
  static const std::vector<RectTransform::Part> kNoParts;
  // A root canvas on a plain transform has no parts and gets a node with a null rect, which is why
  // the later passes test n.rect before using it.
  const std::vector<RectTransform::Part>& parts = rt ? rt->Parts() : kNoParts;
  // Same precedence as the component's first role: a group, a layout, a fitter, a mask, a text.
  for (const RectTransform::Part& p : parts) {
    Component* c = p.component;
    if (!c->enabled()) continue;
    if (p.roles & RectTransform::kCanvasGroup) {
      auto* g = static_cast<CanvasGroup*>(c);
      // Nested groups multiply, so 0.5 inside 0.5 gives 0.25; a group that ignores its parents
      // starts again from its own alpha.
      st.alpha = g->ignoreParentGroups ? g->alpha : st.alpha * g->alpha;
      st.blocksRaycasts = (g->ignoreParentGroups || st.blocksRaycasts) && g->blocksRaycasts;
      st.interactable = (g->ignoreParentGroups || st.interactable) && g->interactable;
    } else if (p.roles & RectTransform::kLayoutGroup) {
      group = static_cast<LayoutGroup*>(c);
    } else if (p.roles & RectTransform::kFitter) {
      fitter = static_cast<ContentSizeFitter*>(c);
    } else if (p.roles & RectTransform::kMask) {
      clips = true;
      hideGraphic = !static_cast<Mask*>(c)->showMaskGraphic;
    } else if (p.roles & RectTransform::kRectMask) {
      clips = true;
    } else if (p.roles & RectTransform::kText) {
      text = static_cast<Text*>(c);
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
      // The rect is placed once with its old size because a layout group measures its preferred
      // size from it; the final Place below uses the new sizeDelta.
      Rect current;
      rt->Place(parentRect, current);
      glm::vec2 want = group ? group->PreferredSize(current) : text ? text->PreferredSize() : current.size();
      // The part of the size that comes from the anchors. With a parent 400 wide and anchors at
      // 0.25 and 0.75 the spread is 200, so a wanted width of 260 sets sizeDelta.x to 60.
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

  // Kept as an index because visiting the children appends to _nodes, which can move its storage
  // and would break a reference.
  auto index = static_cast<std::uint32_t>(_nodes.size());
  _nodes.push_back({obj, rt, st.clip, st.alpha, st.blocksRaycasts, false, 0});
  // A switched-off picture still makes this a picture element: shown only through a descendant.
  bool hasGraphic = false;
  // A switched-off picture still makes this a picture element: shown only through a descendant.
  for (const RectTransform::Part& p : parts)
    if (p.graphic) {
      hasGraphic = true;
      // Pushed before the children are visited, so a parent draws beneath its descendants.
      if (p.graphic->enabled()) _draws.push_back({p.graphic, index, _visiting, scale, !hideGraphic});
    }
  _nodes[index].hasGraphic = hasGraphic;
  // Has to come before the loop below, so that the children are placed from what the group has
  // just set.
  if (group) group->SetChildLayout(own);
  Inherited child = st;
  // Only the children get the narrower clip; this element's own node already took the inherited
  // one. The clip is an axis-aligned screen rectangle, so a rotated mask clips to its bounds.
  if (clips) child.clip = st.clip.Intersect(matrix.Bounds(own));
  for (std::size_t i = 0; i < obj->children().size(); ++i) {
    GameObject* ch = obj->children()[i].get();
    if (ch->activeSelf()) Visit(ch, own, matrix, child, scale);
  }
  // Known only after the whole subtree is in: a leaf at index 5 ends at 6, and NodeShown uses this
  // to jump over subtrees.
  _nodes[index].end = static_cast<std::uint32_t>(_nodes.size());
}

namespace {
// Clamps first, then rounds to nearest: 0.5 becomes 127.5 + 0.5, stored as 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

// Returns the same number for the same texture and clip within one batch, so comparing keys is
// comparing two integers. Numbers follow first use, which also makes the sort order repeatable.
std::uint32_t UiSystem::KeyIndex(const UiTextureKey& texture, const UiClipRect& clip) {
  for (std::uint32_t i = 0; i < _keys.size(); ++i)
    if (_keys[i].texture == texture && _keys[i].clip == clip) return i;
  _keys.push_back({texture, clip});
  return static_cast<std::uint32_t>(_keys.size() - 1);
}

namespace {
constexpr float kCell = 128.0f;  // pixels per side of the overlap grid
}

// Finishes the open piece, if there is one, by giving it a depth. It starts at depthBase and must
// reach at least the depth of each earlier piece it overlaps, plus one if the keys differ: over a
// depth 3 piece it gets 4 with another key, but 3 with the same key, so the two can still share a
// run.
void UiSystem::ClosePiece(int& depthBase) {
  if (!_pieceOpen) return;
  _pieceOpen = false;
  auto index = static_cast<std::uint32_t>(_pieces.size() - 1);
  Piece& p = _pieces.back();
  p.depth = depthBase;
  // Bounds become a range of grid cells: x from 100 to 300 covers columns 0 to 2. Clamping keeps
  // the index valid for a piece that ends exactly on the screen's edge.
  int cx0 = std::clamp(int(p.x0 / kCell), 0, _gridW - 1), cx1 = std::clamp(int(p.x1 / kCell), 0, _gridW - 1);
  int cy0 = std::clamp(int(p.y0 / kCell), 0, _gridH - 1), cy1 = std::clamp(int(p.y1 / kCell), 0, _gridH - 1);
  for (int cy = cy0; cy <= cy1; ++cy)
    for (int cx = cx0; cx <= cx1; ++cx)
      for (std::uint32_t j : _grid[std::size_t(cy * _gridW + cx)]) {
        const Piece& q = _pieces[j];
        // Pieces that merely touch along an edge do not overlap, so neighbours can keep the same
        // depth.
        if (q.x1 <= p.x0 || p.x1 <= q.x0 || q.y1 <= p.y0 || p.y1 <= q.y0) continue;
        p.depth = std::max(p.depth, q.depth + (q.key == p.key ? 0 : 1));
      }
  // Entered only after the search, so a piece never meets itself there.
  for (int cy = cy0; cy <= cy1; ++cy)
    for (int cx = cx0; cx <= cx1; ++cx) _grid[std::size_t(cy * _gridW + cx)].push_back(index);
}

void UiSystem::BuildBatch() {
  const float sh = float(_screenHeight);
  _batch.Begin(_screenWidth, _screenHeight);
  _staging.clear();
  _pieces.clear();
  _keys.clear();
  _gridW = std::max(1, int(std::ceil(float(_screenWidth) / kCell)));
  _gridH = std::max(1, int(std::ceil(float(_screenHeight) / kCell)));
  // The grid only grows, and clearing a cell keeps its memory, so steady frames reuse both.
  if (_grid.size() < std::size_t(_gridW * _gridH)) _grid.resize(std::size_t(_gridW * _gridH));
  for (auto& cell : _grid) cell.clear();
  _pieceOpen = false;
  int depthBase = 0, maxDepth = 0;
  std::uint32_t canvas = 0;

  for (const Draw& d : _draws) {
    if (d.canvas != canvas) {
      // Canvases never interleave: everything of a later one draws after the earlier ones.
      for (auto& cell : _grid) cell.clear();
      canvas = d.canvas;
      for (const Piece& p : _pieces) maxDepth = std::max(maxDepth, p.depth);
      // One above everything so far: if the earlier canvases reached depth 4, this one starts at 5
      // and sorts wholly after them.
      depthBase = maxDepth + 1;
    }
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
    for (const RectTransform::Part& p : n.rect->Parts())
      if (p.modifier) p.modifier->ModifyMesh(_mesh, n.rect->_rect);
    const UiMatrix& M = n.rect->_matrix;
    // Layout has y upwards and the batch has y downwards, so the top edge becomes the start: on a
    // 1080 high screen a clip at y 100 with height 200 starts at 780.
    UiClipRect clip{n.clip.x, sh - n.clip.yMax(), n.clip.width, n.clip.height};
    for (const UiQuad& q : _mesh.quads) {
      UiVertex v[4];
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      for (int k = 0; k < 4; ++k) {
        glm::vec2 p = M.Apply(q.position[k]);
        v[k].position = {p.x, sh - p.y};
        v[k].uv = q.uv[k];
        glm::vec4 c = q.color[k] * tint;
        v[k].color = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
        x0 = std::min(x0, v[k].position.x);
        x1 = std::max(x1, v[k].position.x);
        y0 = std::min(y0, v[k].position.y);
        y1 = std::max(y1, v[k].position.y);
      }
      // Wholly outside its clip (scrolled away): no quad, and nothing for others to avoid.
      x0 = std::max(x0, clip.x);
      y0 = std::max(y0, clip.y);
      x1 = std::min(x1, clip.x + clip.width);
      y1 = std::min(y1, clip.y + clip.height);
      if (x1 <= x0 || y1 <= y0) continue;
      std::uint32_t key = KeyIndex(q.texture, clip);
      // A change of texture inside one graphic starts another piece. Quads are staged in order, so
      // a first index and a count are enough to describe each piece.
      if (!_pieceOpen || _pieces.back().key != key) {
        ClosePiece(depthBase);
        _pieces.push_back(
            {x0, y0, x1, y1, key, std::uint32_t(_staging.size() / 4), 0, 0, std::uint32_t(_pieces.size())});
        _pieceOpen = true;
      }
      Piece& p = _pieces.back();
      p.x0 = std::min(p.x0, x0);
      p.y0 = std::min(p.y0, y0);
      p.x1 = std::max(p.x1, x1);
      p.y1 = std::max(p.y1, y1);
      ++p.count;
      _staging.insert(_staging.end(), std::begin(v), std::end(v));
    }
    // Closing after each graphic keeps pieces from spanning two graphics, whose joint bounds could
    // cover much that neither draws.
    ClosePiece(depthBase);
  }

  _sorted.resize(_pieces.size());
  for (std::uint32_t i = 0; i < _sorted.size(); ++i) _sorted[i] = i;
  if (reorderForBatching)
    std::sort(_sorted.begin(), _sorted.end(), [this](std::uint32_t a, std::uint32_t b) {
      const Piece& pa = _pieces[a];
      const Piece& pb = _pieces[b];
      // Depth protects the order of overlapping pieces with different keys, key then brings equal
      // ones together, and creation order settles the rest, which overlapping pieces with the same
      // key and depth rely on.
      if (pa.depth != pb.depth) return pa.depth < pb.depth;
      if (pa.key != pb.key) return pa.key < pb.key;
      return pa.order < pb.order;
    });
  for (std::uint32_t i : _sorted) {
    const Piece& p = _pieces[i];
    const Key& k = _keys[p.key];
    for (std::uint32_t q = p.first; q < p.first + p.count; ++q) {
      UiVertex v[4];
      std::copy_n(_staging.begin() + std::ptrdiff_t(q) * 4, 4, v);
      _batch.AddQuad(v, k.texture, k.clip);
    }
  }
  _stats.quads = int(_batch.quadCount());
  _stats.runs = int(_batch.runs().size());
}

void UiSystem::RaycastAll(glm::vec2 p, std::vector<Graphic*>& out) {
  EnsureLayout();
  out.clear();
  // Backwards through draw order puts the topmost first. Neither visibility nor alpha is looked
  // at, so a hidden mask graphic still takes hits.
  for (std::size_t i = _draws.size(); i-- > 0;) {
    const Draw& d = _draws[i];
    Graphic* g = d.graphic;
    if (!g->raycastTarget) continue;
    const Node& n = _nodes[d.node];
    if (!n.blocksRaycasts || !n.rect || !n.clip.Contains(p)) continue;
    UiMatrix inv;
    // The point is tested in the element's own space, so rotated elements are hit by their true
    // shape; one scaled to zero has no inverse and cannot be hit.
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
    // A rect with no area is judged by its centre, which may lie on the clip's edge.
    bool inClip = (sr.width <= 0 || sr.height <= 0) ? n.clip.Contains(sr.center()) : sr.Overlaps(n.clip);
    if (!inClip) return false;
  }
  if (!n.hasGraphic) return true;
  for (const Draw& d : _draws)
    if (d.node == index && d.visible && d.graphic->EffectiveAlpha() > 0) return true;
  // Steps over direct children only, as the recursion covers what is deeper: from node 4 with end
  // 9, a child at 5 ending at 8 leads straight to 8.
  for (std::uint32_t j = index + 1; j < n.end; j = _nodes[j].end)
    if (NodeShown(j)) return true;
  return false;
}

bool UiSystem::IsShown(const GameObject& obj) {
  if (!obj.activeInHierarchy()) return false;
  // Lays out unconditionally, so changes made earlier in the same frame count in the answer.
  Layout();
  for (std::uint32_t i = 0; i < _nodes.size(); ++i)
    if (_nodes[i].object == &obj) return NodeShown(i);
  // Not laid out: an interface element outside any canvas is not on screen.
  return !obj.transform() || !obj.transform()->isRect();
}

}  // namespace engine
