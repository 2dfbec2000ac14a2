#pragma once
// Process-wide constants of the game, and the one build setting among them.
#include <string>

class GameConfig {
 public:
  static constexpr float standard_aspect = 1.7786666f;  // 1334 / 750, width over height of the reference screen
  static constexpr bool isShowFps = false;              // --show-fps draws it in a run without rebuilding
  static constexpr int targetFrameRate = 60;            // frames per second
  static constexpr int watchVideoRewardNum = 1000;      // coins for a rewarded video from the map screen
  static constexpr int totalMapNum = 4;
  static constexpr int eachMapLevelCount = 40;
  static constexpr int targetMinStarNum = 4;  // lowest star rating that counts as good
  // Reference screen width in interface units; the map screen replaces it with the measured one.
  static inline float realScreenWidth = 1334.0f;

  // The publisher's store page. From the environment variable VELMAR_RATE_GAME_URL when it holds
  // a market:// or https:// link, otherwise the built-in default; SetRateGameAndroidUrl overrides
  // both (a config file, tests).
  static std::string RateGameAndroidUrl();
  // Ignored, with a warning, unless market:// or https://; the empty string drops the override.
  static void SetRateGameAndroidUrl(std::string url);
  static constexpr const char* kDefaultRateGameAndroidUrl = "market://search?q=pub:Orvane%20Games";
};
