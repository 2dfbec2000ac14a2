#pragma once
// The player's inventory in a mission: times the automatic reload around each shot's removal of
// rounds, longer for a sniper rifle and longer still through its scope.
#include "platform/fps/Inventory.h"

class ZoomReload : public platform::fps::Inventory {
  VELMAR_COMPONENT(ZoomReload)
 public:
  static void DeclareFields(engine::Fields<ZoomReload>&) {}
  // Delay before the automatic reload after a pull on an empty magazine, by the scope state.
  static double DryReloadDelay(bool isSniper, bool isSniperZoom);
  void Awake() override;
  bool RemoveLoadedUnits(platform::fps::Weapon& weapon, int count) override;

 private:
  void ScheduleAutoReload(double delay);
};
