// What the service keeps for the game and hands back: the input is read as the player's cloud
// copy and as each title-data entry, as the online side reads them after a log-in.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "game/online/GamePlayData.h"
#include "game/online/PlayFabManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PlayFabManager* pf = [] {
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});  // a refused entry logs a line
    return new PlayFabManager(OnlineSettings{});                      // no address and no embedded service: offline
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why;
  (void)GamePlayData::ParseRecord(text, why);
  for (const char* key :
       {"UnityAdsPercentage_Interstitial", "UnityAdsPercentage_RewardVideo", "UnityAdsFirstCountryCode",
        "CommonPromotionMessages", "HighlyPromotionMessages", "FacebookNativeAds"})
    pf->HandleTitleData({{key, text}});
  return 0;
}
