#pragma once
// The one way to the process-wide event bus: EventDispatcher::GetInstance().GetEventManagerInstance().
#include <memory>

#include "game/core/EventManager.h"

class EventDispatcher {
public:
  // Created on first use and never destroyed, so listeners removed during shutdown still find it.
  static EventDispatcher& GetInstance();

  // Creates the bus on the first call.
  EventManager& GetEventManagerInstance();

  bool IsInitEventManager() const { return isInitEventManager; }

private:
  EventDispatcher() = default;

  static EventDispatcher* instacne;
  std::unique_ptr<EventManager> eventManagerInstance;
  bool isInitEventManager = false;
};
