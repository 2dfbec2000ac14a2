/*
 * Registers two script commands that check the run's online state through
 * PlayFabManager::instance. Each handler turns down a bad argument with Step::Failed, then returns
 * a wait whose condition gives false for not yet, true for passed, and throws a runtime_error with
 * the reason for a failure. The conditions look the manager up again on each check, because the
 * session may end while the script waits.
 */
#include "game/online/PlayFabScriptCommands.h"

#include <chrono>
#include <stdexcept>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Parse.h"
#include "game/online/PlayFabManager.h"

using engine::ScriptDriver;
using Step = ScriptDriver::Step;

namespace {
// The steady clock keeps the ten seconds right even if the system time is changed during the wait.
std::chrono::steady_clock::time_point Deadline() { return std::chrono::steady_clock::now() + std::chrono::seconds(10); }
bool Late(std::chrono::steady_clock::time_point d) { return std::chrono::steady_clock::now() > d; }
}  // namespace

void RegisterPlayFabScriptCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("expect-online", 1, 1, "expect-online logged-in|offline", [](const ScriptDriver::Args& a) {
    if (a[0] != "logged-in" && a[0] != "offline")
      return Step::Failed("expect-online needs logged-in or offline, not '" + a[0] + "'");
    if (!PlayFabManager::instance) return Step::Failed("the run has no player-service session");
    const bool wantIn = a[0] == "logged-in";
    // The capture calls Deadline() once, when the step is made, so repeated checks share one
    // limit.
    return Step::WaitUntil([wantIn, deadline = Deadline()] {
      PlayFabManager* pf = PlayFabManager::instance;
      if (!pf) throw std::runtime_error("the player-service session is gone");
      const bool answered = pf->IsLoginedPlayFab() || pf->LoginFailed();
      // Past the deadline an unanswered log-in counts as not logged in: expecting offline then
      // passes, expecting logged-in fails as still logging in.
      if (!answered && !Late(deadline)) return false;
      if (pf->IsLoginedPlayFab() == wantIn) return true;
      throw std::runtime_error(std::string("expected the run ") + (wantIn ? "logged in" : "offline") + ", it is " +
                               (pf->IsLoginedPlayFab() ? "logged in"
                                : answered             ? "offline"
                                                       : "still logging in"));
    });
  });
  d.RegisterCommand("expect-board", 2, 2, "expect-board Kill|HeadShot|Defuse VALUE", [](const ScriptDriver::Args& a) {
    auto type = LeaderBoardTypeFromName(a[0]);
    long long want = 0;
    if (!type || *type == LeaderBoardType::Null)
      return Step::Failed("expect-board needs Kill, HeadShot or Defuse, not '" + a[0] + "'");
    if (!engine::ParseInt(a[1], want)) return Step::Failed("expect-board needs a whole number, not '" + a[1] + "'");
    PlayFabManager* pf = PlayFabManager::instance;
    if (!pf || !pf->IsLoginedPlayFab()) return Step::Failed("expect-board needs a logged-in run");
    // A download already under way may carry a value older than this command, so it is not reused.
    if (pf->IsDownloadingLeaderBoard(*type)) return Step::Failed("a download of that board is already out");
    // Clearing comes before the request, so the check does not read a row from an earlier
    // download.
    pf->ClearLeaderBoardInfo(*type);
    pf->DownloadGlobalLeaderBoard(*type);
    return Step::WaitUntil([type = *type, want, deadline = Deadline()] {
      PlayFabManager* m = PlayFabManager::instance;
      if (!m) throw std::runtime_error("the player-service session is gone");
      if (m->IsDownloadingLeaderBoard(type)) {
        if (Late(deadline)) throw std::runtime_error("the board did not arrive within 10 s");
        return false;
      }
      const PlayFabPlayerInfo* self = m->GetSelfRankInfo(type);
      if (!self) throw std::runtime_error("the player is not on the " + std::string(ToString(type)) + " board");
      if (self->_maxRankItemCount == want) return true;
      throw std::runtime_error("expected " + std::to_string(want) + " on the " + std::string(ToString(type)) +
                               " board, it shows " + std::to_string(self->_maxRankItemCount) + " at rank " +
                               std::to_string(self->_rank));
    });
  });
}
