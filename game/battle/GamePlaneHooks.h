#pragma once
// What the match asks of the battle HUD, which the HUD fills when it loads and clears when it
// goes; each call is skipped while it is empty.
#include <functional>

struct GamePlaneHooks {
  static inline std::function<void(int coins)> showKillReward;
  static inline std::function<void()> onEnterC4Area;
  static inline std::function<void()> onExitC4Area;
};
