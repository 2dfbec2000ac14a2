/*
 * Drives two reactions to a hit: a short flinch of single limbs and a one-time fall of the whole
 * body. Awake must run first, as it collects the parts and sizes the flinch list that the later
 * calls use. StartHitReaction only records poses, and Update blends them back to rest.
 * StartRagdoll cancels any flinch, then either builds jointed bodies, which Update watches until
 * Settle freezes them, or stores a start and end rotation that Update tips the body through. Once
 * down, further hits are ignored.
 */
#include "platform/ragdoll/Ragdoll.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/physics/PhysicsComponents.h"

namespace platform::ragdoll {

using namespace engine;

void HitCollider::DeclareFields(Fields<HitCollider>& f) {
  f.Enum("bodyPart", &HitCollider::bodyPart,
         {{"Spine", BodyPart::Spine},
          {"Chest", BodyPart::Chest},
          {"Head", BodyPart::Head},
          {"LeftShoulder", BodyPart::LeftShoulder},
          {"LeftElbow", BodyPart::LeftElbow},
          {"RightShoulder", BodyPart::RightShoulder},
          {"RightElbow", BodyPart::RightElbow},
          {"LeftHip", BodyPart::LeftHip},
          {"LeftKnee", BodyPart::LeftKnee},
          {"RightHip", BodyPart::RightHip},
          {"RightKnee", BodyPart::RightKnee}})("damageMultiplier", &HitCollider::damageMultiplier)("index",
                                                                                                   &HitCollider::index);
}

RagdollController* HitCollider::Controller() const {
  // Looks again while the reference is empty, so a failed search is not remembered.
  if (!_controller && gameObject()) _controller = gameObject()->GetComponentInParent<RagdollController>();
  return _controller.Get();
}

void RagdollController::DeclareFields(Fields<RagdollController>& f) {
  f("flinchAngle", &RagdollController::flinchAngle)("flinchTime", &RagdollController::flinchTime)(
      "fallTime", &RagdollController::fallTime)("inactiveLayer", &RagdollController::inactiveLayer)(
      "useJoints", &RagdollController::useJoints)("impulseScale", &RagdollController::impulseScale)(
      "settleTime", &RagdollController::settleTime);
}

void RagdollController::Awake() {
  _parts.clear();
  gameObject()->GetComponentsInChildren(_parts, true);
  // The capacity reserved here is also the limit StartHitReaction checks; a body without parts
  // records no flinches.
  _flinches.reserve(_parts.size());
}

// Returns the first part with this index, so a duplicate index further down the list is never
// reached.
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
    // Unknown indexes are skipped, and a full list takes no more entries, so the push_back below
    // never reallocates.
    if (!p || _flinches.size() == _flinches.capacity()) continue;
    Transform* limb = p->transform();
    glm::vec3 localPush = limb->InverseTransformDirection(force);
    // The axis lies across both the limb's own y axis and the push, so the kick tips the limb
    // toward the push. A push along that y axis, or a zero force, gives no usable cross product,
    // and normalizing it would yield NaN; the x axis stands in.
    glm::vec3 axis = glm::cross(glm::vec3(0, 1, 0), localPush);
    if (glm::length(axis) < 1e-4f) axis = {1, 0, 0};
    // Strength is held between 0.5 and 3. At 18 degrees per unit, a force of length 2 kicks 36
    // degrees, a tiny one still 9, and a huge one at most 54.
    glm::quat kick = glm::angleAxis(glm::radians(flinchAngle * std::max(strength, 0.5f)), glm::normalize(axis));
    _flinches.push_back({limb, limb->localRotation(), limb->localRotation() * kick});
  }
  _flinchLeft = flinchTime;
}

namespace {
// Which part each hangs from, and its share of the body's 70 kg.
struct Bone {
  BodyPart part, parent;
  float mass;
};
// The spine names itself as parent, which marks it as the root: the joint pass skips it.
constexpr Bone kBones[] = {
    {BodyPart::Spine, BodyPart::Spine, 12.0f},
    {BodyPart::Chest, BodyPart::Spine, 16.0f},
    {BodyPart::Head, BodyPart::Chest, 5.0f},
    {BodyPart::LeftShoulder, BodyPart::Chest, 3.0f},
    {BodyPart::LeftElbow, BodyPart::LeftShoulder, 2.0f},
    {BodyPart::RightShoulder, BodyPart::Chest, 3.0f},
    {BodyPart::RightElbow, BodyPart::RightShoulder, 2.0f},
    {BodyPart::LeftHip, BodyPart::Spine, 8.0f},
    {BodyPart::LeftKnee, BodyPart::LeftHip, 5.0f},
    {BodyPart::RightHip, BodyPart::Spine, 8.0f},
    {BodyPart::RightKnee, BodyPart::RightHip, 5.0f},
};
}  // namespace

