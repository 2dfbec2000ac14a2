#include "game/core/EventDispatcher.h"

EventDispatcher* EventDispatcher::instacne = nullptr;

EventDispatcher& EventDispatcher::GetInstance() {
  if (instacne == nullptr) instacne = new EventDispatcher();
  return *instacne;
}

EventManager& EventDispatcher::GetEventManagerInstance() {
  if (!eventManagerInstance) {
    eventManagerInstance = std::make_unique<EventManager>();
    isInitEventManager = true;
  }
  return *eventManagerInstance;
}
