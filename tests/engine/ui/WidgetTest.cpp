#include "UiFixture.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

using namespace engine;

class WidgetTest : public UiTest {
 protected:
  EventSystem& events = EventSystem::current();
  void Drag(int id, glm::vec2 from, glm::vec2 by, int steps = 4) {
    events.PointerDown(id, from);
    for (int i = 1; i <= steps; ++i) {
      events.PointerMove(id, from + by * (float(i) / float(steps)));
      Frame();
    }
    events.PointerUp(id, from + by);
  }
};

TEST_F(WidgetTest, ScrollViewStaysInsideItsBounds) {
  // A 300 x 200 view over a 300 x 600 list pinned to its top.
  Image* viewImg = Box("View", {0, 0}, {300, 200});
  viewImg->gameObject()->AddComponent<RectMask2D>();
  RectTransform* content = Element("Content", {0, 0}, {0, 600}, viewImg->transform());
  content->anchorMin = {0, 1};
  content->anchorMax = {1, 1};
  content->pivot = {0.5f, 1};
  auto* scroll = viewImg->gameObject()->AddComponent<ScrollRect>();
  scroll->content = content;
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Clamped;
  Frame();
  glm::vec2 at = Pointer(viewImg);

  // Dragging down at the top goes nowhere; dragging up scrolls until the bottom shows.
  Drag(1, at, {0, 150});
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, 0);
  Drag(1, at, {0, -150});  // screen y down is negative: the finger moves up
  EXPECT_NEAR(content->anchoredPosition.y, 150, 1e-3);
  for (int i = 0; i < 120; ++i) Frame();  // inertia runs out against the bottom edge
  EXPECT_LE(content->anchoredPosition.y, 400 + 1e-3);
  Drag(1, at, {0, -1000}, 8);
  EXPECT_NEAR(content->anchoredPosition.y, 400, 1e-3);
  EXPECT_NEAR(scroll->normalizedPosition().y, 0, 1e-4);  // bottom end

  // Elastic lets the content overshoot while held and springs back once released.
  scroll->movementType = ScrollRect::MovementType::Elastic;
  scroll->StopMovement();
  events.PointerDown(1, at);
  events.PointerMove(1, at + glm::vec2(0, -100));
  events.PointerMove(1, at + glm::vec2(0, -300));
  float held = content->anchoredPosition.y;
  EXPECT_GT(held, 400);
  EXPECT_LT(held, 400 + 300);  // rubber band: less than the finger moved
  events.PointerUp(1, at + glm::vec2(0, -300));
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_NEAR(content->anchoredPosition.y, 400, 0.5);

  // Content scrolled out of the mask is clipped away.
  Image* row = Box("Row", {0, 100}, {300, 100}, content);
  Frame();
  EXPECT_FALSE(UiSystem::Get().IsShown(*row->gameObject()));
  scroll->SetNormalizedPosition({0, 1});
  EXPECT_TRUE(UiSystem::Get().IsShown(*row->gameObject()));

  // The wheel: towards the user scrolls down the list; away at the top stays put.
  events.Scroll(0, at, {0, -1});
  EXPECT_NEAR(content->anchoredPosition.y, scroll->scrollSensitivity, 1e-3);
  events.Scroll(0, at, {0, 5});
  EXPECT_NEAR(content->anchoredPosition.y, 0, 1e-3);
}

TEST_F(WidgetTest, SliderFollowsTheFinger) {
  // Track 400 wide centred on screen; the handle hangs on the track.
  Image* track = Box("Slider", {0, 0}, {400, 30});
  RectTransform* area = Element("Handle Slide Area", {0, 0}, {0, 0}, track->transform());
  area->Stretch();
  RectTransform* handle = Element("Handle", {0, 0}, {20, 40}, area);
  RectTransform* fill = Element("Fill", {0, 0}, {0, 0}, track->transform());
  auto* slider = track->gameObject()->AddComponent<Slider>();
  slider->minValue = 0;
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  slider->handleRect = handle;
  slider->fillRect = fill;
  std::vector<float> heard;
  slider->onValueChanged.AddListener([&](float v) { heard.push_back(v); });
  Frame();
  glm::vec2 left = Pointer(track) - glm::vec2(200, 0);
  events.PointerDown(1, left + glm::vec2(88, 0));  // 2.2 of 10 along: whole numbers round it to 2
  EXPECT_FLOAT_EQ(slider->value, 2);
  events.PointerMove(1, left + glm::vec2(300, 0));
  events.PointerMove(1, left + glm::vec2(900, 0));  // past the end
  events.PointerUp(1, left + glm::vec2(900, 0));
  EXPECT_FLOAT_EQ(slider->value, 10);
  EXPECT_EQ(heard, (std::vector<float>{2, 8, 10}));
  EXPECT_EQ(fill->anchorMax.x, 1.0f);
  Frame();
  EXPECT_NEAR(handle->ScreenRect().center().x, 667 + 200, 1e-3);

  slider->SetValue(-4);  // clamped
  EXPECT_FLOAT_EQ(slider->value, 0);
  EXPECT_NEAR(fill->rect().width, 0, 1e-4);
}

