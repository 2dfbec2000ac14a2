/*
 * Creates the event bus on first request and returns that instance from then on.
 */
#include "game/core/EventDispatcher.h"

EventManager& EventDispatcher::GetEventManagerInstance() {
  if (!eventManagerInstance) {
    eventManagerInstance = std::make_unique<EventManager>();
    isInitEventManager = true;
  }
  return *eventManagerInstance;
}
