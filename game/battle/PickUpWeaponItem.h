#pragma once
// A weapon dropped by a killed enemy: lies a few seconds, and gives itself to the player who
// walks into it (not while reloading).
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "game/weapons/WeaponItem.h"

class PickUpWeaponItem : public engine::Component {
  VELMAR_COMPONENT(PickUpWeaponItem)
 public:
  static constexpr float kMinLife = 3.0f, kMaxLife = 5.0f;  // s on the ground
  std::shared_ptr<WeaponItem> targetWeaponItem;             // the weapon it gives
  engine::Ref<engine::AudioSource> audioSource;             // its own when unset
  std::shared_ptr<engine::AudioClipAsset> pickUpClip;
  static void DeclareFields(engine::Fields<PickUpWeaponItem>& f);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(engine::Component& other) override;
};

// Turns the pick-up's model slowly so it catches the eye.
class PickUpSpin : public engine::Component {
  VELMAR_COMPONENT(PickUpSpin)
 public:
  float degreesPerSecond = 90.0f;
  static void DeclareFields(engine::Fields<PickUpSpin>& f);
  void Update() override;
};