void RagdollController::OnDestroy() {
  // The joints live in the physics world, so they are released only while one is installed;
  // otherwise the ids are just forgotten.
  if (physics::PhysicsWorld* w = PhysicsSystem::InstalledWorld())
    for (physics::JointId j : _joints) w->DestroyJoint(j);
  _joints.clear();
}

// Each limb becomes a body of its own, joined to the one it hangs from at the point between
// them; the hit parts take the push; loose gear on the body drops beside it.
void RagdollController::StartJointed(const std::vector<int>& parts, glm::vec3 force) {
  physics::PhysicsWorld* w = PhysicsSystem::InstalledWorld();
  HitCollider* byPart[11] = {};
  // bodyPart is the array index, so it must stay within 0 to 10. If two colliders share a part,
  // the last one gets the body.
  for (HitCollider* p : _parts) byPart[static_cast<int>(p->bodyPart)] = p;
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);  // the standing capsule
  for (const Bone& b : kBones) {
    HitCollider* h = byPart[static_cast<int>(b.part)];
    if (!h) continue;
    h->gameObject()->SetLayer(inactiveLayer);  // before the body: its collider joins it on this layer
    // Mass and drag are filled in while the limb is inactive, so they are set by the time it is
    // switched back on.
    h->gameObject()->SetActive(false);
    auto* rb = h->gameObject()->AddComponent<Rigidbody>();
    rb->mass = b.mass;
    rb->drag = 0.05f;
    rb->angularDrag = 0.4f;
    h->gameObject()->SetActive(true);
  }
  // A second pass, because a joint needs the bodies at both ends to exist. If a part is missing,
  // those hanging from it get no joint: without a chest, the head and shoulders fall separately.
  for (const Bone& b : kBones) {
    HitCollider* h = byPart[static_cast<int>(b.part)];
    HitCollider* parent = byPart[static_cast<int>(b.parent)];
    if (!h || !parent || h == parent) continue;
    physics::ConeTwistJointDef def;
    def.bodyA = parent->GetComponent<Rigidbody>()->id();
    def.bodyB = h->GetComponent<Rigidbody>()->id();
    def.anchor = (h->transform()->position() + parent->transform()->position()) * 0.5f;
    def.twistAxis = glm::normalize(h->transform()->position() - parent->transform()->position());
    bool bendy = b.part == BodyPart::LeftShoulder || b.part == BodyPart::RightShoulder || b.part == BodyPart::LeftHip ||
                 b.part == BodyPart::RightHip;
    // Shoulders and hips may swing twice as far as the other joints.
    def.swingSpan1 = def.swingSpan2 = bendy ? 1.2f : 0.6f;
    def.twistSpan = 0.3f;
    if (w) _joints.push_back(w->CreateConeTwistJoint(def));
  }
  // Gear held by the body (a rifle) falls on its own.
  for (const auto& child : gameObject()->children()) {
    GameObject* g = child.get();
    // Takes only active direct children that carry neither kind of collider.
    if (g->GetComponent<HitCollider>() || g->GetComponent<Collider>() || !g->activeSelf()) continue;
    g->SetActive(false);
    g->AddComponent<BoxCollider>();
    g->AddComponent<Rigidbody>()->mass = 3.0f;
    g->SetActive(true);
    _loose.push_back(g);
  }
  // With the default scale, a force of length 2 gives a hit part 8 N·s here plus 1.2 from the pass
  // over all parts, 9.2 in total; the others get 1.2. Unlike the flinch, the force is not capped.
  glm::vec3 push = force * impulseScale;
  for (int index : parts)
    if (HitCollider* p = Part(index))
      if (auto* rb = p->GetComponent<Rigidbody>()) rb->AddForce(push, physics::ForceMode::Impulse);
  // The rest of the body follows a little, so it folds the way it was pushed.
  for (HitCollider* p : _parts)
    if (auto* rb = p->GetComponent<Rigidbody>()) rb->AddForce(push * 0.15f, physics::ForceMode::Impulse);
}

