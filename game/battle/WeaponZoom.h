#pragma once
// The sniper scope on the HUD: the zoom button shown only while a scoped rifle is in hand, and
// the scope overlay that covers the view while a sniper rifle zooms and kicks with each shot.
#include <string>

#include "engine/core/Reflection.h"
#include "platform/tween/Tween.h"

namespace engine {
class Button;
class Image;
}  // namespace engine
namespace platform::tween {
class TweenAnimation;
}

class WeaponZoomBtn : public engine::Component {
  VELMAR_COMPONENT(WeaponZoomBtn)
 public:
  float animationDuration = 1.0f;  // the pulse runs twice this long
  static void DeclareFields(engine::Fields<WeaponZoomBtn>& f);

  void ShowZoomBtn(bool isShow, std::string name);
  void OnClikZoomBtn();
  bool IsCanZoom() const { return _isCanZoom; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Button* _zoomBtn = nullptr;
  engine::Image* _zoomImgIcon = nullptr;
  platform::tween::TweenAnimation* _doScale = nullptr;
  bool _isCanZoom = false;
  bool _listening = false;
  std::string _usedName;
};

class WeaponZoom : public engine::Component {
  VELMAR_COMPONENT(WeaponZoom)
 public:
  static void DeclareFields(engine::Fields<WeaponZoom>&) {}

  void OnZoom(bool isZoom);
  void OnWeaponFired();
  bool IsZooming() const { return _isZooming; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void DoAnimation();
  void ShowAll(bool on);
  engine::Image* _zoomImg = nullptr;
  engine::Image* _leftFrameImg = nullptr;
  engine::Image* _rightFrameImg = nullptr;
  engine::Image* _topFrameImg = nullptr;
  engine::Image* _bottomFrameImg = nullptr;
  bool _isZooming = false;
  bool _listening = false;
  platform::tween::TweenHandle _doScaleY;
};
