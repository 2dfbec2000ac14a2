/*
 * Runs when a thrown grenade or a blast object is switched on. A throw's costs are all taken in
 * OnEnable, so enabling the same grenade again counts as another throw.
 */
#include "game/battle/GrenadeNumDeal.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/battle/WeaponHandleControl.h"
#include "game/core/AudioManager.h"
#include "platform/fps/PlayerEventHub.h"

void GrenadeNumDeal::OnEnable() {
  if (WeaponHandleControl* control = WeaponHandleControl::Instance) {
    control->ReduceGrenadeNum();
    if (auto* hub = control->PlayerEvents()) hub->attack.BlockUntil(engine::Time::time + kAttackRest);
  }
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Sound_FireInTheHole);
}

void BlastFlash::DeclareFields(engine::Fields<BlastFlash>& f) {
  f("duration", &BlastFlash::duration)("maxScale", &BlastFlash::maxScale)("destroyAfter", &BlastFlash::destroyAfter);
}

void BlastFlash::OnEnable() {
  _age = 0.0f;
  if (destroyAfter > 0.0f) engine::Destroy(gameObject(), destroyAfter);
}

void BlastFlash::Update() {
  _age += engine::Time::deltaTime;
  // At duration 0.45 and maxScale 5, an age of 0.225 gives t = 0.5 and a scale of 2.65; a duration
  // of zero goes straight to 1, which hides the children.
  const float t = duration > 0.0f ? std::min(1.0f, _age / duration) : 1.0f;
  for (int i = 0; i < transform()->childCount(); ++i) {
    engine::Transform* child = transform()->GetChild(i);
    child->SetLocalScale(glm::vec3(0.3f + (maxScale - 0.3f) * t));
    child->gameObject()->SetActive(t < 1.0f);
  }
}
