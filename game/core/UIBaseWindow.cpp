/*
 * Tells a window its type and frame, and moves frames between layers. The frame is switched on or
 * off before its window hears of it.
 */
#include "game/core/UIBaseWindow.h"

void UIBaseWindow::InitUI(UIType uiType, UIWindowPanel* uiWindow) {
  selfUIType = uiType;
  uiWindowPanel = uiWindow;
}

void UIWindowPanel::OnEnter(engine::Transform* parent, bool onEnter) {
  transform()->SetParent(parent, false);
  transform()->SetAsLastSibling();
  // With false, the frame only changes its parent and order.
  if (!onEnter) return;
  gameObject()->SetActive(true);
  if (UIBaseWindow* w = uiwindow.Get()) w->OnWindowEnable();
}

void UIWindowPanel::OnExit(bool onExit) {
  transform()->SetSiblingIndex(1);
  if (!onExit) return;
  gameObject()->SetActive(false);
  if (UIBaseWindow* w = uiwindow.Get()) w->OnWindwoDisable();
}
