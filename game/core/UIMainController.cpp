/*
 * Records open screens as stacks of UIType and repeats each change on the GameUIRoot layers. In
 * the start scene the current screen is on the front layer and those beneath it on the back layer,
 * while pop-ups have their own stack and layer. A battle uses one stack and one layer. Stack and
 * layers must change together, because a layer's Pop is not told which type to remove. The start
 * scene's controller also turns a double press of the back key into a quit.
 */
#include "game/core/UIMainController.h"

#include <algorithm>

#include "engine/core/Device.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "game/ads/AdIronSourcesManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameUtility.h"

UIMainController* UIMainController::instance = nullptr;
engine::Ref<UIGameController> UIGameController::instance;

namespace {
GameUIRoot* Layer(const char* name) {
  engine::GameObject* g = engine::GameObject::Find(name);
  return g ? g->GetComponent<GameUIRoot>() : nullptr;
}
}  // namespace

bool UIMainController::Contains(const std::vector<UIType>& s, UIType t) {
  return std::find(s.begin(), s.end(), t) != s.end();
}

UIBaseWindow* UIMainController::WindowOf(UIType t) const { return UIWindowManager::GetInstance().GetWindow(t); }

void UIMainController::Awake() {
  instance = this;
  EnsureLayers();
}

void UIMainController::Start() { EnsureLayers(); }

void UIMainController::EnsureLayers() {
  // Each pointer is looked up only while it is null, so Awake, Start and the push methods can all
  // call this, and a layer missed early is found later.
  if (!uiRootBack) uiRootBack = Layer("UIRootBack");
  if (!uiRootFrontMain) uiRootFrontMain = Layer("UIRootFront");
  if (!uiRootHelp) uiRootHelp = Layer("UIRootHelp");
  if (!frontUICamera) frontUICamera = GameUtility::FindDeepChild<engine::Camera>(transform(), "UICameraFront");
  if (!backUICamera) backUICamera = GameUtility::FindDeepChild<engine::Camera>(transform(), "UICameraBack");
}

void UIMainController::OnDestroy() {
  // Another controller may have replaced this one in `instance` by now, and its entry must stay.
  if (instance == this) instance = nullptr;
}

void UIMainController::Push(UIType type) {
  EnsureLayers();
  if (!uiRootFrontMain || !uiRootBack) return;
  // A screen that cannot be built stays off the stack, so the types and the layers agree.
  if (!WindowOf(type)) return;
  auto& stack = *_windowStack;
  // A type already on the stack is returned to, not added twice: with A, B, C open, Push(A) pops C
  // and then B. The loop needs the layer check above, since Pop removes nothing while a layer is
  // missing.
  if (Contains(stack, type)) {
    while (!stack.empty() && stack.back() != type) Pop();
    return;
  }
  if (!stack.empty()) {
    UIType top = stack.back();
    // With A open, Push(B) moves A from the front layer to the back, both with false because A is
    // covered and not closed. Only then does B enter the front with true.
    uiRootFrontMain->Pop(false);
    uiRootBack->Push(top, false);
    if (UIBaseWindow* w = WindowOf(top)) w->OnWindowExit();
  }
  uiRootFrontMain->Push(type, true);
  stack.push_back(type);
}

void UIMainController::PopTo(UIType type) {
  auto& stack = *_windowStack;
  if (!Contains(stack, type)) {
    Push(type);
    return;
  }
  while (!stack.empty() && stack.back() != type) Pop();
}

void UIMainController::Pop() {
  if (!uiRootFrontMain || !uiRootBack) return;
  auto& stack = *_windowStack;
  if (!stack.empty()) stack.pop_back();
  // With A and B open, B leaves the front layer before A is put there; the other way round, this
  // call would take A off. The back layer's top is A because Push placed it there.
  uiRootFrontMain->Pop(true);
  if (stack.empty()) return;
  UIType top = stack.back();
  uiRootBack->Pop(false);
  uiRootFrontMain->Push(top, false);
  if (UIBaseWindow* w = WindowOf(top)) w->OnWindowEnter();
}

UIType UIMainController::GetCurrentUIType() const {
  return _windowStack->empty() ? UIType::UnKnown : _windowStack->back();
}

void UIMainController::HttpPush(UIType type) {
  EnsureLayers();
  if (!uiRootHelp || !WindowOf(type)) return;
  auto& stack = *_httpWindowStack;
  if (Contains(stack, type)) {
    while (!stack.empty() && stack.back() != type) HttpPop();
    return;
  }
  // Pop-ups pile up on one layer: the one below is not moved, and no OnWindowExit is sent from
  // here.
  uiRootHelp->Push(type, true);
  stack.push_back(type);
}

