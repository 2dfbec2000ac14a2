/*
 * Turns the settings of a component into a running tween and keeps its handle for later control.
 * Start, Play and Restart lead to Build when there is no live tween. Build picks the animated
 * object, creates the tween by kind, applies the settings and stores the handle. Interface kinds
 * go through a shared table of builders, which must be filled before Build needs them. Disabling
 * pauses a playing tween and enabling resumes it, while destroying the component kills it.
 */
#include "platform/tween/TweenAnimation.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "platform/tween/Tweens.h"

namespace platform::tween {

namespace {
// One slot per AnimationType, indexed by its value. Being a function-local static, the table is
// constructed on first use, so SetBuilder may run during static initialisation. Build handles Move
// to Scale itself and never looks at their slots.
std::array<TweenAnimation::Builder, 9>& Builders() {
  static std::array<TweenAnimation::Builder, 9> b;
  return b;
}

// The names must stay in enum order: AnchorPos is 5 and picks the sixth entry. They are also the
// spellings templates use, through DeclareFields.
const char* AnimationName(AnimationType t) {
  static const char* names[] = {"Move",      "LocalMove", "Rotate", "LocalRotate", "Scale",
                                "AnchorPos", "Size",      "Color",  "Fade"};
  return names[int(t)];
}
}  // namespace

void TweenAnimation::DeclareFields(engine::Fields<TweenAnimation>& f) {
  std::vector<std::pair<std::string, AnimationType>> types;
  // Relies on Fade being the last kind. A kind added after it needs this bound, the name list and
  // the size of the builder table extended together.
  for (int i = 0; i <= int(AnimationType::Fade); ++i)
    types.emplace_back(AnimationName(AnimationType(i)), AnimationType(i));
  std::vector<std::pair<std::string, Ease>> eases;
  for (auto& [n, e] : AllEases()) eases.emplace_back(std::string(n), e);
  f.Enum("animationType", &TweenAnimation::animationType, std::move(types));
  f.Enum("ease", &TweenAnimation::ease, std::move(eases));
  f.Enum("loopType", &TweenAnimation::loopType,
         {{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}, {"Incremental", LoopType::Incremental}});
  f("endValue", &TweenAnimation::endValue)("endColor", &TweenAnimation::endColor)(
      "endAlpha", &TweenAnimation::endAlpha)("duration", &TweenAnimation::duration)("delay", &TweenAnimation::delay)(
      "loops", &TweenAnimation::loops)("autoPlay", &TweenAnimation::autoPlay)("autoKill", &TweenAnimation::autoKill)(
      "isRelative", &TweenAnimation::isRelative)("isFrom", &TweenAnimation::isFrom)(
      "ignoreTimeScale", &TweenAnimation::ignoreTimeScale)("target", &TweenAnimation::target)("id",
                                                                                              &TweenAnimation::id);
}

void TweenAnimation::SetBuilder(AnimationType type, Builder builder) { Builders()[int(type)] = std::move(builder); }

void TweenAnimation::Build() {
  // A target that has been destroyed means nothing to animate, not this object instead.
  engine::GameObject* go = target.Id() ? target.Get() : gameObject();
  if (!go) return;
  engine::Transform* t = go->transform();
  TweenHandle h;
  switch (animationType) {
    case AnimationType::Move: h = DOMove(t, endValue, duration); break;
    case AnimationType::LocalMove: h = DOLocalMove(t, endValue, duration); break;
    case AnimationType::Rotate: h = DORotate(t, endValue, duration, RotateMode::FastBeyond360); break;
    case AnimationType::LocalRotate: h = DOLocalRotate(t, endValue, duration, RotateMode::FastBeyond360); break;
    case AnimationType::Scale: h = DOScale(t, endValue, duration); break;
    default:
      // An empty slot means no builder was set for this kind: Build logs, h stays inactive and the
      // stored handle is left alone.
      if (auto& b = Builders()[int(animationType)]) {
        h = b(*go, *this);
      } else {
        engine::Log::Warning("TweenAnimation on '{}': {} needs the interface toolkit", go->name(),
                             AnimationName(animationType));
      }
  }
  if (!h) return;
  h.SetEase(ease).SetDelay(delay).SetLoops(loops, loopType).SetUpdate(ignoreTimeScale).SetAutoKill(autoKill).SetId(id);
  // Set before From, which jumps at once and so has to know whether endValue is an offset.
  h.SetRelative(isRelative);
  if (isFrom) h.From();
  // The callback holds a Ref rather than `this` and looks the component up when it fires.
  // onComplete is read at that moment too, so it can be assigned after the tween was built.
  engine::Ref<TweenAnimation> self(this);
  h.OnComplete([self] {
    if (TweenAnimation* a = self.Get(); a && a->onComplete) a->onComplete();
  });
  _tween.h = h;
}

void TweenAnimation::Start() {
  // Play may have built the tween before Start ran; a second Build would leave two tweens driving
  // the same value.
  if (autoPlay && !_tween.h) Build();
}

void TweenAnimation::OnEnable() {
  if (_pausedByDisable) _tween.h.Play();
  _pausedByDisable = false;
}

void TweenAnimation::OnDisable() {
  // A hidden element holds still and carries on where it was when it shows again.
  if (_tween.h.IsPlaying()) {
    // Only a playing tween sets the flag, so one that was already paused through Pause stays
    // paused when the object is enabled again.
    _tween.h.Pause();
    _pausedByDisable = true;
  }
}

// The tween's life is tied to what it animates, which may be another object, so it has to be ended
// here when the component goes.
void TweenAnimation::OnDestroy() { _tween.h.Kill(); }

void TweenAnimation::Play() {
  if (!_tween.h)
    Build();
  else
    _tween.h.Play();
}

void TweenAnimation::Pause() { _tween.h.Pause(); }

void TweenAnimation::Restart() {
  if (!_tween.h)
    Build();
  else
    _tween.h.Restart(true);
}

void TweenAnimation::Complete() { _tween.h.Complete(); }

void TweenAnimation::Kill() { _tween.h.Kill(); }

float TweenAnimation::Duration() const {
  // Any negative count is endless. Otherwise a count of 0 is treated as 1: delay 0.5, duration 2
  // and loops 3 give 6.5 seconds.
  if (loops < 0) return std::numeric_limits<float>::infinity();
  return delay + duration * float(std::max(loops, 1));
}

void RegisterTweenComponents() { engine::ComponentRegistry::Get().Register<TweenAnimation>(); }

}  // namespace platform::tween
