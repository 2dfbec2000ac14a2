#include "platform/ragdoll/Ragdoll.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/physics/PhysicsComponents.h"

namespace platform::ragdoll {

using namespace engine;

void HitCollider::DeclareFields(Fields<HitCollider>& f) {
  f.Enum("bodyPart", &HitCollider::bodyPart,
         {{"Spine", BodyPart::Spine}, {"Chest", BodyPart::Chest}, {"Head", BodyPart::Head},
          {"LeftShoulder", BodyPart::LeftShoulder}, {"LeftElbow", BodyPart::LeftElbow},
          {"RightShoulder", BodyPart::RightShoulder}, {"RightElbow", BodyPart::RightElbow},
          {"LeftHip", BodyPart::LeftHip}, {"LeftKnee", BodyPart::LeftKnee},
          {"RightHip", BodyPart::RightHip}, {"RightKnee", BodyPart::RightKnee}})
      ("damageMultiplier", &HitCollider::damageMultiplier)("index", &HitCollider::index);
}

RagdollController* HitCollider::Controller() const {
  if (!_controller && gameObject()) _controller = gameObject()->GetComponentInParent<RagdollController>();
  return _controller.Get();
}

void RagdollController::DeclareFields(Fields<RagdollController>& f) {
  f("flinchAngle", &RagdollController::flinchAngle)("flinchTime", &RagdollController::flinchTime)
      ("fallTime", &RagdollController::fallTime)("inactiveLayer", &RagdollController::inactiveLayer);
}

void RagdollController::Awake() {
  _parts.clear();
  gameObject()->GetComponentsInChildren(_parts, true);
  _flinches.reserve(_parts.size());
}

HitCollider* RagdollController::Part(int index) const {
  for (HitCollider* p : _parts)
    if (p->index == index) return p;
  return nullptr;
}

void RagdollController::StartHitReaction(const std::vector<int>& parts, glm::vec3 force) {
  if (_down) return;
  // A new flinch starts from the rest pose, so rapid hits never wind a limb up.
  for (const Flinch& f : _flinches) f.limb->SetLocalRotation(f.rest);
  _flinches.clear();
  float strength = std::min(glm::length(force), 3.0f);
  for (int index : parts) {
    HitCollider* p = Part(index);
    if (!p || _flinches.size() == _flinches.capacity()) continue;
    Transform* limb = p->transform();
    glm::vec3 localPush = limb->InverseTransformDirection(force);
    glm::vec3 axis = glm::cross(glm::vec3(0, 1, 0), localPush);
    if (glm::length(axis) < 1e-4f) axis = {1, 0, 0};
    glm::quat kick = glm::angleAxis(glm::radians(flinchAngle * std::max(strength, 0.5f)), glm::normalize(axis));
    _flinches.push_back({limb, limb->localRotation(), limb->localRotation() * kick});
  }
  _flinchLeft = flinchTime;
}

void RagdollController::StartRagdoll(const std::vector<int>& parts, glm::vec3 force) {
  if (_down) return;
  for (const Flinch& f : _flinches) f.limb->SetLocalRotation(f.rest);
  _flinches.clear();
  _flinchLeft = 0.0f;
  _down = true;
  _fallClock = 0.0f;
  // Fall away from the shot: tip over about the horizontal axis across the push.
  glm::vec3 dir{force.x, 0.0f, force.z};
  if (glm::length(dir) < 1e-4f) dir = -transform()->forward();
  dir = glm::normalize(dir);
  glm::vec3 axis = glm::normalize(glm::cross(glm::vec3(0, 1, 0), dir));
  _standRotation = transform()->rotation();
  _fallenRotation = glm::angleAxis(glm::radians(88.0f), axis) * _standRotation;
  _fallPush = dir * std::min(glm::length(force), 15.0f) * 0.04f;
  (void)parts;
  for (HitCollider* p : _parts) {
    p->gameObject()->SetLayer(inactiveLayer);
    if (auto* c = p->GetComponent<Collider>()) c->Refresh();
  }
}

void RagdollController::Update() {
  float dt = Time::deltaTime;
  if (_flinchLeft > 0.0f) {
    _flinchLeft = std::max(0.0f, _flinchLeft - dt);
    float t = flinchTime > 0.0f ? _flinchLeft / flinchTime : 0.0f;  // 1 at the kick, 0 at rest
    for (const Flinch& f : _flinches) f.limb->SetLocalRotation(glm::slerp(f.rest, f.kicked, t));
    if (_flinchLeft <= 0.0f) _flinches.clear();
  }
  if (_down && _fallClock < fallTime) {
    float before = _fallClock;
    _fallClock = std::min(fallTime, _fallClock + dt);
    float t = fallTime > 0.0f ? _fallClock / fallTime : 1.0f;
    // Accelerating like a falling pole: slow at first, fast at the end.
    float eased = t * t;
    transform()->SetRotation(glm::slerp(_standRotation, _fallenRotation, eased));
    transform()->Translate(_fallPush * ((_fallClock - before) / std::max(fallTime, 1e-3f)), true);
  }
}

void RegisterComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<HitCollider>();
  r.Register<RagdollController>();
}

}  // namespace platform::ragdoll
