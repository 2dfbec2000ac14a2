#pragma once
// The start scene's window controller: a main stack of full screens over a front and a back
// layer, and an overlay stack of pop-ups on a third layer. Also the back key's double press.
#include <functional>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/render/SceneRendering.h"
#include "game/core/UIWindowManager.h"

class UIMainController : public engine::Component {
  VELMAR_COMPONENT(UIMainController)
 public:
  static UIMainController* instance;
  static UIMainController* GetInstance() { return instance; }

  GameUIRoot* uiRootBack = nullptr;
  GameUIRoot* uiRootFrontMain = nullptr;
  GameUIRoot* uiRootHelp = nullptr;
  engine::Camera* frontUICamera = nullptr;
  engine::Camera* backUICamera = nullptr;
  int uiParticleLayer = 18;

  void Push(UIType type);
  void Pop();
  void PopTo(UIType type);
  UIType GetCurrentUIType() const;
  void HttpPush(UIType type);
  void HttpPop();
  void PopToHttp(UIType type);
  UIType GetCurrentHTTPUIType() const;
  void Clear();
  void HttpClear();
  void CameraShowUIParticle(bool isShow);
  const std::vector<UIType>& MainStack() const { return *_windowStack; }
  const std::vector<UIType>& HttpStack() const { return *_httpWindowStack; }

  // False while an open window refuses to close (UIBaseWindow::CanCloseNow).
  bool CanBackKeyClose() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  // Finds the layers and cameras; the layers may come later in the scene than the controller.
  void EnsureLayers();

 private:
  static bool Contains(const std::vector<UIType>& s, UIType t);
  UIBaseWindow* WindowOf(UIType t) const;
  engine::RuntimeOnly<std::vector<UIType>> _httpWindowStack;  // top last
  engine::RuntimeOnly<std::vector<UIType>> _windowStack;      // top last
  float _countDown = 0.5f;
  bool _isFirstClick = false;
  double _endTime = 0.0;
};

// A battle scene's controller: one stack on one layer.
class UIGameController : public engine::Component {
  VELMAR_COMPONENT(UIGameController)
 public:
  static engine::Ref<UIGameController> instance;
  static UIGameController* GetInstance() { return instance.Get(); }

  GameUIRoot* UIFrontMain = nullptr;
  void Push(UIType type);
  void Pop();
  void Clear();
  UIType GetCurrentUIType() const;

  void Awake() override;
  // The battle opens on its HUD.
  void Start() override;

 private:
  engine::RuntimeOnly<std::vector<UIType>> _windowStack;
};
