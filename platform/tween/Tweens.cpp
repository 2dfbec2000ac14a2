/*
 * Builds each ready-made tween out of a getter, a setter and an end value, and hands them to
 * TweenManager, which works on four floats. The To overloads convert smaller types to and from
 * glm::vec4, and the transform and interface tweens are mostly thin calls to To. Rotations by the
 * short way go to CreateRotation as packed quaternions instead. The target passed along bounds the
 * tween's life, which matters because the transform lambdas hold raw pointers.
 */
#include "platform/tween/Tweens.h"

#include <glm/gtc/quaternion.hpp>

namespace platform::tween {

using engine::Color;
using engine::Object;
using engine::Transform;

TweenHandle To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
               const Object* target) {
  // The value travels in x. The padding is 0 in both the start and the end, so it stays out of the
  // blend, and the setter reads x alone.
  return TweenManager::Create([get = std::move(get)] { return glm::vec4(get(), 0, 0, 0); },
                              [set = std::move(set)](const glm::vec4& v) { set(v.x); }, glm::vec4(end, 0, 0, 0),
                              duration, target);
}

TweenHandle To(std::function<glm::vec2()> get, std::function<void(const glm::vec2&)> set, glm::vec2 end, float duration,
               const Object* target) {
  return TweenManager::Create([get = std::move(get)] { return glm::vec4(get(), 0, 0); },
                              [set = std::move(set)](const glm::vec4& v) { set(glm::vec2(v)); }, glm::vec4(end, 0, 0),
                              duration, target);
}

TweenHandle To(std::function<glm::vec3()> get, std::function<void(const glm::vec3&)> set, glm::vec3 end, float duration,
               const Object* target) {
  return TweenManager::Create([get = std::move(get)] { return glm::vec4(get(), 0); },
                              [set = std::move(set)](const glm::vec4& v) { set(glm::vec3(v)); }, glm::vec4(end, 0),
                              duration, target);
}

TweenHandle To(std::function<glm::vec4()> get, std::function<void(const glm::vec4&)> set, glm::vec4 end, float duration,
               const Object* target) {
  // Already four floats, so nothing is wrapped. Quaternions should use CreateRotation, since this
  // path does not ask for short-arc blending.
  return TweenManager::Create(std::move(get), std::move(set), end, duration, target);
}

TweenHandle To(std::function<Color()> get, std::function<void(const Color&)> set, Color end, float duration,
               const Object* target) {
  // The channels are blended as four independent floats and are not clamped here, so an ease that
  // overshoots, such as OutBack, can hand the setter values outside the range of its two ends.
  return TweenManager::Create([get = std::move(get)] { return get().ToVec4(); },
                              [set = std::move(set)](const glm::vec4& v) { set(Color(v.x, v.y, v.z, v.w)); },
                              end.ToVec4(), duration, target);
}

TweenHandle DelayedCall(float delay, std::function<void()> fn, bool unscaledTime) {
  // There is no value to drive: getter and setter are null and the duration is 0, so the delay is
  // the whole running time and fn runs as the completion callback. Kill(true) on the handle
  // therefore still calls fn, while a plain Kill drops it. With no target, the tween outlives any
  // object fn captures, so fn must check for itself.
  TweenHandle h = TweenManager::Create(nullptr, nullptr, glm::vec4(0.0f), 0.0f, nullptr);
  h.SetDelay(delay).SetUpdate(unscaledTime).OnComplete(std::move(fn));
  return h;
}

TweenHandle DOMove(Transform* t, glm::vec3 end, float duration) {
  // t serves both as the captured pointer and as the target, so the tween is killed once the
  // transform is gone. It must not be null, as the lambdas dereference it unchecked.
  return To([t] { return t->position(); }, [t](const glm::vec3& v) { t->SetPosition(v); }, end, duration, t);
}

TweenHandle DOLocalMove(Transform* t, glm::vec3 end, float duration) {
  return To([t] { return t->localPosition(); }, [t](const glm::vec3& v) { t->SetLocalPosition(v); }, end, duration, t);
}

TweenHandle DOScale(Transform* t, glm::vec3 end, float duration) {
  return To([t] { return t->localScale(); }, [t](const glm::vec3& v) { t->SetLocalScale(v); }, end, duration, t);
}

