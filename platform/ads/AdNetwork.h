#pragma once
// One interface for every ad network the game talks to. A network is given ad units (banners of
// a size and a position, interstitials, rewarded videos), loads them, says whether one is ready
// and shows it. Everything it has to tell comes back as events, and only from Poll, which the
// owner calls once per frame on the main thread.
#include <functional>
#include <string>
#include <string_view>

namespace ads {

enum class AdKind { Banner, Interstitial, RewardedVideo };
enum class BannerSize { Standard, Rectangle, AdaptiveFullWidth };
enum class BannerPosition { Top, Bottom, Center };

std::string_view ToString(AdKind kind);
// "banner", "interstitial", "rewarded" (and the enum names); nothing for another word.
bool AdKindFromName(std::string_view name, AdKind& kind);

struct AdUnit {
  std::string id;
  AdKind kind = AdKind::Banner;
  BannerSize size = BannerSize::Standard;         // banners only
  BannerPosition position = BannerPosition::Top;  // banners only
};

enum class AdEventType {
  Loaded,      // ready to show (a banner: loaded and kept hidden)
  LoadFailed,  // no fill or an error; `description` says which
  Opened,      // a full-screen ad is on screen
  ShowFailed,  // could not be shown; `description` says why
  Rewarded,    // the viewer earned the reward of a rewarded video
  Closed,      // a full-screen ad left the screen
  Clicked,
};
std::string_view ToString(AdEventType type);

struct AdEvent {
  AdEventType type;
  AdKind kind;
  std::string unitId;
  std::string description;
};

class AdNetwork {
 public:
  using Listener = std::function<void(const AdEvent&)>;
  virtual ~AdNetwork() = default;

  // The application key of this game at the network and the user the ads are for.
  virtual void Initialize(const std::string& appKey, const std::string& userId) = 0;
  virtual bool IsInitialized() const = 0;
  // Starts loading an ad for the unit; a banner stays hidden once loaded. Loading a unit that
  // is loading already does nothing.
  virtual void Load(const AdUnit& unit) = 0;
  virtual bool IsReady(const std::string& unitId) const = 0;
  // A banner is displayed at its position; an interstitial or rewarded video takes the screen.
  virtual void Show(const std::string& unitId) = 0;
  // Banners only.
  virtual void Hide(const std::string& unitId) = 0;
  virtual void SetBannerPosition(const std::string& unitId, BannerPosition position) = 0;
  virtual bool IsShowing(AdKind kind) const = 0;
  // The application went to (true) or came back from (false) the background.
  virtual void SetPaused(bool paused) = 0;
  // Delivers the events that are due; `now` is unscaled seconds (a full-screen ad plays while the
  // game's time stands still).
  virtual void Poll(double now) = 0;

  void SetListener(Listener listener) { _listener = std::move(listener); }

 protected:
  void Emit(const AdEvent& e) const {
    if (_listener) _listener(e);
  }

 private:
  Listener _listener;
};

}  // namespace ads
