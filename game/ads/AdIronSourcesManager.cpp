/*
 * Passes the game's ad requests to a mediation network and runs a second network beside it for the
 * holder components on the same object. Awake claims the single instance, Start sets the
 * listeners, initializes both networks and begins loading, and Update polls them. Mediation events
 * update the banner flag and run the stored call-backs, while the second network's events go to
 * the holders with the matching unit id. Both event paths share one hold on the game, which stops
 * time, sound and relative mouse mode while a full-screen ad is open.
 */
#include "game/ads/AdIronSourcesManager.h"

#include <exception>

#include <SDL.h>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/QualitySettings.h"
#include "engine/core/Time.h"
#include "game/ads/AdmobAds.h"
#include "platform/ads/AdCreativeView.h"
#include "platform/ads/LocalTestAdNetwork.h"

void RegisterAdScriptCommands();

using ads::AdEventType;
using ads::AdKind;

AdIronSourcesManager* AdIronSourcesManager::instance = nullptr;

namespace {
// The creatives of the local network are made of the game's own pictures.
std::unique_ptr<ads::LocalTestAdNetwork> MakeLocal(const char* name) {
  auto n = std::make_unique<ads::LocalTestAdNetwork>(name);
  n->presentOnScreen = true;
  n->fullScreenTemplate = "Ads/FullScreenAd";
  n->bannerTemplate = "Ads/BannerAd";
  n->creativePictures = {"UI/Loading/LoadingBig"};
  n->creativeItems = {"Shop/WeaponType/Rifle", "Shop/WeaponType/Sniper", "Shop/WeaponType/MachineGun",
                      "Shop/WeaponType/Howitzer", "Shop/WeaponType/Grenade"};
  return n;
}
}  // namespace

// Call this before Start: the listeners are set there and the holders keep a raw pointer to the
// second network, so a network swapped in later would have no listener and leave those pointers
// dangling. The front owns both networks from here on.
void AdIronSourcesManager::UseNetworks(std::unique_ptr<ads::AdNetwork> mediation,
                                       std::unique_ptr<ads::AdNetwork> second) {
  *_mediation = std::move(mediation);
  *_second = std::move(second);
}

// Fills only the empty slots, so a caller may supply one network and leave the other to the local
// one.
void AdIronSourcesManager::MakeLocalNetworksIfNone() {
  if (!*_mediation) *_mediation = MakeLocal("mediation");
  if (!*_second) *_second = MakeLocal("second");
}

// Null when the slot is empty or holds another kind of network, which is how the script commands
// tell whether they can run.
ads::LocalTestAdNetwork* AdIronSourcesManager::localMediation() const {
  return dynamic_cast<ads::LocalTestAdNetwork*>(_mediation->get());
}
ads::LocalTestAdNetwork* AdIronSourcesManager::localSecond() const {
  return dynamic_cast<ads::LocalTestAdNetwork*>(_second->get());
}

void AdIronSourcesManager::Awake() {
  if (instance && instance != this) {
    engine::Log::Warning("a second ad front was made; the first one stays");
    engine::Destroy(gameObject());
    return;
  }
  instance = this;
  if (!gameObject()->transform()->parent()) engine::DontDestroyOnLoad(gameObject());
  _focusListener = engine::ApplicationFocus::AddListener([this](bool paused) { OnApplicationPause(paused); });
}

void AdIronSourcesManager::OnDestroy() {
  engine::ApplicationFocus::RemoveListener(_focusListener);
  // A duplicate stops here, so its destruction can't clear the instance that is in use.
  if (instance != this) return;
  instance = nullptr;
  // A request still waiting is told false, and the hold is undone so that time doesn't stay at 0
  // once the front is gone.
  if (rewardVideoCallBack) AnswerReward(false);
  ReleaseGame();
}

void AdIronSourcesManager::Start() {
  MakeLocalNetworksIfNone();
  ads::AdNetwork& m = **_mediation;
  // The listener goes in before Initialize, so that events raised during it are heard.
  m.SetListener([this](const ads::AdEvent& e) { OnMediationEvent(e); });
  userId = engine::Device::advertisingIdentifier();
  m.Initialize(appKey, userId);

  ads::AdNetwork& s = **_second;
  s.SetListener([this](const ads::AdEvent& e) { OnSecondEvent(e); });
  s.Initialize(appKey, userId);
  _admobAds_Banner_Banner = GetComponent<AdmobAds_Banner_Rectangle>();
  if (!_admobAds_Banner_Banner) {
    _admobAds_Banner_Banner = gameObject()->AddComponent<AdmobAds_Banner_Rectangle>();
    _admobAds_Banner_Banner->adUnitId = "second-banner";
  }
  std::vector<AdmobAdsHolder*> holders;
  gameObject()->GetComponents(holders);
  for (AdmobAdsHolder* h : holders) h->network = &s;

  Invoke("CheckInterstitial", 2.0, [this] { CheckInterstitial(); });
  m.Load({rewardedUnitId, AdKind::RewardedVideo});  // the network keeps a video available from here on
  if (isNeedBanner) LoadBanner();
}

