/*
 * Checks which element a pointer hits and which events it then receives, in which order. Recorder
 * components append their events to one log owned by the fixture, so a single comparison covers
 * order across several elements. Tests build boxes, run Frame() so that raycasts see the new
 * layout, then feed PointerDown, PointerMove and PointerUp to the event system with a pointer id
 * and a screen position.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/Selectable.h"

using namespace engine;

namespace {
// Writes every event it receives into a shared log as "name:event".
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
 public:
  // Not owned, and Put uses it unchecked: it must be set before the first event arrives, which
  // EventTest::Record does.
  std::vector<std::string>* log = nullptr;
  void Put(const char* what) { log->push_back(name() + ":" + what); }
  void OnPointerDown(PointerEventData&) override { Put("down"); }
  void OnPointerUp(PointerEventData&) override { Put("up"); }
  void OnPointerClick(PointerEventData&) override { Put("click"); }
  void OnPointerEnter(PointerEventData&) override { Put("enter"); }
  void OnPointerExit(PointerEventData&) override { Put("exit"); }
  void OnBeginDrag(PointerEventData&) override { Put("begin-drag"); }
  void OnDrag(PointerEventData&) override { Put("drag"); }
  void OnEndDrag(PointerEventData&) override { Put("end-drag"); }
};

// Handles clicks but not presses, so that bubbling can be tested for an object without a down
// handler.
class ClickOnly : public Component, public IPointerClickHandler {
 public:
  int clicks = 0;
  void OnPointerClick(PointerEventData&) override { ++clicks; }
};
}  // namespace

class EventTest : public UiTest {
 protected:
  Recorder* Record(Component* c) {
    auto* r = c->gameObject()->AddComponent<Recorder>();
    r->log = &log;
    return r;
  }
  std::vector<std::string> log;
  // Bound when the fixture is constructed, before SetUp runs, and used for the whole test.
  EventSystem& events = EventSystem::current();
};

TEST_F(EventTest, TopmostTargetWins) {
  Image* back = Box("Back", {0, 0}, {300, 300});
  Image* front = Box("Front", {0, 0}, {100, 100});  // later sibling: on top
  Image* glass = Box("Glass", {0, 0}, {100, 100});
  glass->raycastTarget = false;  // decoration lets pointers through
  Frame();
  UiSystem& ui = UiSystem::Get();
  glm::vec2 centre(667, 375);
  EXPECT_EQ(ui.Raycast(centre), front);
  // 100 right of the centre is outside the front box, which reaches 50, but inside the back one,
  // which reaches 150.
  EXPECT_EQ(ui.Raycast(centre + glm::vec2(100, 0)), back);
  EXPECT_EQ(ui.Raycast({10, 10}), nullptr);

  // A canvas with a higher sorting order covers everything of a lower one.
  GameObject* overlay = CreateUiObject("Overlay");
  overlay->AddComponent<Canvas>()->sortingOrder = 5;
  Image* popup = Box("Popup", {100, 0}, {100, 100}, overlay->transform());
  Frame();
  EXPECT_EQ(ui.Raycast(centre + glm::vec2(100, 0)), popup);
  // Now below the fixture's canvas, so the popup no longer hides the back box at the same point.
  overlay->GetComponent<Canvas>()->sortingOrder = -1;
  Frame();
  EXPECT_EQ(ui.Raycast(centre + glm::vec2(100, 0)), back);

  // Groups that do not block raycasts, and inactive objects, are not hit.
  front->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  Frame();
  EXPECT_EQ(ui.Raycast(centre), back);
  back->gameObject()->SetActive(false);
  Frame();
  // The other two boxes are still active but let pointers through: one by its canvas group, one by
  // raycastTarget.
  EXPECT_EQ(ui.Raycast(centre), nullptr);
}

TEST_F(EventTest, PressAndReleaseOnTheSameElementClicks) {
  Image* a = Box("A", {-200, 0}, {100, 100});
  Image* b = Box("B", {200, 0}, {100, 100});
  Record(a);
  Record(b);
  Frame();
  events.PointerDown(1, Pointer(a));
  events.PointerUp(1, Pointer(a));
  // The exit follows the release because this pointer, unlike the hovering pointer 0 in the tint
  // test, is gone once it is up.
  EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:up", "A:click", "A:exit"}));

  // Released over another element: the press ends without a click anywhere.
  log.clear();
  events.PointerDown(1, Pointer(a));
  events.PointerUp(1, Pointer(b));
  // No move was sent: the release itself carries the new position, so it first produces the exit,
  // the enter and the drag. The up and the drag stay with A, where the press began.
  EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:exit", "B:enter", "A:begin-drag", "A:drag", "A:up",
                                           "A:end-drag", "B:exit"}));
}

TEST_F(EventTest, EventsBubbleToTheNearestHandler) {
  Image* card = Box("Card", {0, 0}, {300, 200});
  auto* onCard = card->gameObject()->AddComponent<ClickOnly>();
  Image* icon = Box("Icon", {0, 0}, {50, 50}, card->transform());
  Frame();
  events.PointerDown(0, Pointer(icon));
  // The icon has no handler of its own, so the click climbs to its parent, the card.
  events.PointerUp(0, Pointer(icon));
  EXPECT_EQ(onCard->clicks, 1);

  // A handler nearer the hit takes the event instead.
  auto* onIcon = icon->gameObject()->AddComponent<ClickOnly>();
  events.PointerDown(0, Pointer(icon));
  events.PointerUp(0, Pointer(icon));
  EXPECT_EQ(onIcon->clicks, 1);
  // Still 1: an event stops at the first handler found and does not go on to the card.
  EXPECT_EQ(onCard->clicks, 1);
}

TEST_F(EventTest, DragStartsPastTheThresholdAndCancelsTheClick) {
  Image* pad = Box("Pad", {0, 0}, {600, 400});
  Record(pad);
  Frame();
  glm::vec2 p = Pointer(pad);
  events.PointerDown(2, p);
  events.PointerMove(2, p + glm::vec2(events.dragThreshold - 1, 0));  // still a tap
  events.PointerMove(2, p + glm::vec2(40, 0));
  events.PointerMove(2, p + glm::vec2(80, 0));
  events.PointerUp(2, p + glm::vec2(80, 0));
  // The move below the threshold leaves no entry, and each of the two longer ones leaves a drag.
  // The pad takes both the press and the drag, so it keeps its click here.
  EXPECT_EQ(log, (std::vector<std::string>{"Pad:enter", "Pad:down", "Pad:begin-drag", "Pad:drag", "Pad:drag", "Pad:up",
                                           "Pad:click", "Pad:end-drag", "Pad:exit"}));

  // A button on a draggable panel: dragging hands the press to the panel, so no click.
  Image* buttonImage = Box("Button", {0, 0}, {100, 60}, pad->transform());
  auto* button = buttonImage->gameObject()->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  Frame();
  glm::vec2 b = Pointer(button);
  events.PointerDown(1, b);
  events.PointerMove(1, b + glm::vec2(0, 30));
  // The release is back at the starting point, yet the click stays lost: once the drag has begun,
  // the press no longer belongs to the button.
  events.PointerUp(1, b);
  EXPECT_EQ(clicks, 0);
  // The same pointer id presses again, which shows that the dragged press left nothing behind.
  events.PointerDown(1, b);
  events.PointerUp(1, b);
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventTest, PointersAreTrackedApart) {
  Image* left = Box("Left", {-300, 0}, {200, 200});
  Image* right = Box("Right", {300, 0}, {200, 200});
  Record(left);
  Record(right);
  Frame();
  events.PointerDown(1, Pointer(left));
  events.PointerDown(2, Pointer(right));
  // The move of 50 stays inside the box, which reaches 100 from its centre, and starts a drag for
  // pointer 1 alone. Pointer 2 still gets a plain click.
  events.PointerMove(1, Pointer(left) + glm::vec2(50, 0));
  events.PointerUp(2, Pointer(right));
  events.PointerUp(1, Pointer(left) + glm::vec2(50, 0));
  EXPECT_EQ(log, (std::vector<std::string>{"Left:enter", "Left:down", "Right:enter", "Right:down", "Left:begin-drag",
                                           "Left:drag", "Right:up", "Right:click", "Right:exit", "Left:up",
                                           "Left:click", "Left:end-drag", "Left:exit"}));
  EXPECT_FALSE(events.IsPointerDown(1));
}

TEST_F(EventTest, ButtonTintFollowsHoverPressAndInteractable) {
  Image* img = Box("Button", {0, 0}, {200, 80});
  auto* button = img->gameObject()->AddComponent<Button>();
  // Without a fade the tint changes at once and can be compared right after each event.
  button->fadeDuration = 0;
  button->highlightedColor = {0.9f, 0.9f, 0.9f, 1};
  button->pressedColor = {0.5f, 0.5f, 0.5f, 1};
  Frame();
  EXPECT_EQ(img->CurrentTint(), button->normalColor);
  events.PointerMove(0, Pointer(img));
  EXPECT_EQ(img->CurrentTint(), button->highlightedColor);
  events.PointerDown(0, Pointer(img));
  EXPECT_EQ(img->CurrentTint(), button->pressedColor);
  events.PointerUp(0, Pointer(img));
  EXPECT_EQ(img->CurrentTint(), button->highlightedColor);  // the mouse still hovers

  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  button->interactable = false;
  // The change of interactable shows after a frame. The pointer still hovers, so the disabled
  // colour must win over the highlighted one.
  Frame();
  EXPECT_EQ(img->CurrentTint(), button->disabledColor);
  events.PointerDown(0, Pointer(img));
  events.PointerUp(0, Pointer(img));
  EXPECT_EQ(clicks, 0);
}
