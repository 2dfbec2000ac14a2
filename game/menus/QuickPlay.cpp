/*
 * Takes the player back to the start scene after a match when there is no settlement window to do
 * it. While enabled, the component listens for the end of the game, records the result for the
 * menu, then loads the start scene after a delay. The file also registers the menu components.
 */
#include "game/menus/QuickPlay.h"

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Selectable.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConst.h"
#include "game/core/LoadingOnces.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIWidgets.h"
#include "game/battle/GameManager.h"
#include "game/menus/MapChoose.h"

void ReturnToStartAfterMission::OnEnable() {
  EventDispatcher::GetInstance().GetEventManagerInstance().AddEventListener(EventStringEnum::OnGameEnd, this,
                                                                            &ReturnToStartAfterMission::OnGameEnd);
}

void ReturnToStartAfterMission::OnDisable() {
  EventDispatcher::GetInstance().GetEventManagerInstance().RemoveEventListener(EventStringEnum::OnGameEnd, this,
                                                                               &ReturnToStartAfterMission::OnGameEnd);
}

void ReturnToStartAfterMission::OnGameEnd() {
  // The result screen, where it exists, pays, records the way back and leads there itself.
  if (ResourceManager::GetInstance().GetWindowPrefab(UIType::Settlement)) return;
  // Without a GameManager the condition is false and the mission counts as a loss. Recording comes
  // before the delayed load, so the hint is ready when the start scene opens.
  MenuReturn::RecordMissionEnd(GameManager::Instance && GameManager::Instance->GetGameResult() == GameResult::Win);
  Invoke(
      "Back", delay, [] { LoadingScenesManager::GetInstance().LoadStartScene(); }, true);
}

void RegisterMenuComponents() {
  auto& r = engine::ComponentRegistry::Get();
  r.Register<ReturnToStartAfterMission>();
  RegisterMapChooseComponents();
}
