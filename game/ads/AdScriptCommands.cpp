// The automation driver's ad commands: choose what the local network offers, and see and answer
// the ads on screen.
#include <fmt/format.h>

#include <memory>
#include <optional>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Time.h"
#include "game/ads/AdIronSourcesManager.h"
#include "platform/ads/LocalTestAdNetwork.h"

namespace {
using engine::ScriptDriver;
using Step = ScriptDriver::Step;

// What the last request made by `ask-reward-video` was told; nothing while unanswered.
std::shared_ptr<std::optional<bool>> gLastAnswer;
int gAnswers = 0;

// Runs f only when a front exists and both its networks are local test networks; otherwise the
// step fails with the reason. f runs before this returns, so the callers' lambdas may capture
// their locals by reference.
template <class F> Step WithNetworks(F&& f) {
  AdIronSourcesManager* front = AdIronSourcesManager::instance;
  if (!front) return Step::Failed("there is no ad front");
  ads::LocalTestAdNetwork* m = front->localMediation();
  ads::LocalTestAdNetwork* s = front->localSecond();
  if (!m || !s) return Step::Failed("the ad networks in use are not the local test network");
  return f(*m, *s);
}
}  // namespace

void RegisterAdScriptCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("ad-fill", 2, 2, "ad-fill banner|interstitial|rewarded fill|none|error|early-close",
                    [](const ScriptDriver::Args& a) {
                      ads::AdKind kind;
                      ads::AdOutcome outcome;
                      if (!ads::AdKindFromName(a[0], kind))
                        return Step::Failed(fmt::format("no ad kind '{}' (banner, interstitial, rewarded)", a[0]));
                      if (!ads::AdOutcomeFromName(a[1], outcome))
                        return Step::Failed(fmt::format("no outcome '{}' (fill, none, error, early-close)", a[1]));
                      return WithNetworks([&](ads::LocalTestAdNetwork& m, ads::LocalTestAdNetwork& s) {
                        // The outcome is set on both networks, because an ad of a given kind can
                        // come from the mediation or from a holder on the second network.
                        m.SetOutcome(kind, outcome);
                        s.SetOutcome(kind, outcome);
                        return Step::Ok();
                      });
                    });
  d.RegisterCommand("expect-ad-shown", 1, 1, "expect-ad-shown banner|interstitial|rewarded",
                    [](const ScriptDriver::Args& a) {
                      ads::AdKind kind;
                      if (!ads::AdKindFromName(a[0], kind))
                        return Step::Failed(fmt::format("no ad kind '{}' (banner, interstitial, rewarded)", a[0]));
                      return WithNetworks([&](ads::LocalTestAdNetwork& m, ads::LocalTestAdNetwork& s) {
                        if (m.IsShowing(kind) || s.IsShowing(kind)) return Step::Ok();
                        return Step::Failed(fmt::format("expected a {} ad on screen, found none", a[0]));
                      });
                    });
  d.RegisterCommand("ad-close", 0, 0, "ad-close", [](const ScriptDriver::Args&) {
    return WithNetworks([](ads::LocalTestAdNetwork& m, ads::LocalTestAdNetwork& s) {
      if (!m.ShowingKind() && !s.ShowingKind()) return Step::Failed("no full-screen ad is on screen");
      m.CloseShowing();
      s.CloseShowing();
      return Step::Ok();
    });
  });
  d.RegisterCommand("ad-finish", 0, 0, "ad-finish", [](const ScriptDriver::Args&) {
    return WithNetworks([](ads::LocalTestAdNetwork& m, ads::LocalTestAdNetwork& s) {
      if (!m.ShowingKind() && !s.ShowingKind()) return Step::Failed("no full-screen ad is on screen");
      for (ads::LocalTestAdNetwork* n : {&m, &s}) {
        // Finish has to come before close: the front answers a rewarded request false on Closed,
        // so a reward reported after that would find no call-back left. ad-close makes no such
        // call.
        n->FinishShowing();
        n->CloseShowing();
      }
      return Step::Ok();
    });
  });
  d.RegisterCommand("ask-reward-video", 0, 0, "ask-reward-video", [](const ScriptDriver::Args&) {
    AdIronSourcesManager* front = AdIronSourcesManager::instance;
    if (!front) return Step::Failed("there is no ad front");
    // Each request gets its own slot, shared with its call-back. When a newer request replaces it,
    // the old call-back writes false into the old slot and the new slot stays unanswered.
    auto answer = std::make_shared<std::optional<bool>>();
    // Stored before the request because ShowRewardVideo may answer within the call: with no video
    // ready it says false at once.
    gLastAnswer = answer;
    gAnswers = 0;
    front->ShowRewardVideo([answer](bool ok) {
      ++gAnswers;
      *answer = ok;
    });
    return Step::Ok();
  });
  d.RegisterCommand(
      "expect-reward-answer", 1, 1, "expect-reward-answer true|false|none", [](const ScriptDriver::Args& a) {
        if (a[0] != "true" && a[0] != "false" && a[0] != "none")
          return Step::Failed("expect-reward-answer takes true, false or none");
        // The outer test tells a missing answer from a false one: no request yet, or an empty
        // optional, gives none, while an optional holding false gives false.
        std::string found = !gLastAnswer || !*gLastAnswer ? "none" : (**gLastAnswer ? "true" : "false");
        if (found != a[0])
          return Step::Failed(fmt::format("expected the rewarded video's answer {}, found {}", a[0], found));
        if (gAnswers > 1) return Step::Failed(fmt::format("the request was answered {} times", gAnswers));
        return Step::Ok();
      });
  d.RegisterCommand(
      "wait-ad-ready", 1, 2, "wait-ad-ready banner|interstitial|rewarded [SECONDS]", [](const ScriptDriver::Args& a) {
        ads::AdKind kind;
        if (!ads::AdKindFromName(a[0], kind))
          return Step::Failed(fmt::format("no ad kind '{}' (banner, interstitial, rewarded)", a[0]));
        double seconds = a.size() > 1 ? std::stod(a[1]) : 10.0;
        // Unscaled, so the wait still runs out while an ad has stopped game time.
        double deadline = engine::Time::unscaledTime + seconds;
        // The condition is checked after this command has returned, so it captures by value. It
        // also turns true once the deadline passes, so the end of the wait alone doesn't prove
        // that the ad is ready.
        return Step::WaitUntil([kind, deadline] {
          // Looked up on each check, since the front can be destroyed during the wait; without
          // one, only the deadline ends it.
          AdIronSourcesManager* f = AdIronSourcesManager::instance;
          bool late = engine::Time::unscaledTime > deadline;
          if (!f) return late;
          // These reads don't start a load, whereas IsInterstitialReady and IsBannerLoaded would
          // request one on a miss. Only the mediation network is looked at.
          bool ready = kind == ads::AdKind::RewardedVideo  ? f->IsRewardVideoLoaded()
                       : kind == ads::AdKind::Interstitial ? f->mediation()->IsReady(f->interstitialUnitId)
                                                           : f->isBannerLoaded;
          return ready || late;
        });
      });
}
