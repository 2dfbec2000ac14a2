#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace engine::Log {
namespace {
std::atomic<bool> gEnabled{true};
std::atomic<Sink> gSink{nullptr};
std::mutex gWriteMutex;  // workers may log too; keep lines whole
}  // namespace

void SetEnabled(bool enabled) { gEnabled = enabled; }
bool IsEnabled() { return gEnabled; }
void SetSink(Sink sink) { gSink = sink; }

std::string_view ModuleOf(std::string_view file) {
  std::vector<std::string_view> parts;
  for (size_t start = 0; start <= file.size();) {
    size_t end = file.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = file.size();
    if (end > start) parts.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  // The last layer folder with a module folder and a file below it wins: a checkout may itself
  // live under a folder called "game".
  for (size_t i = parts.size() >= 3 ? parts.size() - 3 : parts.size(); i < parts.size(); --i) {
    std::string_view layer = parts[i];
    if (layer != "engine" && layer != "platform" && layer != "game") continue;
    if (layer == "game" && parts[i + 1] == "core") return "game";
    return parts[i + 1];
  }
  std::string_view name = parts.empty() ? file : parts.back();
  return name.substr(0, name.find('.'));
}

void Write(LogLevel level, std::string_view module, std::string_view message) {
  std::string line;
  line.reserve(module.size() + 2 + message.size());
  line.append(module).append(": ").append(message);
  if (Sink s = gSink.load()) {
    s(level, line);
    return;
  }
  static constexpr const char* kTag[] = {"info", "warning", "error"};
  std::lock_guard lock(gWriteMutex);
  std::fprintf(stderr, "[%s] %s\n", kTag[static_cast<int>(level)], line.c_str());
}
}  // namespace engine::Log
