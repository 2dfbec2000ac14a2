#pragma once
// A tween set up in a template: what to animate, to where, how long, how. It plays on Start when
// autoPlay is set, can be restarted from the beginning, paused, and asked how long it runs.
//
//   { "type": "TweenAnimation", "animationType": "Scale", "endValue": [1.2, 1.2, 1],
//     "duration": 0.4, "ease": "OutBack", "loops": -1, "loopType": "Yoyo" }
//
// The interface kinds (AnchorPos, Size, Color, Fade) work once RegisterUiTweens has run; until
// then they log and do nothing.
#include <functional>
#include <string>

#include <glm/vec3.hpp>

#include "engine/core/Color.h"
#include "engine/core/Reflection.h"
#include "platform/tween/Tween.h"

namespace platform::tween {

enum class AnimationType { Move, LocalMove, Rotate, LocalRotate, Scale, AnchorPos, Size, Color, Fade };

class TweenAnimation : public engine::Component {
  VELMAR_COMPONENT(TweenAnimation)
 public:
  AnimationType animationType = AnimationType::Scale;
  glm::vec3 endValue{1.0f};  // metres, degrees, scale; x and y for AnchorPos and Size
  engine::Color endColor;    // Color
  float endAlpha = 0.0f;     // Fade, 0..1
  float duration = 1.0f;     // seconds per loop
  float delay = 0.0f;        // seconds before the first loop
  Ease ease = Ease::OutQuad;
  int loops = 1;  // -1 loops forever
  LoopType loopType = LoopType::Restart;
  bool autoPlay = true;
  bool autoKill = false;    // a killed tween is rebuilt from the current values
  bool isRelative = false;  // endValue is an offset from the start
  bool isFrom = false;      // jumps to endValue and tweens back
  bool ignoreTimeScale = false;
  engine::Ref<engine::GameObject> target;  // null: this object
  std::string id;                          // for TweenManager::Kill(id)
  std::function<void()> onComplete;        // set in code, called after the last loop

  static void DeclareFields(engine::Fields<TweenAnimation>& f);

  void Play();
  void Pause();
  // From the start value again, delay included; builds the tween if it does not exist yet.
  void Restart();
  void Complete();
  void Kill();
  bool IsPlaying() const { return _tween.h.IsPlaying(); }
  // Delay plus every loop, seconds; infinity when it loops forever.
  float Duration() const;
  TweenHandle tween() const { return _tween.h; }

  // The usual spellings of the same operations.
  void DOPlay() { Play(); }
  void DOPause() { Pause(); }
  void DORestart() { Restart(); }
  void DOComplete() { Complete(); }
  void DOKill() { Kill(); }

  // How an interface kind reaches its element; UiTweens registers these.
  using Builder = std::function<TweenHandle(engine::GameObject& target, const TweenAnimation& settings)>;
  static void SetBuilder(AnimationType type, Builder builder);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // A copied component (Instantiate) must not steer the original's tween.
  struct Owned {
    TweenHandle h;
    Owned() = default;
    Owned(const Owned&) {}
    Owned& operator=(const Owned&) { return *this; }
  };
  void Build();
  Owned _tween;
  bool _pausedByDisable = false;
};

// Registers TweenAnimation; RegisterUiTweens (UiTweens.h) adds the interface kinds.
void RegisterTweenComponents();

}  // namespace platform::tween
