#pragma once
// Widgets that react to the pointer: a base with the colour (or sprite) transitions between
// normal, highlighted, pressed and disabled, and the button.
#include <memory>

#include "engine/core/Reflection.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
 public:
  enum class Transition { None, ColorTint, SpriteSwap };
  enum class State { Normal, Highlighted, Pressed, Disabled };

  bool interactable = true;
  Transition transition = Transition::ColorTint;
  Ref<Graphic> targetGraphic;  // default: the graphic on the same object
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;
  float fadeDuration = 0.1f;                                                 // seconds of real time
  std::shared_ptr<Sprite> highlightedSprite, pressedSprite, disabledSprite;  // SpriteSwap

  // Own flag and every canvas group above.
  bool IsInteractable() const;
  State currentState() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;

 protected:
  template <class F> static void DeclareSelectableFields(F& f);
  void ApplyState(bool instant);
  Graphic* target() const;

 private:
  bool _pressed = false;
  bool _hovered = false;
  State _shown = State::Normal;
  bool _hasShown = false;
  std::shared_ptr<Sprite> _normalSprite;
};

class Button : public Selectable, public IPointerClickHandler {
  VELMAR_COMPONENT(Button)
 public:
  UiEvent<> onClick;
  // What a click does, for code and scripts that press without a pointer.
  void Press();
  void OnPointerClick(PointerEventData& e) override;
  static void DeclareFields(Fields<Button>& f);
};

template <class F> inline void Selectable::DeclareSelectableFields(F& f) {
  f("interactable", &Selectable::interactable)("targetGraphic", &Selectable::targetGraphic)(
      "normalColor", &Selectable::normalColor)("highlightedColor", &Selectable::highlightedColor)(
      "pressedColor", &Selectable::pressedColor)("disabledColor", &Selectable::disabledColor)(
      "colorMultiplier", &Selectable::colorMultiplier)("fadeDuration", &Selectable::fadeDuration)(
      "highlightedSprite", &Selectable::highlightedSprite)("pressedSprite", &Selectable::pressedSprite)(
      "disabledSprite", &Selectable::disabledSprite);
  f.Enum("transition", &Selectable::transition,
         {{"None", Transition::None}, {"ColorTint", Transition::ColorTint}, {"SpriteSwap", Transition::SpriteSwap}});
}

}  // namespace engine
