#pragma once
// The loading screen on the way into a battle and back: the next scene loads in the background
// behind a progress bar, a tip and, when one is ready, a banner.
#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "game/core/UIBaseWindow.h"

namespace engine {
class AsyncOperation;
class Image;
class Text;
}  // namespace engine

class LoadingGame : public UIBaseWindow {
  VELMAR_COMPONENT(LoadingGame)
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Loads `sceneName` behind the screen and lets it open once loaded (and, with a banner shown,
  // not before the banner has had its time).
  engine::Routine LoadScene(std::string sceneName);

  // What the bar shows for a load at `progress` after `elapsed` seconds.
  static float BarValue(bool withBanner, float progress, float elapsed, float bannerTime);
  // True while the scene must not open yet.
  static bool KeepWaiting(bool withBanner, float progress, float elapsed, float bannerTime);

  float showRectangleBannerDelayTime() const { return _showRectangleBannerDelayTime; }
  bool isShowBanner() const { return _isShowBanner; }
  const std::string& tipText() const;

 private:
  engine::Image* _image_SliderContent = nullptr;
  engine::Text* _tipsTxt = nullptr;
  engine::Image* _image_BigBg = nullptr;
  bool _isShowBanner = false;
  bool _isBannerReady_IronSource_Rectangle = false;
  bool _isBanner_Ready = false;
  float _showRectangleBannerDelayTime = 5.0f;
  float _onEnableTime = 0.0f;
  std::shared_ptr<engine::AsyncOperation> async;
};
