/*
 * Builds screens from templates on demand, caches them by type, and shows them through layers that
 * each keep a stack. GameUIRoot::Push asks GetWindow for the window, stacks it and lets its frame
 * panel play the entry; Pop and Clear let the panel play the exit. Windows are held by Ref, which
 * reads as null once the object is gone, so both the cache and the stacks test it before use.
 */
#include "game/core/UIWindowManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/ui/Canvas.h"
#include "game/core/ResourceManager.h"

UIBaseWindow* UIWindowManager::GetWindow(UIType uiType) {
  if (auto it = allWindowDic.find(uiType); it != allWindowDic.end()) {
    // A null Ref means the window was destroyed, so the stale entry is dropped and the window is
    // built anew below.
    if (UIBaseWindow* w = it->second.Get()) return w;
    allWindowDic.erase(it);
  }
  // A screen that could not be built is not tried again: its reason was logged once.
  if (_buildFailures.contains(uiType)) return nullptr;
  auto screen = ResourceManager::GetInstance().GetWindowPrefab(uiType);
  auto frame = ResourceManager::GetInstance().GetUIWindowPanelPrefab();
  if (!screen || !frame)
    return Fail(uiType, !screen ? fmt::format("no template for the window {}", ToString(uiType))
                                : std::string("no template for the window frame"));
  // Built inactive: the layer's Push opens it.
  engine::GameObject* panelObj = engine::Templates::CloneInactive(*frame->root, nullptr);
  panelObj->SetName(std::string(ToString(uiType)) + "Panel");
  auto* panel = panelObj->GetComponent<UIWindowPanel>();
  if (!panel) panel = panelObj->AddComponent<UIWindowPanel>();
  panelObj->SetActive(false);
  engine::Templates::Activate(panelObj);
  // The screen is cloned under the frame while the frame is inactive, so it does not show before a
  // layer opens it.
  engine::GameObject* windowObj = engine::Templates::Clone(*screen->root, panelObj->transform());
  windowObj->SetName(std::string(ToString(uiType)));
  UIBaseWindow* window = windowObj->GetComponent<UIBaseWindow>();
  if (!window) {
    // The screen is a child of the frame, so destroying the frame removes both halves of the
    // failed build.
    engine::Destroy(panelObj);
    return Fail(uiType, fmt::format("the template of {} has no screen component at its root", ToString(uiType)));
  }
  _buildFailures.erase(uiType);
  // Frame and screen are linked both ways here, since Push, Pop and Clear reach the frame through
  // the window. The window enters the cache only once it is initialised.
  panel->uiwindow = window;
  window->InitUI(uiType, panel);
  allWindowDic[uiType] = window;
  return window;
}

UIBaseWindow* UIWindowManager::Fail(UIType uiType, std::string why) {
  engine::Log::Error("{}", why);
  // Logging comes first because the text is moved away here. The stored reason also stops
  // GetWindow from trying this type again.
  _buildFailures[uiType] = std::move(why);
  return nullptr;
}

const std::string* UIWindowManager::BuildFailure(UIType uiType) const {
  auto it = _buildFailures.find(uiType);
  return it == _buildFailures.end() ? nullptr : &it->second;
}

void GameUIRoot::Push(UIType type, bool onEnter) {
  UIBaseWindow* w = UIWindowManager::GetInstance().GetWindow(type);
  // A window that could not be built leaves the stack and the canvas mode untouched.
  if (!w) return;
  _windowStack->push_back(w);
  if (UIWindowPanel* p = w->uiWindowPanel.Get()) p->OnEnter(transform(), onEnter);
  SetCameraBlurRadius(type);
}

void GameUIRoot::Pop(bool onExit) {
  if (_windowStack->empty()) return;
  // The Ref is copied before pop_back destroys the entry. A window that is already gone is still
  // taken off the stack, just without an exit.
  engine::Ref<UIBaseWindow> top = _windowStack->back();
  _windowStack->pop_back();
  if (UIBaseWindow* w = top.Get())
    if (UIWindowPanel* p = w->uiWindowPanel.Get()) p->OnExit(onExit);
}

void GameUIRoot::Clear() {
  // Windows leave from the top down, the reverse of the order in which they were pushed.
  for (auto it = _windowStack->rbegin(); it != _windowStack->rend(); ++it)
    if (UIBaseWindow* w = it->Get())
      if (UIWindowPanel* p = w->uiWindowPanel.Get()) p->OnExit(true);
  _windowStack->clear();
}

void GameUIRoot::SetCameraBlurRadius(UIType uiType) {
  engine::GameObject* front = engine::GameObject::Find("UIRootFront");
  if (!front) return;
  if (auto* canvas = front->GetComponent<engine::Canvas>())
    canvas->renderMode = uiType == UIType::UnKnown ? engine::Canvas::RenderMode::ScreenSpaceOverlay
                                                   : engine::Canvas::RenderMode::ScreenSpaceCamera;
}
