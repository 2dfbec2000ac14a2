/*
 * Turns pointer positions into handler calls on interface objects. Each entry point flips y, finds
 * the object hit, updates that pointer's record and then dispatches, either to one object or to
 * the nearest ancestor with a handler. A press fixes which objects own the click and the drag, and
 * later moves and the release go to those owners whatever is under the pointer by then. The
 * records hold refs, and Refresh copies them into the event data before handlers see it.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <memory>

#include "engine/core/Device.h"
#include "engine/ui/UiSystem.h"

namespace engine {
namespace {
// The system enabled last; while it is null, current() returns the fallback.
EventSystem* gCurrent = nullptr;

// Every enabled component of `o` implementing T.
template <class T, class F> bool ExecuteOn(GameObject* o, F&& fn) {
  // Null is accepted, so callers can pass an empty ref or a search that found nothing.
  if (!o || !o->activeInHierarchy()) return false;
  bool any = false;
  // Indexing and rereading the size keeps the loop valid when a handler adds components to the
  // object.
  for (std::size_t i = 0; i < o->components().size(); ++i)
    if (Component* c = o->components()[i].get(); c->enabled())
      if (auto* h = dynamic_cast<T*>(c)) {
        fn(*h);
        any = true;
      }
  return any;
}
// The nearest object from `start` up with a handler of T; the event runs there.
template <class T, class F> GameObject* ExecuteHierarchy(GameObject* start, F&& fn) {
  GameObject* owner = nullptr;
  EventSystem::FindHandler<T>(start, &owner);
  if (owner) ExecuteOn<T>(owner, fn);
  return owner;
}
template <class T> GameObject* HandlerOwner(GameObject* start) {
  GameObject* owner = nullptr;
  EventSystem::FindHandler<T>(start, &owner);
  return owner;
}
// An object counts as its own ancestor; a null `of` gives false.
bool IsSelfOrAncestor(GameObject* a, GameObject* of) {
  for (GameObject* o = of; o; o = o->parent())
    if (o == a) return true;
  return false;
}
}  // namespace

EventSystem& EventSystem::current() {
  if (gCurrent) return *gCurrent;
  // The fallback has its own pointers and selection, so none of that state carries over to a
  // scene's system.
  static std::unique_ptr<EventSystem> fallback = std::make_unique<EventSystem>();
  return *fallback;
}

void EventSystem::OnEnable() { gCurrent = this; }
void EventSystem::OnDisable() {
  // A system enabled later may have taken over already, and disabling this one must not clear it.
  if (gCurrent == this) gCurrent = nullptr;
}

EventSystem::Pointer* EventSystem::Find(int id) {
  for (auto& p : _pointers)
    if (p.id == id) return &p;
  return nullptr;
}

// Creates the record on first use. The reference points into _pointers, so adding another id can
// invalidate it.
EventSystem::Pointer& EventSystem::Get(int id) {
  if (Pointer* p = Find(id)) return *p;
  Pointer& p = _pointers.emplace_back();
  p.id = id;
  p.data.pointerId = id;
  return p;
}

void EventSystem::Refresh(Pointer& p) {
  p.data.pointerEnter = p.enter.Get();
  p.data.pointerPress = p.press.Get();
  p.data.pointerDrag = p.drag.Get();
  p.data.rawPointerPress = p.rawPress.Get();
}

glm::vec2 EventSystem::ToYUp(glm::vec2 s) const { return {s.x, float(Device::screenHeight()) - s.y}; }

GameObject* EventSystem::HitObject(glm::vec2 screenYUp) {
  // Layout has to come before the raycast, which would otherwise test rects that are out of date.
  UiSystem::Get().EnsureLayout();
  Graphic* g = UiSystem::Get().Raycast(screenYUp);
  return g ? g->gameObject() : nullptr;
}

void EventSystem::UpdateHover(Pointer& p, GameObject* hit) {
  GameObject* old = p.enter.Get();
  if (old == hit) return;
  // Objects above both the old and the new hit see no event. Moving from C in A/B/C to D in A/D
  // exits C, then B, and enters D; A is left alone. Without a common ancestor both chains run to
  // the root.
  GameObject* common = nullptr;
  for (GameObject* a = old; a && !common; a = a->parent())
    if (IsSelfOrAncestor(a, hit)) common = a;
  // Stored before dispatch, so exit handlers already see the new object in pointerEnter.
  p.enter = hit;
  Refresh(p);
  for (GameObject* o = old; o && o != common; o = o->parent())
    ExecuteOn<IPointerExitHandler>(o, [&](IPointerExitHandler& h) { h.OnPointerExit(p.data); });
  for (GameObject* o = hit; o && o != common; o = o->parent())
    ExecuteOn<IPointerEnterHandler>(o, [&](IPointerEnterHandler& h) { h.OnPointerEnter(p.data); });
}

void EventSystem::SetSelected(GameObject* obj) {
  GameObject* old = _selected.Get();
  if (old == obj) return;
  // Set before the callbacks, so they read the new selection, and selecting the same object again
  // from inside one returns at once.
  _selected = obj;
  ExecuteOn<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  ExecuteOn<ISelectHandler>(obj, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::PointerDown(int pointerId, glm::vec2 screenTopLeft) {
  // A second press without a release first finishes the old one, so its handlers still get their
  // up and end-drag events.
  if (Pointer* held = Find(pointerId); held && held->down) PointerUp(pointerId, screenTopLeft);
  glm::vec2 pos = ToYUp(screenTopLeft);
  GameObject* hit = HitObject(pos);
  Pointer& p = Get(pointerId);
  p.data.delta = pos - p.data.position;
  p.data.position = pos;
  UpdateHover(p, hit);
  p.down = true;
  p.data.pressPosition = pos;
  p.data.dragging = false;
  p.data.eligibleForClick = true;
  // Restored for each press, because a handler that turns the threshold off does so for that press
  // only.
  p.data.useDragThreshold = true;
  p.rawPress = hit;
  p.press = nullptr;
  p.drag = nullptr;
  Refresh(p);

  GameObject* press = ExecuteHierarchy<IPointerDownHandler>(hit,
                                                            [&](IPointerDownHandler& h) { h.OnPointerDown(p.data); });
  // A down handler takes the press even if a click handler sits above it. PointerUp then clicks
  // only when that same object also handles clicks.
  if (!press) press = HandlerOwner<IPointerClickHandler>(hit);
  p.press = press;
  // Pressing where nothing handles selection clears the current one.
  SetSelected(HandlerOwner<ISelectHandler>(hit));
  p.drag = HandlerOwner<IDragHandler>(hit);
  Refresh(p);
  // Runs after drag is stored and refreshed, so the handler finds itself in pointerDrag and can
  // still change useDragThreshold before any move.
  ExecuteOn<IInitializePotentialDragHandler>(
      p.drag.Get(), [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p.data); });
  UiSystem::Get().Invalidate();
}

void EventSystem::PointerMove(int pointerId, glm::vec2 screenTopLeft) {
  glm::vec2 pos = ToYUp(screenTopLeft);
  GameObject* hit = HitObject(pos);
  Pointer& p = Get(pointerId);
  p.data.delta = pos - p.data.position;
  p.data.position = pos;
  if (!p.down) {
    if (pointerId == 0) UpdateHover(p, hit);  // only the mouse hovers without pressing
    UiSystem::Get().Invalidate();
    return;
  }
  UpdateHover(p, hit);
  GameObject* drag = p.drag.Get();
  if (drag && !p.data.dragging) {
    glm::vec2 moved = pos - p.data.pressPosition;
    // Compares squares to avoid a root: with a threshold of 10, a move of (6, 8) gives 36 + 64 =
    // 100 and starts the drag.
    if (!p.data.useDragThreshold || moved.x * moved.x + moved.y * moved.y >= dragThreshold * dragThreshold) {
      p.data.dragging = true;
      Refresh(p);
      ExecuteOn<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(p.data); });
      // When press and drag are the same object the press is kept, and releasing over it still
      // clicks.
      if (GameObject* press = p.press.Get(); press && press != drag) {
        ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
        p.data.eligibleForClick = false;
        p.press = nullptr;
      }
    }
  }
  // The ref is read again because OnBeginDrag may have changed it. The move that begins a drag
  // also sends the first OnDrag.
  if (p.data.dragging && (drag = p.drag.Get())) {
    Refresh(p);
    ExecuteOn<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(p.data); });
  }
  UiSystem::Get().Invalidate();
}

void EventSystem::PointerUp(int pointerId, glm::vec2 screenTopLeft) {
  Pointer* found = Find(pointerId);
  if (!found || !found->down) return;
  glm::vec2 pos = ToYUp(screenTopLeft);
  // Catches up with a release at a new position, so hover and drag handlers see the final point
  // before the up event.
  if (pos != found->data.position) PointerMove(pointerId, screenTopLeft);
  // Looked up again, since handlers run by PointerMove may have grown _pointers and left `found`
  // dangling.
  Pointer& p = *Find(pointerId);
  GameObject* hit = HitObject(pos);
  Refresh(p);
  GameObject* press = p.press.Get();
  ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
  // The hit is bubbled to its click handler before comparing, so releasing over a button's label
  // still clicks the button. The order is up, click, end drag.
  if (press && p.data.eligibleForClick && HandlerOwner<IPointerClickHandler>(hit) == press) {
    ++p.data.clickCount;
    ExecuteOn<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(p.data); });
  }
  if (p.data.dragging) ExecuteOn<IEndDragHandler>(p.drag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(p.data); });
  p.down = false;
  p.data.dragging = false;
  p.press = nullptr;
  p.drag = nullptr;
  p.rawPress = nullptr;
  if (pointerId != 0) UpdateHover(p, nullptr);  // a lifted finger is nowhere
  Refresh(p);
  UiSystem::Get().Invalidate();
}

void EventSystem::Scroll(int pointerId, glm::vec2 screenTopLeft, glm::vec2 steps) {
  glm::vec2 pos = ToYUp(screenTopLeft);
  GameObject* hit = HitObject(pos);
  Pointer& p = Get(pointerId);
  p.data.position = pos;
  p.data.scrollDelta = steps;
  Refresh(p);
  ExecuteHierarchy<IScrollHandler>(hit, [&](IScrollHandler& h) { h.OnScroll(p.data); });
  // Cleared so that later events of this pointer do not carry old wheel steps.
  p.data.scrollDelta = glm::vec2(0.0f);
  UiSystem::Get().Invalidate();
}

// Held pointers get up and end-drag events but no click, then every pointer leaves what it
// hovered. The records stay in the list for reuse.
void EventSystem::CancelAll() {
  for (std::size_t i = 0; i < _pointers.size(); ++i) {
    Pointer& p = _pointers[i];
    Refresh(p);
    if (p.down) {
      ExecuteOn<IPointerUpHandler>(p.press.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
      if (p.data.dragging) ExecuteOn<IEndDragHandler>(p.drag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(p.data); });
    }
    p.down = false;
    p.data.dragging = false;
    p.press = p.drag = p.rawPress = nullptr;
    UpdateHover(p, nullptr);
  }
  UiSystem::Get().Invalidate();
}

bool EventSystem::IsPointerOverElement(int pointerId) const {
  for (auto& p : _pointers)
    if (p.id == pointerId) return p.enter.Get() != nullptr;
  return false;
}

bool EventSystem::IsPointerDown(int pointerId) const {
  for (auto& p : _pointers)
    if (p.id == pointerId) return p.down;
  return false;
}

}  // namespace engine
