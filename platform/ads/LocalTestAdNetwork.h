#pragma once
// The ad network for tests and offline play, inside the client: what each ad unit gets is chosen
// beforehand (fill, no fill, an error, a viewer who closes early) and answers come after a fixed
// latency, so a run replays exactly. Full-screen ads play for their length on the unscaled clock.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "platform/ads/AdNetwork.h"

namespace ads {

enum class AdOutcome {
  Fill,        // loads; a full-screen ad plays its length, pays its reward, then waits to be closed
  NoFill,      // every load fails with "no fill"
  Error,       // loads, but showing fails with "network error"
  EarlyClose,  // loads and opens, then the viewer closes it before the reward
};
// "fill", "none", "error", "early-close".
bool AdOutcomeFromName(std::string_view name, AdOutcome& outcome);

class AdCreativeView;

class LocalTestAdNetwork : public AdNetwork {
 public:
  explicit LocalTestAdNetwork(std::string name = "local");
  ~LocalTestAdNetwork() override;

  // --- what the network offers (tests, the automation driver) ---
  void SetOutcome(const std::string& unitId, AdOutcome outcome);
  void SetOutcome(AdKind kind, AdOutcome outcome);  // every unit of the kind without its own
  AdOutcome OutcomeFor(const AdUnit& unit) const;
  double latency = 0.5;          // seconds from a request to its answer
  double creativeLength = 15.0;  // seconds a full-screen ad plays before it can be closed
  double earlyCloseAfter = 1.0;  // seconds an early-closing viewer watches
  // Draws full-screen ads and banners on screen (the game); tests leave it off.
  bool presentOnScreen = false;
  std::vector<std::string> creativePictures;  // sprite paths of the creatives' backdrops
  std::vector<std::string> creativeItems;     // sprite paths shown in turn over the backdrop
  std::string fullScreenTemplate;             // template of the full-screen creative
  std::string bannerTemplate;                 // template of a banner

  // --- AdNetwork ---
  void Initialize(const std::string& appKey, const std::string& userId) override;
  bool IsInitialized() const override { return _initialized; }
  void Load(const AdUnit& unit) override;
  bool IsReady(const std::string& unitId) const override;
  void Show(const std::string& unitId) override;
  void Hide(const std::string& unitId) override;
  void SetBannerPosition(const std::string& unitId, BannerPosition position) override;
  bool IsShowing(AdKind kind) const override;
  void SetPaused(bool paused) override { _paused = paused; }
  void Poll(double now) override;

  // --- the viewer of the full-screen ad on screen ---
  // Closes it (before its end: no reward).
  void CloseShowing();
  // Plays it to its end at once: the reward, and the close button.
  void FinishShowing();
  // Seconds left before the close button appears; 0 once it has.
  double RemainingSeconds() const;
  std::optional<AdKind> ShowingKind() const;
  bool IsBannerVisible(const std::string& unitId) const;
  const std::string& appKey() const { return _appKey; }
  const std::string& userId() const { return _userId; }
  const std::string& name() const { return _name; }
  int loadRequests(const std::string& unitId) const;

 private:
  enum class State { Idle, Loading, Ready, Showing };
  struct Unit {
    AdUnit unit;
    State state = State::Idle;
    bool bannerVisible = false;
    int loads = 0;
  };
  struct Pending {
    double due;
    AdEvent event;
  };
  struct Showing {
    std::string unitId;
    AdKind kind;
    double started = 0;
    bool rewarded = false;
    bool earlyClose = false;
  };
  void Queue(double delay, AdEvent e);
  void EndShowing(bool byViewer);
  void UpdateViews();

  std::string _name;
  std::string _appKey, _userId;
  bool _initialized = false;
  bool _paused = false;
  double _now = 0;
  std::map<std::string, Unit> _units;
  std::map<std::string, AdOutcome> _unitOutcomes;
  std::map<AdKind, AdOutcome> _kindOutcomes;
  std::deque<Pending> _pending;
  std::optional<Showing> _showing;
  std::map<std::string, engine::Ref<AdCreativeView>> _bannerViews;
  engine::Ref<AdCreativeView> _fullScreenView;
};

}  // namespace ads
