#pragma once
// Ready-made tweens: transforms, interface elements through accessors, and any value through a
// getter and setter. Each returns a playing tween (ease OutQuad, one loop, auto-killed); chain
// settings on the handle. Durations are seconds.
#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Color.h"
#include "engine/core/Transform.h"
#include "platform/tween/Tween.h"

namespace platform::tween {

// Any value. `target`, when given, ends the tween with that object.
TweenHandle To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
               const engine::Object* target = nullptr);
TweenHandle To(std::function<glm::vec2()> get, std::function<void(const glm::vec2&)> set, glm::vec2 end, float duration,
               const engine::Object* target = nullptr);
TweenHandle To(std::function<glm::vec3()> get, std::function<void(const glm::vec3&)> set, glm::vec3 end, float duration,
               const engine::Object* target = nullptr);
TweenHandle To(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set, glm::vec4 end, float duration,
               const engine::Object* target = nullptr);
TweenHandle To(std::function<engine::Color()> get, std::function<void(const engine::Color&)> set, engine::Color end,
               float duration, const engine::Object* target = nullptr);
// Waits `delay` seconds and calls `fn`; kill the handle to call it off.
TweenHandle DelayedCall(float delay, std::function<void()> fn, bool unscaledTime = false);

// Transforms. Positions are metres, angles degrees.
TweenHandle DOMove(engine::Transform* t, glm::vec3 end, float duration);       // world position
TweenHandle DOLocalMove(engine::Transform* t, glm::vec3 end, float duration);  // relative to the parent
TweenHandle DOScale(engine::Transform* t, glm::vec3 end, float duration);      // local scale
TweenHandle DOScale(engine::Transform* t, float end, float duration);          // uniform local scale
enum class RotateMode {
  Fast,           // the short way round to the final orientation
  FastBeyond360,  // through every degree asked for: 720 spins twice
};
TweenHandle DORotate(engine::Transform* t, glm::vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
TweenHandle DOLocalRotate(engine::Transform* t, glm::vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);

// Interface elements, reached through accessors so this package needs no interface headers;
// UiTweens.h adds overloads on the toolkit's own types.
struct Vec2Access {
  std::function<glm::vec2()> get;
  std::function<void(const glm::vec2&)> set;
};
struct ColorAccess {
  std::function<engine::Color()> get;
  std::function<void(const engine::Color&)> set;
};
struct FloatAccess {
  std::function<float()> get;
  std::function<void(float)> set;
};
TweenHandle DOAnchorPos(const engine::Object* target, Vec2Access anchoredPosition, glm::vec2 end, float duration);
TweenHandle DOSizeDelta(const engine::Object* target, Vec2Access sizeDelta, glm::vec2 end, float duration);
TweenHandle DOColor(const engine::Object* target, ColorAccess color, engine::Color end, float duration);
// Alpha of a colour, the other channels left as they are.
TweenHandle DOFade(const engine::Object* target, ColorAccess color, float endAlpha, float duration);
// A bare alpha (a group's), 0..1.
TweenHandle DOFade(const engine::Object* target, FloatAccess alpha, float endAlpha, float duration);

}  // namespace platform::tween
