/*
 * Times a dropped weapon's stay on the ground, offers it to the player through an event and spins
 * its model. Enabling starts the despawn timer and disabling cancels it, so a pooled object gets a
 * fresh random life at each showing.
 */
#include "game/battle/PickUpWeaponItem.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "game/battle/GameManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"

void PickUpWeaponItem::DeclareFields(engine::Fields<PickUpWeaponItem>& f) {
  f("targetWeaponItem", &PickUpWeaponItem::targetWeaponItem)("audioSource", &PickUpWeaponItem::audioSource)(
      "pickUpClip", &PickUpWeaponItem::pickUpClip);
}

void PickUpWeaponItem::Awake() {
  if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
}

void PickUpWeaponItem::OnEnable() {
  const float life = engine::Random::Range(kMinLife, kMaxLife);
  Invoke("Despawn", life, [this] {
    if (GameManager::Instance) GameManager::Instance->PoolDespawn(gameObject());
  });
}

void PickUpWeaponItem::OnDisable() { CancelInvoke("Despawn"); }

void PickUpWeaponItem::OnTriggerEnter(engine::Component& other) {
  engine::GameObject* who = other.gameObject();
  if (!who || !who->CompareTag("Player") || !targetWeaponItem) return;
  // Leaves the item lying; nothing here tries again until the next trigger entry.
  if (GameManager::Instance && GameManager::Instance->IsPlayerReloadWeapon()) return;
  if (auto* audio = audioSource.Get(); audio && pickUpClip) audio->PlayOneShot(pickUpClip);
  EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(
      EventStringEnum::OnPickUpWeaponItem, gameObject(), targetWeaponItem->WeaponName(), targetWeaponItem->weaponIndex);
}

void PickUpSpin::DeclareFields(engine::Fields<PickUpSpin>& f) { f("degreesPerSecond", &PickUpSpin::degreesPerSecond); }

void PickUpSpin::Update() {
  const float a = glm::radians(degreesPerSecond * engine::Time::deltaTime);
  // Multiplying on the left turns about the vertical axis and not the model's own, so a tilted
  // model keeps its tilt. At 90 degrees per second, a 0.02 s frame adds 1.8 degrees.
  transform()->SetRotation(glm::angleAxis(a, glm::vec3(0, 1, 0)) * transform()->rotation());
}
