/*
 * Lets an automation script assert which sounds were started. Both commands go through one check,
 * which takes the clip names recorded since the previous check and looks for an exact match. The
 * mark is shared by the two commands and moves on with every check that finds a running system,
 * passed or failed, so the order of checks in a script matters.
 */
#include "engine/audio/AudioScriptCommands.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/automation/ScriptDriver.h"

namespace engine {
namespace {
using Step = ScriptDriver::Step;

std::uint64_t g_checkedUpTo = 0;  // StartedCount() at the last check

// The clips started since the last check, oldest first; moves the mark to now.
std::vector<std::string> TakeStarted(const AudioSystem& audio) {
  std::uint64_t now = audio.StartedCount();
  // With the mark at 5 and a count of 8, three clips are fresh; a count of 2, below the mark,
  // gives 2.
  std::uint64_t fresh = now >= g_checkedUpTo ? now - g_checkedUpTo : now;  // a new system starts from 0
  g_checkedUpTo = now;
  const auto& history = audio.History();
  // The record is capped, so more sounds may have started than it still holds; the limit keeps the
  // start index from going below zero.
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(fresh, history.size()));
  std::vector<std::string> out;
  for (std::size_t i = history.size() - n; i < history.size(); ++i) out.push_back(history[i].clipName);
  return out;
}

std::string List(const std::vector<std::string>& clips) {
  if (clips.empty()) return "none";
  std::string s;
  for (const auto& c : clips) s += (s.empty() ? "" : ", ") + c;
  return s;
}

Step Check(const ScriptDriver::Args& a, bool wanted) {
  AudioSystem* audio = AudioSource::System();
  if (!audio) return Step::Failed("no audio system is running");
  std::vector<std::string> started = TakeStarted(*audio);
  bool found = std::find(started.begin(), started.end(), a[0]) != started.end();
  if (found == wanted) return Step::Ok();
  return Step::Failed(std::string(wanted ? "expected the sound '" : "expected no sound '") + a[0] +
                      "' since the last check, found " + List(started));
}
}  // namespace

void RegisterAudioScriptCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("expect-sound", 1, 1, "expect-sound CLIP",
                    [](const ScriptDriver::Args& a) { return Check(a, true); });
  d.RegisterCommand("expect-no-sound", 1, 1, "expect-no-sound CLIP",
                    [](const ScriptDriver::Args& a) { return Check(a, false); });
}

}  // namespace engine
