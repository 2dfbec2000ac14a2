#pragma once
// The one way to the process-wide event bus: EventDispatcher::GetInstance().GetEventManagerInstance().
#include <memory>

#include "game/core/EventManager.h"

class EventDispatcher {
 public:
  // The one owned by GameServices, which never destroys it at exit, so listeners removed during
  // shutdown still find it.
  static EventDispatcher& GetInstance();

  // Creates the bus on the first call.
  EventManager& GetEventManagerInstance();

  bool IsInitEventManager() const { return isInitEventManager; }

 private:
  friend class GameServices;
  EventDispatcher() = default;

  std::unique_ptr<EventManager> eventManagerInstance;
  bool isInitEventManager = false;
};
