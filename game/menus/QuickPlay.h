#pragma once
// The way back from a mission while no result screen leads there itself: the level screen's
// return hint is recorded and the start scene loads behind the loading screen.
#include "engine/core/Reflection.h"

class ReturnToStartAfterMission : public engine::Component {
  VELMAR_COMPONENT(ReturnToStartAfterMission)
 public:
  float delay = 4.0f;  // seconds of real time after the end of the match
  static void DeclareFields(engine::Fields<ReturnToStartAfterMission>& f) {
    f("delay", &ReturnToStartAfterMission::delay);
  }
  void OnEnable() override;
  void OnDisable() override;
  void OnGameEnd();
};

void RegisterMenuComponents();
