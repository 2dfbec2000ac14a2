/*
 * Drives a small canvas through text scripts and checks both the script's verdict and the widgets
 * it touched. Each test builds its elements with the UiTest helpers, hands a script to the shared
 * ScriptDriver and runs frames until the driver stops. Steps meant to fail get a run of their own,
 * so a false result points at that one step.
 */
#include "UiFixture.h"
#include "engine/automation/ScriptDriver.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiScriptCommands.h"

using namespace engine;

class ScriptTest : public UiTest {
 protected:
  // Runs a script to its end; true when every step passed.
  bool Run(const std::string& script) {
    RegisterUiScriptCommands();
    std::string error;
    ScriptDriver& d = ScriptDriver::Get();
    EXPECT_TRUE(d.LoadText(script, "ui.vss", error)) << error;
    d.Start();
    // 600 frames of 1/60 s give a script ten seconds of game time; one still running after that
    // makes Run return false instead of hanging the test.
    for (int i = 0; i < 600 && d.running(); ++i) Frame();
    return !d.running() && !d.failed();
  }
};

TEST_F(ScriptTest, TapDragAndExpectations) {
  Image* img = Box("Button_Play", {-300, 0}, {200, 80});
  auto* button = img->gameObject()->AddComponent<Button>();
  auto* label = Element("Text_Label", {0, 0}, {200, 80}, img->transform())->gameObject()->AddComponent<Text>();
  label->text = "Play";
  button->onClick.AddListener([&] { label->text = "Playing"; });

  Image* view = Box("View", {300, 0}, {300, 200});
  RectTransform* content = Element("Content", {0, 0}, {300, 800}, view->transform());
  auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
  scroll->content = content;
  scroll->horizontal = false;
  // Without inertia the content stays where the drag leaves it, so its position can be checked
  // exactly.
  scroll->inertia = false;
  Box("Hidden", {0, 0}, {10, 10})->color.a = 0;

  EXPECT_TRUE(
      Run("expect-text Canvas/Button_Play \"Play\"\n"
          "tap Button_Play\n"
          "expect-text Button_Play/Text_Label \"Playing\"\n"
          "drag View 0 -120 0.2\n"
          "expect-shown Button_Play\n"
          "expect-hidden Hidden\n"));
  // Script y points down and anchored y points up, so dragging by -120 moves the content by +120.
  EXPECT_NEAR(content->anchoredPosition.y, 120, 1e-3);

  EXPECT_FALSE(Run("expect-shown Hidden\n"));
  EXPECT_FALSE(Run("expect-text Button_Play \"Stop\"\n"));
  // Something on top of the target makes the tap fail instead of pressing the cover.
  Box("Cover", {-300, 0}, {400, 400});
  EXPECT_FALSE(Run("tap Button_Play\n"));
}

TEST_F(ScriptTest, TextsOnScreenAndChildrenByPosition) {
  Image* list = Box("List", {0, 0}, {300, 300});
  for (int i = 0; i < 3; ++i)
    Element("Row", {0, 100.0f - 100.0f * i}, {300, 90}, list->transform())->gameObject()->AddComponent<Text>()->text =
        "Row " + std::to_string(i + 1);
  auto* ghost = Element("Ghost", {0, 0}, {100, 40})->gameObject();
  ghost->AddComponent<Text>()->text = "Gone";
  ghost->SetActive(false);

  // Child numbers start at 1, so with three rows both #0 and #4 are missing.
  EXPECT_TRUE(
      Run("expect-text List/#2 \"Row 2\"\n"
          "expect-text Canvas/List/#3 \"Row 3\"\n"
          "expect-missing List/#4\n"
          "expect-missing List/#0\n"
          "expect-text-shown \"Row 1\"\n"
          "expect-no-text-shown \"Gone\"\n"
          "expect-no-text-shown \"Row\"\n"));  // whole texts only
  EXPECT_FALSE(Run("expect-text-shown \"Gone\"\n"));
  EXPECT_FALSE(Run("expect-no-text-shown \"Row 3\"\n"));
}
