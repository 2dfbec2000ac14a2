/*
 * Animates fields of interface elements by wrapping each field in a getter and setter pair and
 * passing it to the tween overload that takes such a pair. RegisterUiTweens gives TweenAnimation
 * one builder per animation type; a builder finds the component on its game object and calls the
 * matching function here. The lambdas capture the element's raw pointer, so they may run only
 * while the element lives.
 */
#include "platform/tween/UiTweens.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "platform/tween/TweenAnimation.h"

namespace platform::tween {

using engine::CanvasGroup;
using engine::Color;
using engine::Graphic;
using engine::RectTransform;

TweenHandle DOAnchorPos(RectTransform* rt, glm::vec2 end, float duration) {
  return DOAnchorPos(
      rt, Vec2Access{[rt] { return rt->anchoredPosition; }, [rt](const glm::vec2& v) { rt->anchoredPosition = v; }},
      end, duration);
}

TweenHandle DOSizeDelta(RectTransform* rt, glm::vec2 end, float duration) {
  return DOSizeDelta(rt, Vec2Access{[rt] { return rt->sizeDelta; }, [rt](const glm::vec2& v) { rt->sizeDelta = v; }},
                     end, duration);
}

TweenHandle DOColor(Graphic* g, Color end, float duration) {
  return DOColor(g, ColorAccess{[g] { return g->color; }, [g](const Color& c) { g->color = c; }}, end, duration);
}

// A graphic has its alpha inside its colour, so the setter writes the whole colour; a colour tween
// running on the same graphic writes the same field.
TweenHandle DOFade(Graphic* g, float endAlpha, float duration) {
  return DOFade(g, ColorAccess{[g] { return g->color; }, [g](const Color& c) { g->color = c; }}, endAlpha, duration);
}

TweenHandle DOFade(CanvasGroup* group, float endAlpha, float duration) {
  return DOFade(group, FloatAccess{[group] { return group->alpha; }, [group](float a) { group->alpha = a; }}, endAlpha,
                duration);
}

namespace {
// Returns null after logging the warning, so the caller has to check; the builders then return an
// empty handle.
template <class T> T* Need(engine::GameObject& go, const char* kind, const char* what) {
  T* c = go.GetComponent<T>();
  if (!c) engine::Log::Warning("TweenAnimation on '{}': {} needs a {}", go.name(), kind, what);
  return c;
}
}  // namespace

void RegisterUiTweens() {
  RegisterTweenComponents();
  using B = const TweenAnimation&;
  TweenAnimation::SetBuilder(AnimationType::AnchorPos, [](engine::GameObject& go, B s) {
    auto* rt = Need<RectTransform>(go, "AnchorPos", "rect transform");
    return rt ? DOAnchorPos(rt, glm::vec2(s.endValue), s.duration) : TweenHandle();
  });
  TweenAnimation::SetBuilder(AnimationType::Size, [](engine::GameObject& go, B s) {
    auto* rt = Need<RectTransform>(go, "Size", "rect transform");
    return rt ? DOSizeDelta(rt, glm::vec2(s.endValue), s.duration) : TweenHandle();
  });
  TweenAnimation::SetBuilder(AnimationType::Color, [](engine::GameObject& go, B s) {
    auto* g = Need<Graphic>(go, "Color", "graphic");
    return g ? DOColor(g, s.endColor, s.duration) : TweenHandle();
  });
  TweenAnimation::SetBuilder(AnimationType::Fade, [](engine::GameObject& go, B s) {
    // Looked up without Need, because a missing canvas group is no error here: the warning comes
    // only when the graphic is missing too.
    if (auto* group = go.GetComponent<CanvasGroup>()) return DOFade(group, s.endAlpha, s.duration);
    auto* g = Need<Graphic>(go, "Fade", "graphic or canvas group");
    return g ? DOFade(g, s.endAlpha, s.duration) : TweenHandle();
  });
}

}  // namespace platform::tween
