#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine::Log {
namespace {
std::atomic<bool> gEnabled{true};
std::atomic<Sink> gSink{nullptr};
std::mutex gWriteMutex;  // workers may log too; keep lines whole
}  // namespace

void SetEnabled(bool enabled) { gEnabled = enabled; }
bool IsEnabled() { return gEnabled; }
void SetSink(Sink sink) { gSink = sink; }

void Write(LogLevel level, std::string_view message) {
  if (Sink s = gSink.load()) {
    s(level, message);
    return;
  }
  static constexpr const char* kTag[] = {"info", "warning", "error"};
  std::lock_guard lock(gWriteMutex);
  std::fprintf(stderr, "[%s] %.*s\n", kTag[static_cast<int>(level)], static_cast<int>(message.size()),
               message.data());
}
}  // namespace engine::Log
