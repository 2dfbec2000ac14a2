#pragma once
// Routes pointer input to interface elements. Positions come in as screen pixels with the
// origin at the top-left and y down (as SDL and engine::Input give them); the event data carries
// them converted to y up (origin bottom-left), the space of RectTransform's screen queries.
//
// Each event goes to the topmost raycast target under the pointer and bubbles up to the nearest
// object (itself or an ancestor) with an enabled component implementing the handler. Several
// pointers may be down at once (touch ids); the mouse is pointer 0 and keeps hovering when up.
// A drag begins once the pointer moved dragThreshold pixels from where it went down; when it
// goes to another object than the press (a scroll view under a button), the press is released
// without a click.
#include <glm/vec2.hpp>
#include <vector>

#include "engine/core/Reflection.h"

namespace engine {

class GameObject;

struct PointerEventData {
  int pointerId = 0;
  glm::vec2 position{0.0f};  // screen pixels, y up
  glm::vec2 delta{0.0f};     // since the previous event of this pointer
  glm::vec2 pressPosition{0.0f};
  glm::vec2 scrollDelta{0.0f};            // wheel steps, +y away from the user (scrolls content up the list)
  GameObject* pointerEnter = nullptr;     // object under the pointer
  GameObject* pointerPress = nullptr;     // object that took the press
  GameObject* pointerDrag = nullptr;      // object that takes the drag
  GameObject* rawPointerPress = nullptr;  // what was hit at the press, before bubbling
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;  // an IInitializePotentialDragHandler may turn it off
  int clickCount = 0;
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
// Mouse wheel or two-finger scroll; goes to the nearest handler under the pointer.
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
// Selection follows presses: the pressed object (or nothing) becomes selected.
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

class EventSystem : public Component {
  VELMAR_COMPONENT(EventSystem)
 public:
  float dragThreshold = 10.0f;  // screen pixels

  // The enabled event system of the scene, or a process-wide one when the scene has none.
  static EventSystem& current();

  void PointerDown(int pointerId, glm::vec2 screenTopLeft);
  void PointerMove(int pointerId, glm::vec2 screenTopLeft);
  void PointerUp(int pointerId, glm::vec2 screenTopLeft);
  // Wheel steps at a position, +y away from the user (as engine::Input reports the wheel).
  void Scroll(int pointerId, glm::vec2 screenTopLeft, glm::vec2 steps);
  // Ends every pointer without clicks (focus lost, scene change).
  void CancelAll();

  bool IsPointerOverElement(int pointerId) const;
  bool IsPointerDown(int pointerId) const;
  GameObject* currentSelected() const { return _selected.Get(); }
  void SetSelected(GameObject* obj);

  // Nearest object from `obj` up whose enabled component implements T, and that component.
  template <class T> static T* FindHandler(GameObject* obj, GameObject** owner = nullptr);

  void OnEnable() override;
  void OnDisable() override;
  static void DeclareFields(Fields<EventSystem>& f) { f("dragThreshold", &EventSystem::dragThreshold); }

 private:
  struct Pointer {
    int id = 0;
    bool down = false;
    PointerEventData data;
    Ref<GameObject> enter, press, drag, rawPress;
  };
  Pointer& Get(int id);
  Pointer* Find(int id);
  void Refresh(Pointer& p);  // fills the raw pointers of data from the refs
  GameObject* HitObject(glm::vec2 screenYUp);
  void UpdateHover(Pointer& p, GameObject* hit);
  glm::vec2 ToYUp(glm::vec2 screenTopLeft) const;
  std::vector<Pointer> _pointers;
  Ref<GameObject> _selected;
};

}  // namespace engine

#include "engine/core/GameObject.h"

namespace engine {
template <class T> T* EventSystem::FindHandler(GameObject* obj, GameObject** owner) {
  for (GameObject* o = obj; o; o = o->parent()) {
    if (!o->activeInHierarchy()) continue;
    for (auto& c : o->components())
      if (c->enabled())
        if (auto* h = dynamic_cast<T*>(c.get())) {
          if (owner) *owner = o;
          return h;
        }
  }
  if (owner) *owner = nullptr;
  return nullptr;
}
}  // namespace engine