// Fills all three axes: 1.5 becomes (1.5, 1.5, 1.5) and goes to the overload above.
TweenHandle DOScale(Transform* t, float end, float duration) { return DOScale(t, glm::vec3(end), duration); }

namespace {
glm::quat FromEuler(glm::vec3 degrees) {
  // Y then X then Z, as Transform::SetLocalEulerAngles applies them.
  glm::vec3 r = glm::radians(degrees);
  // In a quaternion product the rightmost factor acts first, so about fixed axes this turns by Z,
  // then X, then Y. That equals Y, X, Z about the object's own turning axes; swapping factors
  // gives another orientation.
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}
// Stored as x, y, z, w, the order CreateRotation expects, whereas the glm::quat constructor in
// Unpack takes w first.
glm::vec4 Pack(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
// Normalised so that the transform receives a unit quaternion even if blending changed the length.
glm::quat Unpack(const glm::vec4& v) { return glm::normalize(glm::quat(v.w, v.x, v.y, v.z)); }

TweenHandle Rotate(Transform* t, glm::vec3 endEuler, float duration, RotateMode mode, bool local) {
  // Blends the Euler angles as plain numbers, so going from 0 to 720 passes through every degree.
  // As a quaternion 720 is the same orientation as 0 and nothing would turn; likewise 0 to 270
  // would go 90 degrees the other way.
  if (mode == RotateMode::FastBeyond360) {
    if (local)
      return To([t] { return t->localEulerAngles(); }, [t](const glm::vec3& v) { t->SetLocalEulerAngles(v); }, endEuler,
                duration, t);
    return To([t] { return t->eulerAngles(); }, [t](const glm::vec3& v) { t->SetEulerAngles(v); }, endEuler, duration,
              t);
  }
  if (local)
    return TweenManager::CreateRotation([t] { return Pack(t->localRotation()); },
                                        [t](const glm::vec4& v) { t->SetLocalRotation(Unpack(v)); },
                                        Pack(FromEuler(endEuler)), duration, t);
  return TweenManager::CreateRotation([t] { return Pack(t->rotation()); },
                                      [t](const glm::vec4& v) { t->SetRotation(Unpack(v)); }, Pack(FromEuler(endEuler)),
                                      duration, t);
}
}  // namespace

TweenHandle DORotate(Transform* t, glm::vec3 endEuler, float duration, RotateMode mode) {
  return Rotate(t, endEuler, duration, mode, false);
}
TweenHandle DOLocalRotate(Transform* t, glm::vec3 endEuler, float duration, RotateMode mode) {
  return Rotate(t, endEuler, duration, mode, true);
}

// The element is touched only through the accessors; target just bounds the tween's life. It
// should be the object whose end makes the accessors invalid.
TweenHandle DOAnchorPos(const Object* target, Vec2Access a, glm::vec2 end, float duration) {
  return To(std::move(a.get), std::move(a.set), end, duration, target);
}

TweenHandle DOSizeDelta(const Object* target, Vec2Access a, glm::vec2 end, float duration) {
  return To(std::move(a.get), std::move(a.set), end, duration, target);
}

TweenHandle DOColor(const Object* target, ColorAccess a, Color end, float duration) {
  return To(std::move(a.get), std::move(a.set), end, duration, target);
}

TweenHandle DOFade(const Object* target, ColorAccess a, float endAlpha, float duration) {
  // Copied rather than moved, because both the getter and the setter below need it.
  auto get = a.get;
  return To([get] { return get().a; },
            [get, set = std::move(a.set)](float alpha) {
              // Reads the colour afresh at each step and replaces only alpha, so red, green and
              // blue changed by other code during the fade are kept.
              Color c = get();
              c.a = alpha;
              set(c);
            },
            endAlpha, duration, target);
}

// For a bare alpha there is no colour to preserve, so the accessors go straight to the float
// overload.
TweenHandle DOFade(const Object* target, FloatAccess a, float endAlpha, float duration) {
  return To(std::move(a.get), std::move(a.set), endAlpha, duration, target);
}

}  // namespace platform::tween
