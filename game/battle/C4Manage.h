#pragma once
// Plants timed bombs at the bomb point nearest the player, one every 10-20 s, on the highest
// levels only; stops when the mission ends.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "game/battle/GameState.h"

class C4Manage : public engine::Component {
  VELMAR_COMPONENT(C4Manage)
 public:
  std::vector<engine::Ref<engine::GameObject>> _listParent;  // the timed-bomb points
  float maxWaitTime = 20.0f;                                 // s
  float minWaitTime = 10.0f;                                 // s
  std::string c4PointTag = "C4Point";
  int minMapLevel = 120;  // the loop runs above this level
  std::shared_ptr<engine::Template> _c4ExplosionPrefab;
  static void DeclareFields(engine::Fields<C4Manage>& f);

  // The point nearest the player; of equally near ones the first in the list.
  engine::GameObject* GetMinDistanceC4Parent();
  bool Looping() const { return _looping; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnGameStateChanged(GameState state);

 private:
  void ScheduleNext();
  bool _looping = false;
  bool _listening = false;
};
