#pragma once
// One row of a global board, or the player's own place on one.
#include <memory>
#include <string>

namespace engine {
class Sprite;
}

class PlayFabPlayerInfo {
 public:
  int _rank = -1;             // 1-based place
  int _maxRankItemCount = 0;  // the statistic's value
  std::string playFabId;
  std::string countryCode = "CN";  // "UnKnown" when the service knows no location
  std::string displayName = "Guest";
  std::string textureUrl;
  std::shared_ptr<engine::Sprite> playerHeadSprite;  // the avatar once fetched
  int displayHeadIndex = -1;
};
