/*
 * Builds the game's state on first use and serves each GetInstance from it.
 */
#include "game/core/GameServices.h"

#include "game/core/GameConfig.h"
#include "game/core/GameLanguage.h"

std::unique_ptr<GameServices>& GameServices::Slot() {
  // Never destroyed at exit: objects torn down late may still remove their listeners.
  static auto* slot = new std::unique_ptr<GameServices>(new GameServices());
  return *slot;
}

GameServices& GameServices::Get() { return *Slot(); }

void GameServices::Reset() {
  // The slot already points at the new object while the old one is destroyed, so GetInstance calls
  // from old destructors reach the fresh game.
  Slot().reset(new GameServices());
  GameLanguageSetting::Set(GameLanguage::English);
  GameConfig::SetRateGameAndroidUrl("");
}

EventDispatcher& EventDispatcher::GetInstance() { return GameServices::Get().events; }
ResourceManager& ResourceManager::GetInstance() { return GameServices::Get().resources; }
UIWindowManager& UIWindowManager::GetInstance() { return GameServices::Get().windows; }
