#pragma once
// The one ad front of the run: every screen asks it for a banner, an interstitial or a rewarded
// video. It keeps an interstitial and a banner loaded at a fixed retry pace and answers every
// rewarded-video request exactly once. Its object lives for the whole run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/core/RuntimeOnly.h"
#include "platform/ads/AdNetwork.h"

class AdmobAds_Banner_Rectangle;
class AdmobAdsHolder;

namespace ads {
class LocalTestAdNetwork;
}

class AdIronSourcesManager : public engine::Component {
  VELMAR_COMPONENT(AdIronSourcesManager)
 public:
  static AdIronSourcesManager* instance;

  std::string appKey;
  std::string userId = "playfabId";
  bool isNeedBanner = true;
  AdmobAds_Banner_Rectangle* _admobAds_Banner_Banner = nullptr;
  bool isBannerLoaded = false;
  bool isCanReloadBanner = true;
  bool _bannerReloadRoutine = false;
  std::function<void()> InterstitialCallBack;
  bool isCanReloadInterstitial = true;
  std::function<void(bool)> rewardVideoCallBack;

  // The mediation network's ad units (settings of the build, in the front's template).
  std::string bannerUnitId = "mediation-banner";
  std::string interstitialUnitId = "mediation-interstitial";
  std::string rewardedUnitId = "mediation-rewarded";
  // Seconds between banner and interstitial loads.
  float reloadInterval = 30.0f;

  static void DeclareFields(engine::Fields<AdIronSourcesManager>& f) {
    f("appKey", &AdIronSourcesManager::appKey)("isNeedBanner", &AdIronSourcesManager::isNeedBanner)(
        "bannerUnitId", &AdIronSourcesManager::bannerUnitId)("interstitialUnitId",
                                                             &AdIronSourcesManager::interstitialUnitId)(
        "rewardedUnitId", &AdIronSourcesManager::rewardedUnitId)("reloadInterval",
                                                                 &AdIronSourcesManager::reloadInterval);
  }

  // The networks to use, before the front starts; without a call both are the local test
  // network. A served network plugs in here.
  void UseNetworks(std::unique_ptr<ads::AdNetwork> mediation, std::unique_ptr<ads::AdNetwork> second);
  ads::AdNetwork* mediation() const { return _mediation->get(); }
  ads::AdNetwork* second() const { return _second->get(); }
  // The local test networks, when those are the ones in use (tests, the automation driver).
  ads::LocalTestAdNetwork* localMediation() const;
  ads::LocalTestAdNetwork* localSecond() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Every request is answered once: true when the viewer earned the reward, false when there was
  // no video, it failed, it was closed before the end, or a newer request replaced this one.
  void ShowRewardVideo(std::function<void(bool)> callBack);
  bool IsRewardVideoLoaded() const;
  void ShowInterstitial(std::function<void()> callBack);
  bool IsInterstitialReady();
  void CheckInterstitial();
  void LoadInterstitial();
  bool ShowBanner();
  void HideBanner();
  bool IsBannerLoaded();
  void LoadBanner();
  bool IsBanner_Banner_Ready() const;
  void ShowBanner_Banner();
  void HideBanner_Banner();
  // A full-screen ad is on screen and the game is held for it.
  bool IsShowingFullScreen() const { return _heldTimeScale >= 0; }

  // The application went to or came back from the background.
  void OnApplicationPause(bool isPaused);

 private:
  void OnMediationEvent(const ads::AdEvent& e);
  void OnSecondEvent(const ads::AdEvent& e);
  void AnswerReward(bool rewarded);
  void AnswerInterstitial();
  void HoldGame();
  void ReleaseGame();
  void MakeLocalNetworksIfNone();

  engine::RuntimeOnly<std::unique_ptr<ads::AdNetwork>> _mediation;
  engine::RuntimeOnly<std::unique_ptr<ads::AdNetwork>> _second;
  float _heldTimeScale = -1.0f;
  bool _heldRelativeMouse = false;
  int _focusListener = -1;
};

void RegisterAdFront();
