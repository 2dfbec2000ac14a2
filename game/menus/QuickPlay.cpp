#include "game/menus/QuickPlay.h"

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
  gc.currentGameType = GameType::Normal;
  gc.SetCurrentMapName("ChooseMapBtn1");
  gc.currentMapLevel = ArchiveData::GetInstance().GetMapLevel("ChooseMapBtn1");
  gc.currentTargetSceneName = "Scene1";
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
