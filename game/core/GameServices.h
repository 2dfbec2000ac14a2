#pragma once
// The game's process-wide state, owned in one place: the match choice and loaded texts
// (GameConst), the event bus, the resource and window caches. The static GetInstance() of each
// is a view onto the object here (ArchiveData has no state: its front stays a plain static). A test starts from a fresh
// game with Reset().
#include <memory>

#include "game/core/EventDispatcher.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIWindowManager.h"

class GameServices {
 public:
  static GameServices& Get();
  // Drops every object above and builds fresh ones; the language goes back to English and the
  // rate link to its setting. Call with no scene loaded (after World::Reset): nothing may still
  // listen on the old bus or hold a window of the old cache.
  static void Reset();

  GameConst gameConst;
  EventDispatcher events;
  ResourceManager resources;
  UIWindowManager windows;

  MatchState& match() { return gameConst.match; }

 private:
  GameServices() = default;
  static std::unique_ptr<GameServices>& Slot();
};
