/*
 * Runs the scope button and the scope overlay, which meet only through events and the shared
 * controllers. A selection event shows the button, a click on it toggles the zoom through
 * WeaponHandleControl, and the zoom event that follows shows or hides the overlay; a shot event
 * makes a visible overlay kick. Both components pass their state on to GameManager, whose sniper
 * flags also decide the reload delays in ZoomReload. Each listens only between OnEnable and
 * OnDisable.
 */
#include "game/battle/WeaponZoom.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "game/battle/GameManager.h"
#include "game/battle/WeaponHandleControl.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/UIWidgets.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/tween/TweenAnimation.h"
#include "platform/tween/Tweens.h"
#include "platform/tween/UiTweens.h"

using namespace engine;

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
// Null when the child or its Image is missing; ShowAll passes over such entries.
Image* ImageOf(GameObject* root, const char* name) {
  GameObject* g = root->FindDeepChild(name);
  return g ? g->GetComponent<Image>() : nullptr;
}
}  // namespace

// ---- the button

void WeaponZoomBtn::DeclareFields(Fields<WeaponZoomBtn>& f) {
  f("animationDuration", &WeaponZoomBtn::animationDuration);
}

void WeaponZoomBtn::Awake() {
  _zoomBtn = GetComponent<Button>();
  // The pulse and the icon sit on the same child object, so the icon is looked up through the
  // animation.
  _doScale = gameObject()->GetComponentInChildren<platform::tween::TweenAnimation>(true);
  if (_doScale) _zoomImgIcon = _doScale->GetComponent<Image>();
  EventTriggerListener::OnClickAddListener(
      _zoomBtn, [this] { OnClikZoomBtn(); }, true);
}

void WeaponZoomBtn::OnEnable() {
  ShowZoomBtn(false, "");
  // Keeps a repeated enable from registering the listener twice.
  if (_listening) return;
  _listening = true;
  Bus().AddEventListener(EventStringEnum::OnAWMSelected, this, &WeaponZoomBtn::ShowZoomBtn);
}

void WeaponZoomBtn::OnDisable() {
  if (!_listening) return;
  _listening = false;
  Bus().RemoveEventListener(EventStringEnum::OnAWMSelected, this, &WeaponZoomBtn::ShowZoomBtn);
}

void WeaponZoomBtn::ShowZoomBtn(bool isShow, std::string name) {
  // The last weapon shown owns the button. If B is shown before A's hide arrives, the name is
  // already B and A's hide is dropped; B's own hide still works.
  if (isShow)
    _usedName = name;
  else if (!_usedName.empty() && _usedName != name)
    return;  // a weapon put away cannot hide the button another weapon showed
  _isCanZoom = isShow;
  if (GameManager::Instance) GameManager::Instance->SetIsSniper(isShow);
  if (isShow) {
    if (_zoomImgIcon) _zoomImgIcon->SetEnabled(true);
    if (_doScale) _doScale->Restart();
    // With the default duration of 1 the pulse stops after 2 s, while the icon stays visible.
    Invoke("PausePulse", 2.0 * animationDuration, [this] {
      if (_doScale) _doScale->Pause();
    });
  } else {
    if (_zoomImgIcon) _zoomImgIcon->SetEnabled(false);
    // A pause left pending would cut short the pulse of the next weapon shown.
    CancelInvoke("PausePulse");
    if (_doScale && _doScale->IsPlaying()) _doScale->Pause();
  }
}

void WeaponZoomBtn::OnClikZoomBtn() {
  if (!_isCanZoom) return;
  if (WeaponHandleControl::Instance) WeaponHandleControl::Instance->OnSniperZoom();
}

// ---- the overlay

void WeaponZoom::Awake() {
  _zoomImg = GetComponent<Image>();
  _leftFrameImg = ImageOf(gameObject(), "Image_Left");
  _rightFrameImg = ImageOf(gameObject(), "Image_Right");
  _topFrameImg = ImageOf(gameObject(), "Image_Top");
  _bottomFrameImg = ImageOf(gameObject(), "Image_Bottom");
}

