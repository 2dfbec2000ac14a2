/*
 * Sends the selection event with its object's name, true shortly after enabling and false at once
 * on disabling.
 */
#include "game/battle/WeaponZoomSelected.h"

#include <string>

#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
}  // namespace

void WeaponZoomSelected::OnEnable() {
  Invoke("Announce", kAnnounceDelay,
         [this] { Bus().TriggerEvent(EventStringEnum::OnAWMSelected, true, std::string(name())); });
}

void WeaponZoomSelected::OnDisable() {
  // A weapon put away within the delay must not be announced after its own hide.
  CancelInvoke("Announce");
  Bus().TriggerEvent(EventStringEnum::OnAWMSelected, false, std::string(name()));
}
