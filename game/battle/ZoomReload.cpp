/*
 * Takes rounds out of the magazine and sets off the reload once it is empty, with a wait that
 * depends on the sniper flags GameManager holds.
 */
#include "game/battle/ZoomReload.h"

#include "game/battle/GameManager.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/fps/Weapon.h"

double ZoomReload::DryReloadDelay(bool isSniper, bool isSniperZoom) {
  if (!isSniper) return 0.3;
  return isSniperZoom ? 2.3 : 1.3;
}

void ZoomReload::Awake() {
  // The reload timing is ours, not the package's.
  autoReloadWhenEmpty = false;
}

void ZoomReload::ScheduleAutoReload(double delay) {
  // Held as a reference and checked again later, because the hub may be gone when the delay ends.
  engine::Ref<platform::fps::PlayerEventHub> hub = GetComponent<platform::fps::PlayerEventHub>();
  Invoke("AutoReload", delay, [hub] {
    if (auto* h = hub.Get()) h->RequestAutoReload();
  });
}

bool ZoomReload::RemoveLoadedUnits(platform::fps::Weapon& weapon, int count) {
  // Weapons without ammunition can always fire.
  if (!weapon.UsesAmmo()) return true;
  GameManager* gm = GameManager::Instance;
  // A dry shot is refused, but it still schedules a reload.
  if (weapon.loadedRounds <= 0) {
    ScheduleAutoReload(DryReloadDelay(gm && gm->IsSniper(), gm && gm->IsSniperZoom()));
    return false;
  }
  bool removed = Inventory::RemoveLoadedUnits(weapon, count);
  // The last round has just been fired: the shot counts, and the reload is requested without
  // waiting for a dry one.
  if (removed && weapon.loadedRounds == 0) {
    if (gm)
      gm->TryReload();
    else
      ScheduleAutoReload(0.3);
  }
  return removed;
}
