/*
 * Plays the part of an ad network inside the process, with outcomes that can be set per unit or
 * per kind. Load, Show and the closing functions change unit states and put events into a queue
 * sorted by due time; Poll moves the clock, grants rewards and hands due events to the listener. A
 * unit goes from Idle through Loading to Ready, and a full-screen one on to Showing and back to
 * Idle. UpdateViews brings the views on screen in line with that state.
 */
#include "platform/ads/LocalTestAdNetwork.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "platform/ads/AdCreativeView.h"

namespace ads {

bool AdOutcomeFromName(std::string_view name, AdOutcome& outcome) {
  if (name == "fill")
    outcome = AdOutcome::Fill;
  else if (name == "none")
    outcome = AdOutcome::NoFill;
  else if (name == "error")
    outcome = AdOutcome::Error;
  else if (name == "early-close")
    outcome = AdOutcome::EarlyClose;
  else
    return false;
  return true;
}

LocalTestAdNetwork::LocalTestAdNetwork(std::string name) : _name(std::move(name)) {}

LocalTestAdNetwork::~LocalTestAdNetwork() {
  for (auto& [id, view] : _bannerViews)
    if (AdCreativeView* v = view.Get()) engine::Destroy(v->gameObject());
  if (AdCreativeView* v = _fullScreenView.Get()) engine::Destroy(v->gameObject());
}

void LocalTestAdNetwork::SetOutcome(const std::string& unitId, AdOutcome outcome) { _unitOutcomes[unitId] = outcome; }
void LocalTestAdNetwork::SetOutcome(AdKind kind, AdOutcome outcome) {
  _kindOutcomes[kind] = outcome;
  // A setting for the kind replaces the earlier ones of its units. An id that has not been loaded
  // yet is missing from _units, so its kind is unknown and its own setting stays.
  for (auto it = _unitOutcomes.begin(); it != _unitOutcomes.end();) {
    auto u = _units.find(it->first);
    it = u != _units.end() && u->second.unit.kind == kind ? _unitOutcomes.erase(it) : std::next(it);
  }
  // The network keeps rewarded videos coming by itself, so a video it holds goes with the change;
  // banners and interstitials follow it from their next load.
  if (kind != AdKind::RewardedVideo || outcome != AdOutcome::NoFill) return;
  for (auto& [id, u] : _units)
    if (u.unit.kind == kind && u.state == State::Ready) {
      // Load returns early unless the unit is Idle. The id already exists, so the map being walked
      // gains no entry.
      u.state = State::Idle;
      Load(u.unit);
    }
}

AdOutcome LocalTestAdNetwork::OutcomeFor(const AdUnit& unit) const {
  if (auto it = _unitOutcomes.find(unit.id); it != _unitOutcomes.end()) return it->second;
  if (auto it = _kindOutcomes.find(unit.kind); it != _kindOutcomes.end()) return it->second;
  return AdOutcome::Fill;
}

void LocalTestAdNetwork::Initialize(const std::string& appKey, const std::string& userId) {
  _appKey = appKey;
  _userId = userId;
  _initialized = !appKey.empty();
  if (!_initialized) engine::Log::Error("{} ad network: no application key; no ad will load", _name);
}

// Inserting before the first later entry keeps the queue sorted and leaves equal times in order of
// arrival: 2.0 added to 1.0, 2.0, 3.0 lands after the existing 2.0.
void LocalTestAdNetwork::Queue(double delay, AdEvent e) {
  double due = _now + delay;
  auto at = std::find_if(_pending.begin(), _pending.end(), [due](const Pending& p) { return p.due > due; });
  _pending.insert(at, Pending{due, std::move(e)});
}

void LocalTestAdNetwork::Load(const AdUnit& unit) {
  Unit& u = _units[unit.id];
  // Stored before the state test, so a repeated Load still updates the recorded size and position
  // while the ad is loading or ready.
  u.unit = unit;
  if (u.state != State::Idle) return;
  if (!_initialized) {
    Queue(0, {AdEventType::LoadFailed, unit.kind, unit.id, "not initialised"});
    return;
  }
  u.state = State::Loading;
  ++u.loads;
  bool fills = OutcomeFor(unit) != AdOutcome::NoFill;
  Queue(latency, {fills ? AdEventType::Loaded : AdEventType::LoadFailed, unit.kind, unit.id, fills ? "" : "no fill"});
}

bool LocalTestAdNetwork::IsReady(const std::string& unitId) const {
  auto it = _units.find(unitId);
  return it != _units.end() && it->second.state == State::Ready;
}

int LocalTestAdNetwork::loadRequests(const std::string& unitId) const {
  auto it = _units.find(unitId);
  return it == _units.end() ? 0 : it->second.loads;
}

void LocalTestAdNetwork::Show(const std::string& unitId) {
  auto it = _units.find(unitId);
  if (it == _units.end() || it->second.state != State::Ready) {
    AdKind kind = it == _units.end() ? AdKind::Interstitial : it->second.unit.kind;
    Queue(0, {AdEventType::ShowFailed, kind, unitId, "no ad loaded"});
    return;
  }
  Unit& u = it->second;
  // A banner stays Ready while visible, so it can be hidden and shown again without another load.
  if (u.unit.kind == AdKind::Banner) {
    u.bannerVisible = true;
    UpdateViews();
    return;
  }
  if (_showing) {
    Queue(0, {AdEventType::ShowFailed, u.unit.kind, unitId, "another ad is on screen"});
    return;
  }
  // The outcome is read again at show time, when only Error stops the ad; NoFill does not affect
  // one that is already Ready.
  AdOutcome outcome = OutcomeFor(u.unit);
  if (outcome == AdOutcome::Error) {
    u.state = State::Idle;
    Queue(0, {AdEventType::ShowFailed, u.unit.kind, unitId, "network error"});
    if (u.unit.kind == AdKind::RewardedVideo) Load(u.unit);  // the network keeps a video coming
    return;
  }
  u.state = State::Showing;
  // Must be set before UpdateViews, which creates the view only while _showing holds a value; the
  // new view asks for RemainingSeconds straight away.
  _showing = Showing{unitId, u.unit.kind, _now, false, outcome == AdOutcome::EarlyClose};
  Queue(0, {AdEventType::Opened, u.unit.kind, unitId, ""});
  UpdateViews();
}

void LocalTestAdNetwork::Hide(const std::string& unitId) {
  auto it = _units.find(unitId);
  if (it == _units.end() || it->second.unit.kind != AdKind::Banner) return;
  it->second.bannerVisible = false;
  UpdateViews();
}

void LocalTestAdNetwork::SetBannerPosition(const std::string& unitId, BannerPosition position) {
  auto it = _units.find(unitId);
  if (it == _units.end()) return;
  it->second.unit.position = position;
  UpdateViews();
}

bool LocalTestAdNetwork::IsShowing(AdKind kind) const {
  if (kind != AdKind::Banner) return _showing && _showing->kind == kind;
  return std::any_of(_units.begin(), _units.end(), [](const auto& u) { return u.second.bannerVisible; });
}

bool LocalTestAdNetwork::IsBannerVisible(const std::string& unitId) const {
  auto it = _units.find(unitId);
  return it != _units.end() && it->second.bannerVisible;
}

std::optional<AdKind> LocalTestAdNetwork::ShowingKind() const {
  return _showing ? std::optional<AdKind>(_showing->kind) : std::nullopt;
}

double LocalTestAdNetwork::RemainingSeconds() const {
  if (!_showing) return 0;
  return std::max(0.0, creativeLength - (_now - _showing->started));
}

void LocalTestAdNetwork::CloseShowing() {
  if (_showing) EndShowing(true);
}

void LocalTestAdNetwork::FinishShowing() {
  if (!_showing) return;
  // Moves the start back so that no time is left: at _now 100 with a length of 30, started becomes
  // 70. The ad itself stays up until CloseShowing.
  _showing->started = _now - creativeLength;
  _showing->earlyClose = false;
  if (_showing->kind == AdKind::RewardedVideo && !_showing->rewarded) {
    _showing->rewarded = true;
    Queue(0, {AdEventType::Rewarded, _showing->kind, _showing->unitId, ""});
  }
}

void LocalTestAdNetwork::EndShowing(bool byViewer) {
  (void)byViewer;
  // Copied first, since reset destroys the value that the rest of the function reads. Callers
  // check _showing beforehand, because it is dereferenced here untested.
  Showing s = *_showing;
  _showing.reset();
  Queue(0, {AdEventType::Closed, s.kind, s.unitId, s.rewarded ? "" : "closed before the end"});
  if (auto it = _units.find(s.unitId); it != _units.end()) {
    it->second.state = State::Idle;
    if (s.kind == AdKind::RewardedVideo) Load(it->second.unit);
  }
  UpdateViews();
}

void LocalTestAdNetwork::Poll(double now) {
  double step = std::max(0.0, now - _now);
  _now = now;
  if (_paused) {
    // The background stops the clock of everything the network is doing.
    for (Pending& p : _pending) p.due += step;
    if (_showing) _showing->started += step;
    return;
  }
  if (_showing) {
    double watched = _now - _showing->started;
    // Tested before the reward, so if one long step passes both limits the ad closes unrewarded.
    if (_showing->earlyClose && watched >= earlyCloseAfter) {
      EndShowing(true);
    } else if (_showing->kind == AdKind::RewardedVideo && !_showing->rewarded && watched >= creativeLength) {
      _showing->rewarded = true;
      Queue(0, {AdEventType::Rewarded, _showing->kind, _showing->unitId, ""});
    }
  }
  // The front is looked at afresh each time because a listener may load or show from inside Emit;
  // what it queues without delay goes out in this same Poll.
  while (!_pending.empty() && _pending.front().due <= _now) {
    AdEvent e = std::move(_pending.front().event);
    _pending.pop_front();
    if (auto it = _units.find(e.unitId); it != _units.end()) {
      bool answer = e.type == AdEventType::Loaded || e.type == AdEventType::LoadFailed;
      if (answer && it->second.state == State::Loading && _initialized) {
        // The answer follows what the network offers when it arrives, not when it was asked.
        bool fills = OutcomeFor(it->second.unit) != AdOutcome::NoFill;
        e.type = fills ? AdEventType::Loaded : AdEventType::LoadFailed;
        e.description = fills ? "" : "no fill";
      }
      // The state changes before Emit, so a listener that hears Loaded finds the unit Ready and
      // can show it at once.
      if (e.type == AdEventType::Loaded && it->second.state == State::Loading) it->second.state = State::Ready;
      if (e.type == AdEventType::LoadFailed && it->second.state == State::Loading) it->second.state = State::Idle;
    }
    Emit(e);
  }
}

void LocalTestAdNetwork::UpdateViews() {
  if (!presentOnScreen) return;
  for (auto& [id, u] : _units) {
    if (u.unit.kind != AdKind::Banner) continue;
    engine::Ref<AdCreativeView>& ref = _bannerViews[id];
    if (u.bannerVisible && !ref.Get()) ref = AdCreativeView::PresentBanner(*this, u.unit);
    if (AdCreativeView* v = ref.Get()) {
      if (!u.bannerVisible) {
        engine::Destroy(v->gameObject());
        ref = {};
      } else {
        // Repeated on each call, which is how a changed position reaches a banner already on
        // screen.
        v->Place(u.unit.position);
      }
    }
  }
  if (_showing && !_fullScreenView.Get()) _fullScreenView = AdCreativeView::PresentFullScreen(*this, _showing->kind);
  if (!_showing)
    if (AdCreativeView* v = _fullScreenView.Get()) {
      engine::Destroy(v->gameObject());
      _fullScreenView = {};
    }
}

}  // namespace ads
