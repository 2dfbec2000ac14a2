#pragma once
// Tweens on interface elements: rect transforms, graphics (images, texts) and canvas groups.
// Each tween ends with its element.
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/tween/Tweens.h"

namespace platform::tween {

TweenHandle DOAnchorPos(engine::RectTransform* rt, glm::vec2 end, float duration);  // canvas units
TweenHandle DOSizeDelta(engine::RectTransform* rt, glm::vec2 end, float duration);  // canvas units
TweenHandle DOColor(engine::Graphic* g, engine::Color end, float duration);
TweenHandle DOFade(engine::Graphic* g, float endAlpha, float duration);
TweenHandle DOFade(engine::CanvasGroup* group, float endAlpha, float duration);

// Lets TweenAnimation play AnchorPos, Size, Color and Fade: Fade prefers a canvas group on the
// target, else its graphic. Also registers TweenAnimation itself.
void RegisterUiTweens();

}  // namespace platform::tween