void AdIronSourcesManager::Update() {
  // Unscaled time goes on while HoldGame keeps the time scale at 0, so the networks' clock doesn't
  // stop under an open ad.
  double now = engine::Time::unscaledTime;
  if (*_mediation) (*_mediation)->Poll(now);
  if (*_second) (*_second)->Poll(now);
}

// --- rewarded videos ------------------------------------------------------------------------

void AdIronSourcesManager::ShowRewardVideo(std::function<void(bool)> callBack) {
  if (rewardVideoCallBack) AnswerReward(false);  // only the newest request can see the video
  rewardVideoCallBack = std::move(callBack);
  // Asked again while the video plays: the newest request hears how it ends.
  if (*_mediation && (*_mediation)->IsShowing(AdKind::RewardedVideo)) return;
  if (!IsRewardVideoLoaded()) {
    engine::Log::Info("no rewarded video available");
    AnswerReward(false);
    return;
  }
  (*_mediation)->Show(rewardedUnitId);
}

bool AdIronSourcesManager::IsRewardVideoLoaded() const { return *_mediation && (*_mediation)->IsReady(rewardedUnitId); }

void AdIronSourcesManager::AnswerReward(bool rewarded) {
  // The call-back is moved out and the member cleared before the call, so the call-back may ask
  // for another video at once. It also keeps the answer single: after Rewarded has answered true,
  // the Closed event finds nothing left and returns.
  auto cb = std::move(rewardVideoCallBack);
  rewardVideoCallBack = nullptr;
  if (!cb) return;
  try {
    cb(rewarded);
  } catch (const std::exception& e) {
    engine::Log::Error("rewarded-video call-back failed: {}", e.what());
  }
}

// --- interstitials --------------------------------------------------------------------------

void AdIronSourcesManager::ShowInterstitial(std::function<void()> callBack) {
  if (IsInterstitialReady()) {
    InterstitialCallBack = std::move(callBack);
    (*_mediation)->Show(interstitialUnitId);
    return;
  }
  engine::Log::Info("no interstitial ready");
  if (callBack) callBack();
}

// Not a plain query: a miss also starts a load, subject to the pacing in LoadInterstitial.
bool AdIronSourcesManager::IsInterstitialReady() {
  if (*_mediation && (*_mediation)->IsReady(interstitialUnitId)) return true;
  LoadInterstitial();
  return false;
}

void AdIronSourcesManager::CheckInterstitial() { (void)IsInterstitialReady(); }

// Paces the loads with one flag. With the default interval, a load at 0 s bars others until 30 s,
// when the timer lifts the bar and loads again if no ad is ready. If one is ready then, the chain
// ends with the flag still true, so the next miss loads without waiting.
void AdIronSourcesManager::LoadInterstitial() {
  if (!*_mediation || !isCanReloadInterstitial || (*_mediation)->IsReady(interstitialUnitId)) return;
  isCanReloadInterstitial = false;
  (*_mediation)->Load({interstitialUnitId, AdKind::Interstitial});
  Invoke("ReloadInterstitial", reloadInterval, [this] {
    isCanReloadInterstitial = true;
    LoadInterstitial();
  });
}

// Called on Opened, ShowFailed and Closed, but the first of them takes the call-back, so a normal
// showing continues the caller as the ad opens, not when it closes. The readiness check comes
// first to start loading the next ad.
void AdIronSourcesManager::AnswerInterstitial() {
  (void)IsInterstitialReady();
  auto cb = std::move(InterstitialCallBack);
  InterstitialCallBack = nullptr;
  if (!cb) return;
  try {
    cb();
  } catch (const std::exception& e) {
    engine::Log::Error("interstitial call-back failed: {}", e.what());
  }
}

// --- banners --------------------------------------------------------------------------------

void AdIronSourcesManager::LoadBanner() {
  if (!*_mediation) return;
  if (isCanReloadBanner) {
    isCanReloadBanner = false;
    (*_mediation)->Load({bannerUnitId, AdKind::Banner, ads::BannerSize::Rectangle, ads::BannerPosition::Top});
    (*_mediation)->Hide(bannerUnitId);
  }
  // Unlike the interstitial's timer, this one only lifts the bar; the next LoadBanner call has to
  // do the loading. The flag keeps calls within the interval from starting a second timer.
  if (!_bannerReloadRoutine) {
    _bannerReloadRoutine = true;
    Invoke("BannerReload", reloadInterval, [this] {
      _bannerReloadRoutine = false;
      isCanReloadBanner = true;
    });
  }
}

bool AdIronSourcesManager::IsBannerLoaded() {
  if (isBannerLoaded) return true;
  LoadBanner();
  return isBannerLoaded;
}

bool AdIronSourcesManager::ShowBanner() {
  if (!isBannerLoaded) return false;
  (*_mediation)->Show(bannerUnitId);
  return true;
}

