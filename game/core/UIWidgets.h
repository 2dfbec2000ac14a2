#pragma once
// The small shared pieces of every screen: button binding with the click sound, the toast, the
// canvas's fit to the screen's aspect, and the visual components screen templates carry.
#include <functional>
#include <string>

#include "engine/core/Reflection.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "platform/tween/Ease.h"

class EventTriggerListener {
 public:
  // Plays Sound_Button first when asked, then calls `listener`, on every click.
  static void OnClickAddListener(engine::Button* button, std::function<void()> listener, bool isNeedClickAudio);
  // Calls listener(p1) with the value given now; no sound.
  template <class T> static void OnClickAddListener(engine::Button* button, std::function<void(T)> listener, T p1) {
    if (!button) return;
    button->onClick.AddListener([listener = std::move(listener), p1] {
      if (listener) listener(p1);
    });
  }
  // A toggle change plays no sound, whatever isNeedClickAudio says.
  static void OnToggleValueChangedListener(engine::Toggle* toggle, std::function<void(bool)> listener,
                                           bool isNeedClickAudio);
};

// The toast on "UIInterface/Common/Tips".
class Tips : public engine::Component {
  VELMAR_COMPONENT(Tips)
 public:
  void Awake() override;
  void OnEnable() override;
  void ShowTips(const std::string& content, float waittingTime);
  engine::Text* content() const { return _content; }

 private:
  engine::Text* _content = nullptr;
};

// Scales the canvas by height on screens wider than the reference, by width otherwise.
class UIAdaptation : public engine::Component {
  VELMAR_COMPONENT(UIAdaptation)
 public:
  void Start() override;
};

// Ripples: a copy of the second child's image grows and fades, again and again.
class DoScaleAnimation : public engine::Component {
  VELMAR_COMPONENT(DoScaleAnimation)
 public:
  engine::Image* createImg = nullptr;
  float time = 1.5f;      // seconds a ripple lasts
  float alphaNum = 0.5f;  // starting alpha of a ripple
  float targetScale = 1.2f;
  float invokeTime = 1.0f;  // seconds between ripples
  platform::tween::Ease targetEase = platform::tween::Ease::Linear;
  static void DeclareFields(engine::Fields<DoScaleAnimation>& f);
  void Awake() override;

 private:
  void Ripple();
};

// A blinking image: every 0.5 s it switches between white and white at alpha 105/255.
class ArrowColor : public engine::Component {
  VELMAR_COMPONENT(ArrowColor)
 public:
  bool isToUnOpaque = false;
  static void DeclareFields(engine::Fields<ArrowColor>& f) { f("isToUnOpaque", &ArrowColor::isToUnOpaque); }
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  int changeTimes() const { return _changeTimes; }

 private:
  void Tick();
  engine::Image* _changeColorImg = nullptr;
  int _changeTimes = 0;
};

// Each character's top corners take colorTop and its bottom corners colorBottom.
class TextVerticalGradientTwoColor : public engine::Component, public engine::IMeshModifier {
  VELMAR_COMPONENT(TextVerticalGradientTwoColor)
 public:
  engine::Color colorTop{1, 0, 0, 1};
  engine::Color colorBottom{0, 1, 0, 1};
  static void DeclareFields(engine::Fields<TextVerticalGradientTwoColor>& f) {
    f("colorTop", &TextVerticalGradientTwoColor::colorTop)("colorBottom", &TextVerticalGradientTwoColor::colorBottom);
  }
  void ModifyMesh(engine::UiMesh& mesh, const engine::Rect& rect) override;
};
