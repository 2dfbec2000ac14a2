/*
 * Derives one state from the interactable flags and the pointer flags, and shows it on a graphic
 * as a tint or a sprite. Pointer events set _pressed or _hovered and call ApplyState at once,
 * while LateUpdate catches changes that arrive without an event, such as a canvas group being
 * switched off. _shown remembers the state last applied, so an unchanged one does not restart its
 * fade.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"

namespace engine {

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  // The walk starts at the widget's own object. A group with ignoreParentGroups still has its own
  // flag checked before it ends the walk, so it can shield the widget from a blocked group further
  // up. Disabled groups are skipped entirely.
  for (GameObject* o = gameObject(); o; o = o->parent())
    if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) {
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) break;
    }
  return true;
}

// The order is the priority: a blocked widget shows Disabled even while held, and a held one stays
// Pressed after the pointer has left it.
Selectable::State Selectable::currentState() const {
  if (!IsInteractable()) return State::Disabled;
  if (_pressed) return State::Pressed;
  if (_hovered) return State::Highlighted;
  return State::Normal;
}

Graphic* Selectable::target() const {
  if (Graphic* g = targetGraphic.Get()) return g;
  return GetComponent<Graphic>();
}

void Selectable::Awake() {
  // Has to be read before the first swap, because ApplyState overwrites the image's sprite.
  if (auto* img = dynamic_cast<Image*>(target())) _normalSprite = img->sprite;
}

void Selectable::OnEnable() {
  _hasShown = false;
  ApplyState(true);
}

void Selectable::OnDisable() {
  // Cleared so that a widget disabled in mid-press does not come back pressed.
  _pressed = _hovered = false;
  ApplyState(true);
}

void Selectable::LateUpdate() {
  if (currentState() != _shown) ApplyState(false);
}

void Selectable::ApplyState(bool instant) {
  State s = currentState();
  if (_hasShown && s == _shown && !instant) return;
  _shown = s;
  _hasShown = true;
  Graphic* g = target();
  if (!g) return;
  float duration = instant ? 0.0f : fadeDuration;
  if (transition == Transition::ColorTint) {
    Color c = s == State::Disabled      ? disabledColor
              : s == State::Pressed     ? pressedColor
              : s == State::Highlighted ? highlightedColor
                                        : normalColor;
    // The multiplier leaves alpha alone: a disabled colour of 0.78 with alpha 0.5 and a multiplier
    // of 0.5 becomes 0.39 with alpha 0.5.
    g->CrossFadeColor({c.r * colorMultiplier, c.g * colorMultiplier, c.b * colorMultiplier, c.a}, duration);
  } else if (transition == Transition::SpriteSwap) {
    if (auto* img = dynamic_cast<Image*>(g)) {
      const std::shared_ptr<Sprite>& sw = s == State::Disabled      ? disabledSprite
                                          : s == State::Pressed     ? pressedSprite
                                          : s == State::Highlighted ? highlightedSprite
                                                                    : _normalSprite;
      img->sprite = sw ? sw : _normalSprite;
    }
  }
}

void Selectable::OnPointerDown(PointerEventData&) {
  _pressed = true;
  ApplyState(false);
}
void Selectable::OnPointerUp(PointerEventData&) {
  _pressed = false;
  ApplyState(false);
}
void Selectable::OnPointerEnter(PointerEventData&) {
  _hovered = true;
  ApplyState(false);
}
void Selectable::OnPointerExit(PointerEventData&) {
  _hovered = false;
  ApplyState(false);
}

void Button::Press() {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::DeclareFields(Fields<Button>& f) { DeclareSelectableFields(f); }

}  // namespace engine
