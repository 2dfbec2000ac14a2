#pragma once
// The second ad network's holders: each keeps one ad of its placement loaded and hidden, and
// when asked while nothing is loaded requests again after its interval.
#include <functional>
#include <string>

#include "engine/core/Reflection.h"
#include "platform/ads/AdNetwork.h"

class AdmobAdsHolder : public engine::Component {
 public:
  std::string adUnitId;
  float _requestTimeInterval = 30.0f;  // seconds before a new request after a miss
  bool isLoaded = false;
  bool _delayTimeRoutine = false;  // a re-request timer runs

  // The network the holder asks; the front sets it before the holder starts.
  ads::AdNetwork* network = nullptr;

  void Start() override;
  // The network's answer for this holder's unit.
  virtual void OnAdEvent(const ads::AdEvent& e);
  bool IsAdsLoaded();

 protected:
  virtual ads::AdUnit Unit() const = 0;
  void Request();
  void RequestLater();
};

template <class H> void DeclareHolderFields(engine::Fields<H>& f) {
  f("adUnitId", &H::adUnitId)("_requestTimeInterval", &H::_requestTimeInterval);
}

class AdmobBannerHolder : public AdmobAdsHolder {
 public:
  void Show(ads::BannerPosition position);
  void Hide();
};

// The full-width banner the loading screen falls back on.
class AdmobAds_Banner_Rectangle : public AdmobBannerHolder {
  VELMAR_COMPONENT(AdmobAds_Banner_Rectangle)
 public:
  static void DeclareFields(engine::Fields<AdmobAds_Banner_Rectangle>& f) { DeclareHolderFields(f); }

 protected:
  ads::AdUnit Unit() const override;
};

class AdmobAds_Banner : public AdmobBannerHolder {
  VELMAR_COMPONENT(AdmobAds_Banner)
 public:
  AdmobAds_Banner() { _requestTimeInterval = 8.0f; }
  static void DeclareFields(engine::Fields<AdmobAds_Banner>& f) { DeclareHolderFields(f); }

 protected:
  ads::AdUnit Unit() const override;
};

class AdmobAds_Interstitial : public AdmobAdsHolder {
  VELMAR_COMPONENT(AdmobAds_Interstitial)
 public:
  static void DeclareFields(engine::Fields<AdmobAds_Interstitial>& f) { DeclareHolderFields(f); }
  void OnAdEvent(const ads::AdEvent& e) override;
  void ShowAd();

 protected:
  ads::AdUnit Unit() const override;
};

class AdmobAds_RewardAds : public AdmobAdsHolder {
  VELMAR_COMPONENT(AdmobAds_RewardAds)
 public:
  static void DeclareFields(engine::Fields<AdmobAds_RewardAds>& f) { DeclareHolderFields(f); }
  void OnAdEvent(const ads::AdEvent& e) override;
  // false at once when nothing is loaded; true on the reward; false when it closes without one.
  void ShowAd(std::function<void(bool)> callBack);

 protected:
  ads::AdUnit Unit() const override;

 private:
  std::function<void(bool)> _watchCallback;
  bool _rewarded = false;
};
