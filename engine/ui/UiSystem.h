#pragma once
// The interface's frame work: lays out every root canvas, collects what each draws and hits,
// and builds the batch. It runs in the render slot of the frame (after LateUpdate and tweens),
// hooked on first use; hit tests and the automation commands lay out again on demand when the
// last layout is from an earlier frame, so they never see destroyed objects. No GPU needed.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/Graphic.h"
#include "engine/ui/UiBatch.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Canvas;
class GameObject;
class RectTransform;

class UiSystem {
 public:
  static UiSystem& Get();

  // Hooks Update into the render slot. Safe to call more than once; the renderer's own hook
  // should be added after it so it draws this frame's batch.
  void Install();

  // Layout and batch of every canvas, now, for the screen size in Device.
  void Update();
  // Layout only (hit tests, scripts).
  void Layout();
  // Layout unless it already ran in this frame and nothing was invalidated since.
  void EnsureLayout();
  // Event handlers may have changed the interface: the next EnsureLayout lays out again.
  void Invalidate() { _layoutFrame = -1; }

  const UiBatch& batch() const { return _batch; }

  // Lets graphics that do not overlap draw out of hierarchy order so that those sharing a
  // texture fall into one run; whatever overlaps keeps its order, so the picture is the same.
  bool reorderForBatching = true;

  // Raycast targets under a screen point (pixels, origin bottom-left, y up), topmost first:
  // higher canvas sorting order first, then later in the hierarchy first. Only enabled graphics
  // of laid-out elements inside their clip count; canvas groups may let pointers through.
  void RaycastAll(glm::vec2 screen, std::vector<Graphic*>& out);
  Graphic* Raycast(glm::vec2 screen);

  // Whether an object is on screen: active, under a canvas, not faded out by its colour or a
  // canvas group, not wholly clipped away; an element with graphics needs one visible graphic
  // or a visible descendant. Objects outside any canvas answer whether they are active.
  bool IsShown(const GameObject& obj);

  struct Stats {
    int canvases = 0;
    int elements = 0;  // laid-out rect transforms
    int graphics = 0;
    int quads = 0;
    int runs = 0;
  };
  const Stats& stats() const { return _stats; }

  // Canvas bookkeeping (Canvas calls these).
  void AddCanvas(Canvas* canvas);
  void RemoveCanvas(Canvas* canvas);

 private:
  UiSystem() = default;
  struct Inherited {
    Rect clip;           // screen pixels, y up
    float alpha = 1.0f;  // canvas groups
    bool blocksRaycasts = true;
    bool interactable = true;
  };
  struct Node {
    GameObject* object;
    RectTransform* rect;
    Rect clip;
    float alpha;
    bool blocksRaycasts;
    bool hasGraphic;
    std::uint32_t end;  // one past the last node of the subtree
  };
  struct Draw {
    Graphic* graphic;
    std::uint32_t node;
    std::uint32_t canvas;  // index into _order
    float scale;           // canvas scale factor
    bool visible;          // false: takes hits only (a hidden mask graphic)
  };
  // `fixedRect`/`fixedMatrix` place a root canvas instead of its parent.
  void Visit(GameObject* obj, const Rect& parentRect, const UiMatrix& parentMatrix, Inherited st, float scale,
             const Rect* fixedRect = nullptr, const UiMatrix* fixedMatrix = nullptr);
  bool NodeShown(std::uint32_t index) const;
  void BuildBatch();
  // A graphic's quads of one texture and clip, placed in the draw order by what lies under it.
  struct Piece {
    float x0, y0, x1, y1;        // bounds, target pixels
    std::uint32_t key;           // index into _keys
    std::uint32_t first, count;  // quads in _staging
    int depth;
    std::uint32_t order;
  };
  struct Key {
    UiTextureKey texture;
    UiClipRect clip;
  };
  std::uint32_t KeyIndex(const UiTextureKey& texture, const UiClipRect& clip);
  void ClosePiece(int& depthBase);
  std::vector<UiVertex> _staging;
  std::vector<Piece> _pieces;
  std::vector<Key> _keys;
  std::vector<std::uint32_t> _sorted;
  std::vector<std::vector<std::uint32_t>> _grid;  // pieces per screen cell of the current canvas
  int _gridW = 0, _gridH = 0;
  bool _pieceOpen = false;

  std::vector<Canvas*> _canvases;  // enabled, in enabling order
  std::vector<Canvas*> _order;     // root canvases of this layout in draw order
  std::uint32_t _visiting = 0;     // canvas being laid out
  std::vector<float> _scales;      // per entry of _order
  std::vector<Node> _nodes;        // pre-order over all canvases
  std::vector<Draw> _draws;        // in draw order
  UiMesh _mesh;
  UiBatch _batch;
  Stats _stats;
  int _screenWidth = 0, _screenHeight = 0;
  long long _layoutFrame = -1;
  std::size_t _liveObjects = 0;
  bool _installed = false;
};

}  // namespace engine
