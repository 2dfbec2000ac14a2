/*
 * Adds the script command that holds a script until network traffic has settled, by polling two
 * counters against a real-time deadline.
 */
#include "game/app/OnlineScriptCommands.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Parse.h"
#include "playerservice/PlayerServiceClient.h"

using engine::ScriptDriver;

void RegisterOnlineScriptCommands() {
  ScriptDriver::Get().RegisterCommand("wait-online", 1, 1, "wait-online SECONDS", [](const ScriptDriver::Args& a) {
    double seconds;
    if (!engine::ParseDouble(a[0], seconds) || seconds < 0)
      return ScriptDriver::Step::Failed("wait-online needs seconds, not '" + a[0] + "'");
    // Real time: the network does not follow the virtual clock of a headless run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polled until it returns true; running out of time is reported by throwing. The idle test
    // comes before the deadline, so "wait-online 0" succeeds when nothing is pending.
    return ScriptDriver::Step::WaitUntil([deadline, seconds = a[0]] {
      // Calls are counted before answers: in the other order, a call finishing between the two
      // reads could be missed by both.
      std::size_t sending = platform::playerservice::PlayerServiceClient::CallsInFlight();
      std::size_t answers = engine::MainThreadQueue::Main().PendingCount();
      if (sending == 0 && answers == 0) return true;
      if (std::chrono::steady_clock::now() < deadline) return false;
      throw std::runtime_error("after " + seconds + " s, " + std::to_string(sending) +
                               " network calls still pending and " + std::to_string(answers) +
                               " answers not yet handled");
    });
  });
}
