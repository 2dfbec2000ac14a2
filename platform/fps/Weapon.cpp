/*
 * Registers a weapon's settings as named fields, finds its display name and plays the effects of a
 * shot. The muzzle flash starts hidden, is lit by ShowShot and goes dark through a delayed call
 * named HideFlash, which OnDisable and the next shot both cancel by that name.
 */
#include "platform/fps/Weapon.h"

#include "engine/core/GameObject.h"

namespace platform::fps {

void Weapon::DeclareFields(engine::Fields<Weapon>& f) {
  f("itemType", &Weapon::itemType)("unitType", &Weapon::unitType)
      .Enum("kind", &Weapon::kind, {{"Firearm", WeaponKind::Firearm}, {"Thrown", WeaponKind::Thrown}});
  f("fireRate", &Weapon::fireRate)("automatic", &Weapon::automatic)("magazineSize", &Weapon::magazineSize)(
      "reloadTime", &Weapon::reloadTime)("spread", &Weapon::spread)("zoomSpread", &Weapon::zoomSpread)(
      "projectilesPerShot", &Weapon::projectilesPerShot)("recoil", &Weapon::recoil)(
      "shakeStrength", &Weapon::shakeStrength)("zoomFieldOfView", &Weapon::zoomFieldOfView)(
      "projectile", &Weapon::projectile)("throwable", &Weapon::throwable)("throwSpeed", &Weapon::throwSpeed)(
      "throwUpSpeed", &Weapon::throwUpSpeed)("muzzle", &Weapon::muzzle)("shootFromMuzzle", &Weapon::shootFromMuzzle)(
      "muzzleFlash", &Weapon::muzzleFlash)("muzzleFlashTime", &Weapon::muzzleFlashTime)(
      "fireSound", &Weapon::fireSound)("reloadSound", &Weapon::reloadSound)("drySound", &Weapon::drySound)(
      "loadedRounds", &Weapon::loadedRounds)("unitsWithItem", &Weapon::unitsWithItem);
}

const std::string& Weapon::WeaponName() const {
  if (itemType && !itemType->displayName.empty()) return itemType->displayName;
  return name();
}

void Weapon::Awake() {
  _audio = GetComponent<engine::AudioSource>();
  if (engine::GameObject* flash = muzzleFlash.Get()) flash->SetActive(false);
}

void Weapon::OnDisable() {
  CancelInvoke("HideFlash");
  // With the delayed call cancelled, nothing else would put out a flash that was lit at this
  // moment.
  if (engine::GameObject* flash = muzzleFlash.Get()) flash->SetActive(false);
}

void Weapon::ShowShot() {
  if (_audio && fireSound) _audio->PlayOneShot(fireSound);
  engine::GameObject* flash = muzzleFlash.Get();
  if (!flash) return;
  flash->SetActive(true);
  // Each shot restarts the flash time. At 25 shots per second and 0.05 s, the first shot's call
  // would otherwise hide the second flash after only 0.01 s.
  CancelInvoke("HideFlash");
  engine::Ref<engine::GameObject> ref = flash;
  // Captures a Ref instead of the pointer, as the flash object may be destroyed before the call
  // comes.
  Invoke("HideFlash", muzzleFlashTime, [ref] {
    if (engine::GameObject* f = ref.Get()) f->SetActive(false);
  });
}

}  // namespace platform::fps
