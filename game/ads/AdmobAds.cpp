/*
 * Manages the second network's ads with one component per ad unit: each requests its ad on Start,
 * and the front passes it the network's events, which set isLoaded. Asking a holder for an ad it
 * lacks starts one delayed request instead of showing. Interstitials and rewarded ads are used up
 * when closed and then see to the next request, while banners stay loaded and are only shown and
 * hidden. Without the network pointer nothing is requested or shown.
 */
#include "game/ads/AdmobAds.h"

#include "engine/core/Log.h"

void AdmobAdsHolder::Start() { Request(); }

void AdmobAdsHolder::Request() {
  if (network) network->Load(Unit());
}

// One timer at a time: a screen may ask every frame, and further calls within the interval are
// dropped.
void AdmobAdsHolder::RequestLater() {
  if (_delayTimeRoutine) return;
  _delayTimeRoutine = true;
  Invoke("Request", _requestTimeInterval, [this] {
    _delayTimeRoutine = false;
    Request();
  });
}

void AdmobAdsHolder::OnAdEvent(const ads::AdEvent& e) {
  if (e.type == ads::AdEventType::Loaded) {
    isLoaded = true;
    if (e.kind == ads::AdKind::Banner && network) network->Hide(adUnitId);  // shown only when a screen asks
  } else if (e.type == ads::AdEventType::LoadFailed) {
    isLoaded = false;
    engine::Log::Warning("second network: {} did not load: {}", adUnitId, e.description);
  }
}

bool AdmobAdsHolder::IsAdsLoaded() {
  if (!isLoaded) RequestLater();
  return isLoaded;
}

ads::AdUnit AdmobAds_Banner_Rectangle::Unit() const {
  return {adUnitId, ads::AdKind::Banner, ads::BannerSize::AdaptiveFullWidth, ads::BannerPosition::Center};
}

ads::AdUnit AdmobAds_Banner::Unit() const {
  return {adUnitId, ads::AdKind::Banner, ads::BannerSize::Standard, ads::BannerPosition::Top};
}

void AdmobBannerHolder::Show(ads::BannerPosition position) {
  if (!isLoaded || !network) {
    RequestLater();
    return;
  }
  network->SetBannerPosition(adUnitId, position);
  network->Show(adUnitId);
}

void AdmobBannerHolder::Hide() {
  if (network) network->Hide(adUnitId);
}

ads::AdUnit AdmobAds_Interstitial::Unit() const { return {adUnitId, ads::AdKind::Interstitial}; }

void AdmobAds_Interstitial::OnAdEvent(const ads::AdEvent& e) {
  AdmobAdsHolder::OnAdEvent(e);
  if (e.type == ads::AdEventType::Closed) {
    isLoaded = false;
    // A waiting timer will make the request itself, so a second one isn't sent now.
    if (!_delayTimeRoutine) Request();
  }
}

void AdmobAds_Interstitial::ShowAd() {
  if (!isLoaded || !network) {
    RequestLater();
    return;
  }
  network->Show(adUnitId);
}

ads::AdUnit AdmobAds_RewardAds::Unit() const { return {adUnitId, ads::AdKind::RewardedVideo}; }

void AdmobAds_RewardAds::OnAdEvent(const ads::AdEvent& e) {
  AdmobAdsHolder::OnAdEvent(e);
  auto answer = [this](bool ok) {
    // Emptied before the call, so the call-back can start a new ShowAd and isn't answered twice.
    auto cb = std::move(_watchCallback);
    _watchCallback = nullptr;
    if (cb) cb(ok);
  };
  if (e.type == ads::AdEventType::Rewarded) {
    _rewarded = true;
    answer(true);
  } else if (e.type == ads::AdEventType::Closed) {
    isLoaded = false;
    if (!_rewarded) answer(false);
    Request();
  } else if (e.type == ads::AdEventType::ShowFailed) {
    isLoaded = false;
    answer(false);
  }
}

void AdmobAds_RewardAds::ShowAd(std::function<void(bool)> callBack) {
  if (!isLoaded || !network) {
    RequestLater();
    if (callBack) callBack(false);
    return;
  }
  if (_watchCallback) _watchCallback(false);  // a request replaced is answered, not dropped
  _watchCallback = std::move(callBack);
  _rewarded = false;
  network->Show(adUnitId);
}