void UIMainController::PopToHttp(UIType type) {
  auto& stack = *_httpWindowStack;
  if (!Contains(stack, type)) {
    HttpPush(type);
    return;
  }
  while (!stack.empty() && stack.back() != type) HttpPop();
}

void UIMainController::HttpPop() {
  if (!_httpWindowStack->empty()) _httpWindowStack->pop_back();
  if (uiRootHelp) uiRootHelp->Pop(true);
}

UIType UIMainController::GetCurrentHTTPUIType() const {
  return _httpWindowStack->empty() ? UIType::UnKnown : _httpWindowStack->back();
}

void UIMainController::HttpClear() {
  if (uiRootHelp) uiRootHelp->Clear();
  _httpWindowStack->clear();
}

void UIMainController::Clear() {
  EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnHideBanners);
  _windowStack->clear();
  if (uiRootFrontMain) uiRootFrontMain->Clear();
  if (uiRootBack) uiRootBack->Clear();
  // The pop-ups stay on screen; only their record goes.
  _httpWindowStack->clear();
}

void UIMainController::CameraShowUIParticle(bool isShow) {
  // A culling mask has one bit for each layer, so layer 18 is 1 << 18 = 262144. One camera gains
  // this bit and the other loses it, and their other layers stay as they were.
  int bit = 1 << uiParticleLayer;
  engine::Camera* on = isShow ? frontUICamera : backUICamera;
  engine::Camera* off = isShow ? backUICamera : frontUICamera;
  if (on) on->cullingMask |= bit;
  if (off) off->cullingMask &= ~bit;
}

void UIMainController::Update() {
  double now = engine::Time::time;  // the game clock as the frame began
  // The back key belongs to a full-screen ad while one plays.
  bool adOnScreen = AdIronSourcesManager::instance && AdIronSourcesManager::instance->IsShowingFullScreen();
  // The first press only arms the quit for _countDown seconds. With 0.5, a press at 10.0 sets
  // _endTime to 10.5, and another at 10.3 quits.
  if (engine::Input::GetBackKeyDown() && !adOnScreen && CanBackKeyClose()) {
    if (!_isFirstClick) {
      _isFirstClick = true;
      _endTime = now + _countDown;
    } else {
      EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnQuitByBackKey);
      Invoke("Quit", 0.1, [] { engine::Device::Quit(0); });
    }
  }
  // Runs after the key check, so a press in the very frame that reaches _endTime still counts as
  // the second one.
  if (_isFirstClick && now >= _endTime) _isFirstClick = false;
}

// Goes through the window manager's windows and not the stacks, so an active pop-up can refuse as
// well. Windows that are gone or inactive have no say.
bool UIMainController::CanBackKeyClose() const {
  for (const auto& [type, ref] : UIWindowManager::GetInstance().allWindowDic)
    if (const UIBaseWindow* w = ref.Get(); w && w->gameObject()->activeInHierarchy() && !w->CanCloseNow()) return false;
  return true;
}

void UIGameController::Awake() {
  instance = this;
  engine::GameObject* g = gameObject()->FindDeepChild("UIRootMain");
  UIFrontMain = g ? g->GetComponent<GameUIRoot>() : nullptr;
}

void UIGameController::Start() {
  // A window pushed before Start keeps its place, and the HUD is then not opened.
  if (_windowStack->empty()) Push(UIType::GamePlane);
}

void UIGameController::Push(UIType type) {
  // A screen that cannot be built stays off the stack, so the types and the layer agree.
  if (!UIFrontMain || !UIWindowManager::GetInstance().GetWindow(type)) return;
  _windowStack->push_back(type);
  UIFrontMain->Push(type, true);
}

void UIGameController::Pop() {
  if (!_windowStack->empty()) _windowStack->pop_back();
  if (UIFrontMain) UIFrontMain->Pop(true);
  // The uncovered window never left the layer, so it needs only the notice.
  if (!_windowStack->empty())
    if (UIBaseWindow* w = UIWindowManager::GetInstance().GetWindow(_windowStack->back())) w->OnWindowEnter();
}

void UIGameController::Clear() {
  if (UIFrontMain) UIFrontMain->Clear();
  _windowStack->clear();
}

UIType UIGameController::GetCurrentUIType() const {
  return _windowStack->empty() ? UIType::UnKnown : _windowStack->back();
}
