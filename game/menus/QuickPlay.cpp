#include "game/menus/QuickPlay.h"

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Selectable.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIWidgets.h"

void QuickPlayButton::Start() {
  EventTriggerListener::OnClickAddListener(GetComponent<engine::Button>(), [] { StartFirstMap(); }, true);
}

void QuickPlayButton::StartFirstMap() {
  GameConst& gc = GameConst::GetInstance();
  // A stored level outside 1..40 (a damaged record) plays the first level rather than nothing.
  int level = ArchiveData::GetInstance().GetMapLevel("ChooseMapBtn1");
  if (auto refused = gc.match.Begin("Scene1", GameType::Normal, level, "ChooseMapBtn1")) {
    engine::Log::Warning("stored level of ChooseMapBtn1: {}; starting level 1", *refused);
    if (gc.match.Begin("Scene1", GameType::Normal, 1, "ChooseMapBtn1")) return;
  }
  engine::SceneManager::LoadScene(gc.GetSceneName());
}

void ReturnToStartAfterMission::OnEnable() {
  EventDispatcher::GetInstance().GetEventManagerInstance().AddEventListener(
      EventStringEnum::OnGameEnd, this, &ReturnToStartAfterMission::OnGameEnd);
}

void ReturnToStartAfterMission::OnDisable() {
  EventDispatcher::GetInstance().GetEventManagerInstance().RemoveEventListener(
      EventStringEnum::OnGameEnd, this, &ReturnToStartAfterMission::OnGameEnd);
}

void ReturnToStartAfterMission::OnGameEnd() {
  // Once the result screen exists it leads back itself.
  if (ResourceManager::GetInstance().GetWindowPrefab(UIType::Settlement)) return;
  Invoke("Back", delay, [] { engine::SceneManager::LoadScene("Start"); }, true);
}

void RegisterMenuComponents() {
  auto& r = engine::ComponentRegistry::Get();
  r.Register<QuickPlayButton>();
  r.Register<ReturnToStartAfterMission>();
}
