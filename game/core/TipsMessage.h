#pragma once
// One loading-screen tip in the five languages of the game.
#include "game/core/LocalizedText.h"

class TipsMessage : public LocalizedText {
 public:
  bool operator==(const TipsMessage&) const = default;
};
