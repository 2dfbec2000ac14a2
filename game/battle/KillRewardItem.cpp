/*
 * Writes the amount, shows the pop-up and tweens it upward; the object is destroyed when its tween
 * is killed.
 */
#include "game/battle/KillRewardItem.h"

#include <fmt/format.h>

#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/tween/Tween.h"
#include "platform/tween/UiTweens.h"

void KillRewardItem::DeclareFields(engine::Fields<KillRewardItem>& f) {
  f("doMoveTime", &KillRewardItem::doMoveTime)("riseHeight", &KillRewardItem::riseHeight);
}

void KillRewardItem::InitReward(int rewardNum) {
  if (!_killRewardTxt)
    if (engine::GameObject* g = gameObject()->FindDeepChild("Text_KillRewardNum"))
      _killRewardTxt = g->GetComponent<engine::Text>();
  if (_killRewardTxt) _killRewardTxt->text = fmt::format("+{0}Coins", rewardNum);
  gameObject()->SetActive(true);
  auto* rt = dynamic_cast<engine::RectTransform*>(transform());
  if (!rt) return;
  // Checked again in the callback, as the object may be gone before the tween is.
  engine::Ref<engine::GameObject> self = gameObject();
  // The end is relative to the present spot: from y = 100, a riseHeight of 220 ends at 320.
  platform::tween::DOAnchorPos(rt, rt->anchoredPosition + glm::vec2(0.0f, riseHeight), doMoveTime)
      .SetEase(platform::tween::Ease::Linear)
      .OnKill([self] {
        if (engine::GameObject* g = self.Get()) engine::Destroy(g);
      });
}
