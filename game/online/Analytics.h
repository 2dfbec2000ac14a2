#pragma once
// Stems of the custom-event names screens hand to PlayFabManager::TriggerCustomEvent; callers
// append the screen ("_Settlement", "_LuckDraw", ...).
#include <string_view>

class Analytics {
 public:
  static constexpr std::string_view watchRewardVideoAds = "Event_WatchRewardVideoAds";
  static constexpr std::string_view watchVideoAdsSuccess = "Event_WatchVideoAdsSuccess";
  static constexpr std::string_view unlockMapLevelPlane = "Event_Unlock_MapLevelPlane";
  static constexpr std::string_view playMapLevel = "Event_PlayMapLevel";
  static constexpr std::string_view playMapLevelSuccess = "Event_PlayMapLevelSuccess";
  static constexpr std::string_view startPlayMapEvent = "Event_Start_Play_Map_";
  static constexpr std::string_view endPlayMapEvent = "Event_GameEnd_Play_Map_";
};