TEST_F(WidgetTest, ToggleGroupKeepsOneOn) {
  GameObject* groupObj = Element("Tabs", {0, 0}, {600, 100})->gameObject();
  auto* group = groupObj->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<int> changes(3, 0);
  for (int i = 0; i < 3; ++i) {
    Image* img = Box("Tab", {-200.0f + 200.0f * float(i), 0}, {180, 80}, groupObj->transform());
    auto* t = img->gameObject()->AddComponent<Toggle>();
    t->isOn = false;
    t->SetGroup(group);
    t->onValueChanged.AddListener([&changes, i](bool) { ++changes[std::size_t(i)]; });
    toggles.push_back(t);
  }
  Frame();  // the group's Start turns its first toggle on
  EXPECT_TRUE(toggles[0]->isOn);

  events.PointerDown(1, Pointer(toggles[2]));
  events.PointerUp(1, Pointer(toggles[2]));
  EXPECT_FALSE(toggles[0]->isOn);
  EXPECT_TRUE(toggles[2]->isOn);
  // Tapping the one that is on leaves it on: the group does not allow all off.
  events.PointerDown(1, Pointer(toggles[2]));
  events.PointerUp(1, Pointer(toggles[2]));
  EXPECT_TRUE(toggles[2]->isOn);
  EXPECT_EQ(changes, (std::vector<int>{2, 0, 1}));

  group->allowSwitchOff = true;
  toggles[2]->SetIsOn(false);
  EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(WidgetTest, InputFieldTakesTypedTextUpToItsLimit) {
  Image* bg = Box("InputField", {0, 0}, {300, 50});
  RectTransform* textRt = Element("Text", {0, 0}, {0, 0}, bg->transform());
  textRt->Stretch();
  auto* label = textRt->gameObject()->AddComponent<Text>();
  auto* placeholder = Element("Placeholder", {0, 0}, {0, 0}, bg->transform())->gameObject()->AddComponent<Text>();
  auto* field = bg->gameObject()->AddComponent<InputField>();
  field->textComponent = label;
  field->placeholder = placeholder;
  field->characterLimit = 5;
  std::vector<std::string> values, ended;
  field->onValueChanged.AddListener([&](const std::string& s) { values.push_back(s); });
  field->onEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });
  Frame();

  InputField::OnTextInput("ignored");  // nothing focused yet
  EXPECT_EQ(field->text, "");
  events.PointerDown(0, Pointer(bg));
  events.PointerUp(0, Pointer(bg));
  ASSERT_TRUE(field->isFocused());
  InputField::OnTextInput("日本");
  InputField::OnTextInput("ab\ncdef");  // the newline is dropped; the limit counts characters
  EXPECT_EQ(field->text, "日本abc");
  InputField::OnTextInput("z");
  EXPECT_EQ(field->text, "日本abc");
  InputField::OnKeyBackspace();
  EXPECT_EQ(field->text, "日本ab");  // whole characters go
  Frame();
  EXPECT_EQ(label->text, "日本ab");
  EXPECT_FALSE(placeholder->enabled());
  EXPECT_EQ(values, (std::vector<std::string>{"日本", "日本abc", "日本ab"}));

  // A press elsewhere ends the edit.
  events.PointerDown(0, {10, 10});
  events.PointerUp(0, {10, 10});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"日本ab"}));

  field->contentType = InputField::ContentType::IntegerNumber;
  field->SetText("-12a3-");
  EXPECT_EQ(field->text, "-123");
}
