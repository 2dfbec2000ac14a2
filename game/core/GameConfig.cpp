/*
 * Picks the store link in a fixed order: override, then environment variable, then built-in
 * default. The override is checked when it is set and the variable on every read, so a stored
 * override is returned without another check.
 */
#include "game/core/GameConfig.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <string_view>

#include "engine/core/Log.h"

namespace {

// The link is handed to the system's URL opener, so only store and web links are accepted.
bool IsAcceptableStoreUrl(std::string_view url) {
  return (url.starts_with("market://") && url.size() > 9) || (url.starts_with("https://") && url.size() > 8);
}

std::optional<std::string>& Override() {
  static std::optional<std::string> value;
  return value;
}

}  // namespace

std::string GameConfig::RateGameAndroidUrl() {
  if (Override()) return *Override();
  const char* value = std::getenv("VELMAR_RATE_GAME_URL");
  if (value == nullptr || *value == '\0') return kDefaultRateGameAndroidUrl;
  if (!IsAcceptableStoreUrl(value)) {
    engine::Log::Warning("VELMAR_RATE_GAME_URL '{}' is not a market:// or https:// link; using {}", value,
                         kDefaultRateGameAndroidUrl);
    return kDefaultRateGameAndroidUrl;
  }
  return value;
}

void GameConfig::SetRateGameAndroidUrl(std::string url) {
  if (url.empty()) {
    Override().reset();
    return;
  }
  if (!IsAcceptableStoreUrl(url)) {
    // An earlier override survives a refused link; the warning shows the link still in force.
    engine::Log::Warning("Rate link '{}' is not a market:// or https:// link; keeping {}", url, RateGameAndroidUrl());
    return;
  }
  Override() = std::move(url);
}
