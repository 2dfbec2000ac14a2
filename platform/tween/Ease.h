#pragma once
// Easing curves: progress 0..1 in, eased progress out. Every curve gives exactly 0 at 0 and
// exactly 1 at 1; Back and Elastic overshoot in between.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::tween {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

float Evaluate(Ease ease, float t);
std::string_view EaseName(Ease ease);
// Case-sensitive, as templates write them ("OutBack").
std::optional<Ease> EaseFromName(std::string_view name);
// Every curve with its name, in declaration order (template fields, tests).
const std::vector<std::pair<std::string_view, Ease>>& AllEases();

}  // namespace platform::tween
