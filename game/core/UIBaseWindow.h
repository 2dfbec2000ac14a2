#pragma once
// The base of every screen's component, and the frame that hosts a screen.
#include "engine/core/Reflection.h"
#include "game/core/UIType.h"

class UIWindowPanel;

class UIBaseWindow : public engine::Component {
 public:
  UIType selfUIType = UIType::UnKnown;
  engine::Ref<UIWindowPanel> uiWindowPanel;

  UIType GetUIType() const { return selfUIType; }
  void InitUI(UIType uiType, UIWindowPanel* uiWindow);

  // The window was opened: its frame has just been activated.
  virtual void OnWindowEnable() {}
  // The window was closed: its frame has just been deactivated.
  virtual void OnWindwoDisable() {}
  // The window is the top of its stack again because the one above it closed.
  virtual void OnWindowEnter() {}
  // Another window opened over it in the start scene's main stack.
  virtual void OnWindowExit() {}
  // While an open window says no (the lucky draw while it spins), the back key does nothing.
  virtual bool CanCloseNow() const { return true; }
  // The result screen's set-up when the match ends (isSuccess, whole seconds left); only the
  // settlement window has one.
  virtual void SetGameEndValue(bool isSuccess, int timeLeft) {
    (void)isSuccess;
    (void)timeLeft;
  }
};

class UIWindowPanel : public engine::Component {
  VELMAR_COMPONENT(UIWindowPanel)
 public:
  engine::Ref<UIBaseWindow> uiwindow;
  // Puts the frame under `parent` as its last child; opens it when asked.
  void OnEnter(engine::Transform* parent, bool onEnter);
  // Moves the frame to the second place among its siblings; closes it when asked.
  void OnExit(bool onExit);
};
