#pragma once
// One rising coin pop-up of the HUD ("+150Coins"): display only, the coins are paid at the
// result screen.
#include "engine/core/Reflection.h"

namespace engine {
class Text;
}

class KillRewardItem : public engine::Component {
  VELMAR_COMPONENT(KillRewardItem)
 public:
  float doMoveTime = 3.0f;    // s of the rise
  float riseHeight = 220.0f;  // canvas units
  static void DeclareFields(engine::Fields<KillRewardItem>& f);
  void InitReward(int rewardNum);

 private:
  engine::Text* _killRewardTxt = nullptr;
};