// Kinematic bodies are no longer moved by forces. The joints stay in place until OnDestroy, and
// the flag makes Update return early from then on.
void RagdollController::Settle() {
  _settled = true;
  for (HitCollider* p : _parts)
    if (auto* rb = p->GetComponent<Rigidbody>()) rb->SetKinematic(true);
  for (GameObject* g : _loose)
    if (auto* rb = g->GetComponent<Rigidbody>()) rb->SetKinematic(true);
}

void RagdollController::StartRagdoll(const std::vector<int>& parts, glm::vec3 force) {
  if (_down) return;
  if (useJoints && PhysicsSystem::InstalledWorld()) {
    // Limbs go back to rest before the joints are built, because StartJointed takes the anchors
    // and twist axes from the current limb positions.
    for (const Flinch& f : _flinches) f.limb->SetLocalRotation(f.rest);
    _flinches.clear();
    _flinchLeft = 0.0f;
    _down = true;
    _jointed = true;
    _fallClock = 0.0f;
    StartJointed(parts, force);
    return;
  }
  for (const Flinch& f : _flinches) f.limb->SetLocalRotation(f.rest);
  _flinches.clear();
  _flinchLeft = 0.0f;
  _down = true;
  _fallClock = 0.0f;
  // Fall away from the shot: tip over about the horizontal axis across the push.
  glm::vec3 dir{force.x, 0.0f, force.z};
  // A force with no horizontal part gives no direction, so the body falls backward.
  if (glm::length(dir) < 1e-4f) dir = -transform()->forward();
  dir = glm::normalize(dir);
  glm::vec3 axis = glm::normalize(glm::cross(glm::vec3(0, 1, 0), dir));
  _standRotation = transform()->rotation();
  // The turn is applied on the left, so it happens about the world axis whatever way the body
  // faces.
  _fallenRotation = glm::angleAxis(glm::radians(88.0f), axis) * _standRotation;
  // The whole slide over the fall: a force of length 10 moves the body 0.4 units, and anything
  // from 15 up moves it 0.6.
  _fallPush = dir * std::min(glm::length(force), 15.0f) * 0.04f;
  (void)parts;
  for (HitCollider* p : _parts) {
    p->gameObject()->SetLayer(inactiveLayer);
    // Refresh follows SetLayer so that it runs with the new layer already set.
    if (auto* c = p->GetComponent<Collider>()) c->Refresh();
  }
}

void RagdollController::Update() {
  float dt = Time::deltaTime;
  if (_flinchLeft > 0.0f) {
    // Clamping to 0 makes the last blend land exactly on the rest pose before the list is cleared.
    // With a flinchTime of 0.25 and 0.2 left, t is 0.8.
    _flinchLeft = std::max(0.0f, _flinchLeft - dt);
    float t = flinchTime > 0.0f ? _flinchLeft / flinchTime : 0.0f;  // 1 at the kick, 0 at rest
    for (const Flinch& f : _flinches) f.limb->SetLocalRotation(glm::slerp(f.rest, f.kicked, t));
    if (_flinchLeft <= 0.0f) _flinches.clear();
  }
  if (_jointed) {
    // Lying still, or long enough: freeze the limbs so a battlefield of bodies costs nothing.
    if (_settled) return;
    _fallClock += dt;
    float fastest = 0.0f;
    for (HitCollider* p : _parts)
      if (auto* rb = p->GetComponent<Rigidbody>()) fastest = std::max(fastest, glm::length(rb->velocity()));
    // The speed test waits one second because a body that has only just started to fall is slow
    // too. After settleTime the limbs freeze even if they are still moving.
    if (_fallClock > settleTime || (_fallClock > 1.0f && fastest < 0.05f)) Settle();
    return;
  }
  if (_down && _fallClock < fallTime) {
    float before = _fallClock;
    // Clamped so that the last step reaches t = 1 and the full fallen rotation. Halfway through,
    // at 0.3 of 0.6 s, eased is 0.25, so the body has tipped 22 of its 88 degrees.
    _fallClock = std::min(fallTime, _fallClock + dt);
    float t = fallTime > 0.0f ? _fallClock / fallTime : 1.0f;
    // Accelerating like a falling pole: slow at first, fast at the end.
    float eased = t * t;
    transform()->SetRotation(glm::slerp(_standRotation, _fallenRotation, eased));
    // Each frame adds its share of the fall time, so the slide is even rather than eased and the
    // shares add up to _fallPush.
    transform()->Translate(_fallPush * ((_fallClock - before) / std::max(fallTime, 1e-3f)), true);
  }
}

void RegisterComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<HitCollider>();
  r.Register<RagdollController>();
}

}  // namespace platform::ragdoll