void AdIronSourcesManager::HideBanner() {
  if (*_mediation) (*_mediation)->Hide(bannerUnitId);
}

bool AdIronSourcesManager::IsBanner_Banner_Ready() const {
  return _admobAds_Banner_Banner && _admobAds_Banner_Banner->IsAdsLoaded();
}

void AdIronSourcesManager::ShowBanner_Banner() {
  if (_admobAds_Banner_Banner) _admobAds_Banner_Banner->Show(ads::BannerPosition::Top);
}

void AdIronSourcesManager::HideBanner_Banner() {
  if (_admobAds_Banner_Banner) _admobAds_Banner_Banner->Hide();
}

// --- events ---------------------------------------------------------------------------------

void AdIronSourcesManager::OnMediationEvent(const ads::AdEvent& e) {
  if (e.type == AdEventType::LoadFailed || e.type == AdEventType::ShowFailed)
    engine::Log::Warning("mediation {} {}: {}", ToString(e.kind), ToString(e.type), e.description);
  else
    engine::Log::Info("mediation {} {}", ToString(e.kind), ToString(e.type));
  // Release comes before the answers below, so a call-back run on Closed or ShowFailed finds the
  // time scale restored, while one run on Opened or Rewarded may still be under the hold.
  if (e.kind != AdKind::Banner) {
    if (e.type == AdEventType::Opened) HoldGame();
    if (e.type == AdEventType::Closed || e.type == AdEventType::ShowFailed) ReleaseGame();
  }
  switch (e.kind) {
    case AdKind::Banner:
      if (e.type == AdEventType::Loaded) {
        isBannerLoaded = true;
        (*_mediation)->Hide(bannerUnitId);
      } else if (e.type == AdEventType::LoadFailed) {
        isBannerLoaded = false;
      }
      break;
    case AdKind::Interstitial:
      if (e.type == AdEventType::Opened || e.type == AdEventType::ShowFailed || e.type == AdEventType::Closed)
        AnswerInterstitial();
      break;
    case AdKind::RewardedVideo:
      if (e.type == AdEventType::Rewarded) AnswerReward(true);
      if (e.type == AdEventType::ShowFailed || e.type == AdEventType::Closed) AnswerReward(false);
      break;
  }
}

void AdIronSourcesManager::OnSecondEvent(const ads::AdEvent& e) {
  if (e.kind != AdKind::Banner) {
    if (e.type == AdEventType::Opened) HoldGame();
    if (e.type == AdEventType::Closed || e.type == AdEventType::ShowFailed) ReleaseGame();
  }
  std::vector<AdmobAdsHolder*> holders;
  gameObject()->GetComponents(holders);
  for (AdmobAdsHolder* h : holders)
    if (h->adUnitId == e.unitId) h->OnAdEvent(e);
}

// The game stands still and falls silent under a full-screen ad.
void AdIronSourcesManager::HoldGame() {
  // A negative value means no hold. If a second Opened got past this check with time already
  // stopped, it would save 0 as the scale to return to, and the release would leave the game
  // frozen.
  if (_heldTimeScale >= 0) return;
  _heldTimeScale = engine::Time::timeScale;
  engine::Time::timeScale = 0.0f;
  if (engine::AudioSystem* audio = engine::AudioSource::System()) audio->SetPaused(true);
  // The pointer is the ad's: the mouse stops steering the player and the cursor shows.
  _heldRelativeMouse = SDL_GetRelativeMouseMode() == SDL_TRUE;
  if (_heldRelativeMouse) SDL_SetRelativeMouseMode(SDL_FALSE);
}

void AdIronSourcesManager::ReleaseGame() {
  if (_heldTimeScale < 0) return;
  engine::Time::timeScale = _heldTimeScale;
  _heldTimeScale = -1.0f;
  if (engine::AudioSystem* audio = engine::AudioSource::System()) audio->SetPaused(false);
  if (_heldRelativeMouse) SDL_SetRelativeMouseMode(SDL_TRUE);
  _heldRelativeMouse = false;
}

// While an ad holds the game, coming back changes only the saved scale: a held 0.5 becomes 1, and
// time stays at 0 until ReleaseGame puts that 1 back.
void AdIronSourcesManager::OnApplicationPause(bool isPaused) {
  if (*_mediation) (*_mediation)->SetPaused(isPaused);
  if (isPaused) return;
  // Back from the background at normal speed, unless an ad still holds the game.
  if (_heldTimeScale >= 0)
    _heldTimeScale = 1.0f;
  else
    engine::Time::timeScale = 1.0f;
}

void RegisterAdFront() {
  auto& r = engine::ComponentRegistry::Get();
  r.Register<AdIronSourcesManager>();
  r.Register<AdmobAds_Banner_Rectangle>();
  r.Register<AdmobAds_Banner>();
  r.Register<AdmobAds_Interstitial>();
  r.Register<AdmobAds_RewardAds>();
  ads::RegisterAdComponents();
  RegisterAdScriptCommands();
}
