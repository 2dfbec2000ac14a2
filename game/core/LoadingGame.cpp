/*
 * Shows the loading screen and holds the next scene back until it may open. Enabling the screen
 * picks a banner, empties the bar and sets the tip; the LoadScene coroutine then polls the load
 * once a frame. The flag _isShowBanner, set on enabling, steers both the bar's pace and the wait,
 * so the screen has to be enabled before the coroutine starts. Disabling the screen hides both
 * banners and releases a load that is still held.
 */
#include "game/core/LoadingGame.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/ads/AdIronSourcesManager.h"
#include "game/core/AudioManager.h"
#include "game/core/GameConst.h"
#include "game/core/GameUtility.h"
#include "game/core/LoadingOnces.h"

namespace {
// A load reports 0.9 once it is read and waits for activation.
constexpr float kLoaded = 0.9f;
}  // namespace

void LoadingGame::Awake() {
  auto find = [this](std::string_view name) -> engine::GameObject* {
    engine::Transform* t = GameUtility::FindDeepChild(transform(), name);
    return t ? t->gameObject() : nullptr;
  };
  if (auto* o = find("Image_SliderContent")) _image_SliderContent = o->GetComponent<engine::Image>();
  if (auto* o = find("Text_Tips")) _tipsTxt = o->GetComponent<engine::Text>();
  if (auto* o = find("Image_BigImg")) _image_BigBg = o->GetComponent<engine::Image>();
}

void LoadingGame::OnEnable() {
  _isBannerReady_IronSource_Rectangle = false;
  _isBanner_Ready = false;
  _isShowBanner = false;
  if (AdIronSourcesManager* ads = AdIronSourcesManager::instance) {
    _isBannerReady_IronSource_Rectangle = ads->IsBannerLoaded();
    _isBanner_Ready = ads->IsBanner_Banner_Ready();
    // The rectangle banner wins when both are ready; the other is the fallback, so at most one is
    // shown.
    if (_isBannerReady_IronSource_Rectangle) {
      ads->ShowBanner();
      _isShowBanner = true;
    } else if (_isBanner_Ready) {
      ads->ShowBanner_Banner();
      _isShowBanner = true;
    }
  }
  if (_image_BigBg) _image_BigBg->gameObject()->SetActive(!_isShowBanner);
  if (_image_SliderContent) _image_SliderContent->fillAmount = 0.0f;
  if (_tipsTxt) {
    std::string tip = GameConst::GetInstance().GetTipMessage();
    // The length is counted in bytes, and a tip of three bytes or fewer leaves the line blank,
    // without the "Tips:" prefix.
    _tipsTxt->text = tip.size() > 3 ? "Tips:" + tip : std::string();
  }
}

void LoadingGame::OnDisable() {
  // Closed before its scene opened: the load is let through rather than left waiting forever.
  if (async && !async->isDone()) async->allowSceneActivation = true;
  if (AdIronSourcesManager* ads = AdIronSourcesManager::instance) {
    ads->HideBanner();
    ads->HideBanner_Banner();
  }
}

const std::string& LoadingGame::tipText() const {
  static const std::string none;
  return _tipsTxt ? _tipsTxt->text : none;
}

float LoadingGame::BarValue(bool withBanner, float progress, float elapsed, float bannerTime) {
  // A banner time of zero or less is caught here, which also keeps the division below from
  // dividing by zero.
  if (!withBanner || bannerTime <= 0.0f) return progress;
  // With a banner the bar is slowed to its time: progress 0.9 after 2 of 5 seconds gives 0.9 * 0.4
  // = 0.36.
  return progress * std::min(1.0f, elapsed / bannerTime);
}

bool LoadingGame::KeepWaiting(bool withBanner, float progress, float elapsed, float bannerTime) {
  if (progress < kLoaded) return true;
  // A scene read after 3 seconds still waits for a 5-second banner; without a banner it may open
  // at once.
  return withBanner && elapsed < bannerTime;
}

engine::Routine LoadingGame::LoadScene(std::string sceneName) {
  _onEnableTime = static_cast<float>(engine::Time::unscaledTime);
  LoadingOnces::MarkLoadingStarted();
  async = engine::SceneManager::LoadSceneAsync(sceneName);
  if (!async) co_return;  // no such scene: the scene manager said so
  // Set before the first wait, so that a quickly read scene cannot replace the screen.
  async->allowSceneActivation = false;
  if (_image_SliderContent) _image_SliderContent->fillAmount = 0.0f;
  for (;;) {
    // Unscaled time keeps counting while the game's time scale is 0.
    float elapsed = static_cast<float>(engine::Time::unscaledTime) - _onEnableTime;
    if (!KeepWaiting(_isShowBanner, async->progress(), elapsed, _showRectangleBannerDelayTime)) break;
    if (_image_SliderContent)
      _image_SliderContent->fillAmount = BarValue(_isShowBanner, async->progress(), elapsed,
                                                  _showRectangleBannerDelayTime);
    co_await engine::NextFrame();
  }
  // The loop never draws a full bar on its way out, so it is filled here and stays up for a tenth
  // of a second.
  if (_image_SliderContent) _image_SliderContent->fillAmount = 1.0f;
  if (AudioManager::Instance) AudioManager::Instance->StopPlayGameingMusic();
  co_await engine::WaitRealtime(0.1);
  async->allowSceneActivation = true;
}