void WeaponZoom::OnEnable() {
  // The lens is as high as the screen and twice as wide; the bars cover what is left.
  if (auto* rt = dynamic_cast<RectTransform*>(transform()))
    if (auto* parent = dynamic_cast<RectTransform*>(transform()->parent())) {
      const float h = parent->rect().height;
      // A parent 1080 high gives a lens of 2160 by 1080.
      rt->sizeDelta = {2.0f * h, h};
    }
  // OnZoom does nothing until the weapon control exists and has recognised a weapon, so the first
  // hide comes a moment after enabling.
  Invoke("StartHidden", 0.02, [this] { OnZoom(false); });
  if (_listening) return;
  _listening = true;
  Bus().AddEventListener(EventStringEnum::OnAWMZoomSelected, this, &WeaponZoom::OnZoom);
  Bus().AddEventListener(EventStringEnum::OnWeaponFired, this, &WeaponZoom::OnWeaponFired);
}

void WeaponZoom::OnDisable() {
  if (_listening) {
    _listening = false;
    Bus().RemoveEventListener(EventStringEnum::OnAWMZoomSelected, this, &WeaponZoom::OnZoom);
    Bus().RemoveEventListener(EventStringEnum::OnWeaponFired, this, &WeaponZoom::OnWeaponFired);
  }
  // Stops the outward half of a kick that is still under way.
  _doScaleY.Kill();
}

// Switches the images, not the object: deactivating the object would run OnDisable and end the
// listening that has to bring the scope back.
void WeaponZoom::ShowAll(bool on) {
  for (Image* i : {_zoomImg, _leftFrameImg, _rightFrameImg, _topFrameImg, _bottomFrameImg})
    if (i) i->SetEnabled(on);
}

void WeaponZoom::OnZoom(bool isZoom) {
  WeaponHandleControl* control = WeaponHandleControl::Instance;
  if (!control) return;
  WeaponItem* item = control->GetCurrentWeaponItem();
  if (!item) return;
  const bool sniper = item->weaponType == WeaponType::Sniper;
  // The event alone is not enough, as the hub can zoom with another weapon in hand. In that case
  // the branch below ends the zoom and the overlay stays hidden.
  const bool showing = isZoom && sniper;
  if (!showing && !sniper)
    if (auto* hub = control->PlayerEvents(); hub && hub->zoom.Active()) hub->zoom.Stop();  // other weapons do not zoom
  if (GameManager::Instance) GameManager::Instance->SetIsSniperZoom(showing);
  _isZooming = showing;
  // A kick may have been cut off halfway, so the stretch is undone at each change of zoom.
  transform()->SetLocalScale(glm::vec3(1.0f));
  ShowAll(showing);
}

void WeaponZoom::OnWeaponFired() { DoAnimation(); }

// Plays one recoil kick, and only while the scope is on screen. The lens rises to 20 and stretches
// by 5 percent in height over 0.1 s, then both return in another 0.1 s.
void WeaponZoom::DoAnimation() {
  if (!_isZooming || !_zoomImg || !_zoomImg->enabled()) return;
  auto* rt = dynamic_cast<RectTransform*>(transform());
  if (!rt) return;
  namespace tw = platform::tween;
  Transform* t = transform();
  // With rapid shots, the previous stretch must end before a new one drives the same scale.
  _doScaleY.Kill();
  tw::DOAnchorPos(rt, {rt->anchoredPosition.x, 20.0f}, 0.1f);
  _doScaleY = tw::DOScale(t, glm::vec3(1.0f, 1.05f, 1.0f), 0.1f).OnComplete([rt, t] {
    tw::DOAnchorPos(rt, {rt->anchoredPosition.x, 0.0f}, 0.1f);
    tw::DOScale(t, glm::vec3(1.0f), 0.1f);
  });
}
