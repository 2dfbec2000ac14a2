/*
 * Writes each accepted entry to stderr as one line of JSON. The threshold is atomic, so entries
 * below it are dropped before any JSON is built and without touching the mutex, which only keeps
 * output lines whole.
 */
#include "playerd/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace playerd::log {
namespace {
std::atomic<int> g_level{static_cast<int>(Level::Info)};
std::mutex g_mutex;
const char* Name(Level l) {
  switch (l) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    default: return "error";
  }
}
}  // namespace

void SetLevel(Level level) { g_level = static_cast<int>(level); }
// Names match exactly, in lower case; an unknown one selects Info.
void SetLevel(const std::string& name) {
  if (name == "debug")
    SetLevel(Level::Debug);
  else if (name == "warn")
    SetLevel(Level::Warn);
  else if (name == "error")
    SetLevel(Level::Error);
  else
    SetLevel(Level::Info);
}
bool Enabled(Level level) { return static_cast<int>(level) >= g_level.load(); }

void Write(Level level, const std::string& message, const nlohmann::json& fields) {
  if (!Enabled(level)) return;
  nlohmann::json line = nlohmann::json::object();
  auto now = std::chrono::system_clock::now();
  line["ts"] = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / 1000.0;
  line["level"] = Name(level);
  line["msg"] = message;
  // Merged last, so a field named ts, level or msg replaces the standard one.
  if (fields.is_object())
    for (auto& [k, v] : fields.items()) line[k] = v;
  // Invalid UTF-8 is replaced, where the default handler would throw.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(g_mutex);
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace playerd::log
