#pragma once
// Stand-ins that keep the loop from the start screen to a mission and back playable until the
// map screen and the result screen exist: a play button that starts the first map at the level
// the player has reached, and a return to the start scene after a mission ends without a
// result screen to show.
#include "engine/core/Reflection.h"

class QuickPlayButton : public engine::Component {
  VELMAR_COMPONENT(QuickPlayButton)
 public:
  void Start() override;
  // Chooses the first normal-mode map at its opened level and loads its battle scene behind the
  // loading screen.
  static void StartFirstMap();
};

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
