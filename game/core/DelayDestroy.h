#pragma once
// Small lifetime components that templates carry.
#include "engine/core/Reflection.h"

// Destroys its object `delayTime` seconds after each time it is enabled.
class DelayDestroy : public engine::Component {
  VELMAR_COMPONENT(DelayDestroy)
 public:
  float delayTime = 2.0f;  // seconds
  static void DeclareFields(engine::Fields<DelayDestroy>& f) { f("delayTime", &DelayDestroy::delayTime); }
  void OnEnable() override { engine::Destroy(gameObject(), delayTime); }
};

class DestroyObj : public engine::Component {
  VELMAR_COMPONENT(DestroyObj)
 public:
  // Destroys this object `time` seconds from now.
  void DestroySelfObj(float time) { engine::Destroy(gameObject(), time); }
};
