/*
 * Ties scene components to the installed physics world. Enabling a collider, rigid body or
 * character controller creates its counterpart there, and disabling it destroys that again. The
 * packed instance ids handed over as user handles are the way back: query hits and contact events
 * are resolved through them to live objects. Once a frame, Step sends kinematic poses into the
 * world, advances it, copies dynamic poses back to the transforms and then delivers the events.
 * All of this shares one State, whose world has to be installed before components are enabled,
 * since without one they build nothing.
 */
#include "engine/physics/PhysicsComponents.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
using physics::BodyDef;
using physics::BodyType;
using physics::ColliderDef;
using physics::ForceMode;
using physics::OverlapHit;
using physics::PhysicsEvent;
using physics::PhysicsEventType;
using physics::PhysicsWorld;
using physics::Pose;
using physics::QueryFilter;
using physics::RayHit;
using physics::ShapeType;
namespace CollisionFlags = physics::CollisionFlags;

namespace {
// The lists hold plain pointers and own nothing. Step dereferences them, so a component has to
// take itself off when it is disabled. A frameSystem of 0 means none is registered.
struct State {
  PhysicsWorld* world = nullptr;
  int frameSystem = 0;
  std::vector<Collider*> colliders;
  std::vector<Rigidbody*> bodies;
  std::vector<std::pair<Collider*, Pose>> followed;  // own kinematic bodies and their last pose
};
// Built on first use, so it does not depend on the order in which static objects are initialised.
State& S() {
  static State s;
  return s;
}

Pose PoseOf(const Transform& t) { return {t.position(), t.rotation()}; }
// Compares exactly, without a tolerance: the slightest change of a transform counts as a move.
bool Same(const Pose& a, const Pose& b) { return a.position == b.position && a.rotation == b.rotation; }
// Adding an item twice keeps one entry and removing an absent one does nothing, so enable and
// disable calls need not be balanced.
template <class T> void TrackIn(std::vector<T>& list, T item, bool on) {
  auto it = std::find(list.begin(), list.end(), item);
  if (on && it == list.end()) list.push_back(item);
  if (!on && it != list.end()) list.erase(it);
}

// Gives null when the object is gone or when the handle names something other than a component,
// such as a GameObject.
Component* ComponentOf(std::uint64_t handle) {
  return dynamic_cast<Component*>(Object::Resolve(ObjectId::FromPacked(handle)));
}

// Works on a copy of the component list, because a handler may add components and upset the
// iteration. Whether a target is active is checked just before its call, so one that an earlier
// handler disabled is skipped. An exception is logged and the remaining components are still told.
template <class F> void SendTo(GameObject* g, F&& f) {
  if (!g) return;
  std::vector<Component*> targets;
  for (auto& c : g->components()) targets.push_back(c.get());
  for (Component* c : targets)
    if (c->IsActiveAndEnabled()) {
      try {
        f(*c);
      } catch (const std::exception& e) {
        Log::Error("notification of '{}' failed: {}", g->name(), e.what());
      }
    }
}

// Both sides must still resolve: if an earlier handler destroyed one of them, neither side hears
// of the event.
void Dispatch(const PhysicsEvent& e) {
  Component* a = ComponentOf(e.userA);
  Component* b = ComponentOf(e.userB);
  if (!a || !b) return;
  GameObject* ga = a->gameObject();
  GameObject* gb = b->gameObject();
  switch (e.type) {
    case PhysicsEventType::TriggerEnter:
      SendTo(ga, [&](Component& c) { c.OnTriggerEnter(*b); });
      SendTo(gb, [&](Component& c) { c.OnTriggerEnter(*a); });
      break;
    case PhysicsEventType::TriggerExit:
      SendTo(ga, [&](Component& c) { c.OnTriggerExit(*b); });
      SendTo(gb, [&](Component& c) { c.OnTriggerExit(*a); });
      break;
    case PhysicsEventType::CollisionEnter: {
      // Each side is told about the other. A normal of (0, 1, 0) reaches a unchanged and b as (0,
      // -1, 0), and the relative velocity is turned round in the same way.
      Collision toA{gb, b, e.point, e.normal, e.relativeVelocity};
      Collision toB{ga, a, e.point, -e.normal, -e.relativeVelocity};
      SendTo(ga, [&](Component& c) { c.OnCollisionEnter(toA); });
      SendTo(gb, [&](Component& c) { c.OnCollisionEnter(toB); });
      break;
    }
    case PhysicsEventType::CollisionExit: break;
  }
}
}  // namespace

// ---- colliders

void Collider::OnEnable() {
  TrackIn(S().colliders, this, true);
  Build();
}
void Collider::OnDisable() {
  TrackIn(S().colliders, this, false);
  Release();
}
void Collider::OnDestroy() { Release(); }
// Build copies size, center, layer, tag and scale into the world once, so later changes to them
// take effect through a rebuild.
void Collider::Refresh() {
  Release();
  if (IsActiveAndEnabled()) Build();
}

// May run twice in a row, as when OnDestroy follows OnDisable. The validity checks cover a
// collider that already went away with its body. The handles are cleared even without a world,
// because Build refuses to run while _collider is set.
void Collider::Release() {
  PhysicsWorld* w = S().world;
  // Step follows these pointers, so the entry must go along with the body it moves.
  std::erase_if(S().followed, [&](auto& p) { return p.first == this; });
  if (w) {
    if (!_collider.IsNull() && w->IsValid(_collider)) w->DestroyCollider(_collider);
    if (!_ownBody.IsNull() && w->IsValid(_ownBody)) w->DestroyBody(_ownBody);
  }
  _collider = {};
  _ownBody = {};
  _rigidbody = nullptr;
}

// Attaches the shape to an enabled Rigidbody on this object or above it, or else gives it a body
// of its own. Does nothing when already built.
void Collider::Build() {
  PhysicsWorld* w = S().world;
  if (!w || !_collider.IsNull()) return;
  Transform* t = transform();
  glm::vec3 scale = glm::abs(t->lossyScale());
  ColliderDef def = Shape();
  // The shape carries world scale already, so the center is scaled to match: (0, 1, 0) at scale 2
  // becomes (0, 2, 0).
  def.center = center * scale;
  def.layer = gameObject()->layer();
  def.tag = gameObject()->tag();
  def.isTrigger = isTrigger;
  def.userHandle = GetInstanceId().Packed();
  Rigidbody* rb = gameObject()->GetComponentInParent<Rigidbody>();
  if (rb && rb->IsActiveAndEnabled()) {
    if (rb->_body.IsNull()) return;  // the body adds its colliders when it is made
    Transform* bt = rb->transform();
    glm::quat inv = glm::inverse(bt->rotation());
    // Goes through world space into the body's frame. With no rotation and a zero center, a
    // collider at (12, 1, 0) under a body at (10, 0, 0) gets the center (2, 1, 0).
    glm::vec3 worldCenter = t->position() + t->rotation() * def.center;
    def.center = inv * (worldCenter - bt->position());
    def.rotation = inv * t->rotation();
    _collider = w->AddCollider(rb->_body, def);
    _rigidbody = rb;
    return;
  }
  BodyDef body;
  // A static object is not followed afterwards: moving its transform changes nothing in the world
  // until the collider is rebuilt.
  body.type = gameObject()->isStatic() ? BodyType::Static : BodyType::Kinematic;
  body.pose = PoseOf(*t);
  body.userHandle = gameObject()->GetInstanceId().Packed();
  _ownBody = w->CreateBody(body);
  _collider = w->AddCollider(_ownBody, def);
  // Starts from the pose the body was made with, so the first Step sends no move unless the
  // transform has changed since.
  if (body.type == BodyType::Kinematic) S().followed.emplace_back(this, body.pose);
}

void BoxCollider::DeclareFields(Fields<BoxCollider>& f) {
  f("size", &BoxCollider::size)("center", &Collider::center)("isTrigger", &Collider::isTrigger);
}
ColliderDef BoxCollider::Shape() const {
  ColliderDef d;
  d.shape = ShapeType::Box;
  // The lower limit keeps a flat box solid: size (2, 0, 2) at scale 1 gives half extents (1,
  // 0.001, 1).
  d.halfExtents = glm::max(size * glm::abs(transform()->lossyScale()) * 0.5f, glm::vec3(0.001f));
  return d;
}

void SphereCollider::DeclareFields(Fields<SphereCollider>& f) {
  f("radius", &SphereCollider::radius)("center", &Collider::center)("isTrigger", &Collider::isTrigger);
}
ColliderDef SphereCollider::Shape() const {
  glm::vec3 s = glm::abs(transform()->lossyScale());
  ColliderDef d;
  d.shape = ShapeType::Sphere;
  // A sphere cannot stretch, so the largest axis decides: radius 0.5 at scale (1, 3, 2) becomes
  // 1.5.
  d.radius = std::max(0.001f, radius * std::max({s.x, s.y, s.z}));
  return d;
}

void CapsuleCollider::DeclareFields(Fields<CapsuleCollider>& f) {
  f("radius", &CapsuleCollider::radius)("height", &CapsuleCollider::height)("center", &Collider::center)(
      "isTrigger", &Collider::isTrigger);
}
ColliderDef CapsuleCollider::Shape() const {
  glm::vec3 s = glm::abs(transform()->lossyScale());
  ColliderDef d;
  d.shape = ShapeType::Capsule;
  d.radius = std::max(0.001f, radius * std::max(s.x, s.z));
  // The height includes both caps and cannot be less than two radii. Radius 0.5 and height 2 at
  // scale (3, 1, 1) give radius 1.5 and height 3, which is a sphere.
  d.height = std::max(2.0f * d.radius, height * s.y);
  return d;
}

// ---- rigid bodies

void Rigidbody::DeclareFields(Fields<Rigidbody>& f) {
  f("mass", &Rigidbody::mass)("drag", &Rigidbody::drag)("angularDrag", &Rigidbody::angularDrag)(
      "useGravity", &Rigidbody::useGravity)("isKinematic", &Rigidbody::isKinematic)("freezeRotation",
                                                                                    &Rigidbody::freezeRotation);
}

void Rigidbody::OnEnable() {
  PhysicsWorld* w = S().world;
  TrackIn(S().bodies, this, true);
  if (!w || !_body.IsNull()) return;
  BodyDef def;
  def.type = isKinematic ? BodyType::Kinematic : BodyType::Dynamic;
  def.pose = PoseOf(*transform());
  def.mass = mass;
  // Limited to 0 to 1, so a drag of 5 acts as 1.
  def.linearDamping = std::clamp(drag, 0.0f, 1.0f);
  def.angularDamping = std::clamp(angularDrag, 0.0f, 1.0f);
  def.useGravity = useGravity;
  def.lockRotation = freezeRotation;
  def.userHandle = gameObject()->GetInstanceId().Packed();
  _body = w->CreateBody(def);
  // Colliders below that were waiting for this body, or had bodies of their own, join it.
  std::vector<Collider*> below;
  gameObject()->GetComponentsInChildren(below);
  for (Collider* c : below)
    if (c->IsActiveAndEnabled() && c->gameObject()->GetComponentInParent<Rigidbody>() == this) {
      // Release drops a body of the collider's own first; Build then finds _body set and attaches
      // to it. Colliders that belong to another Rigidbody further down are left alone.
      c->Release();
      c->Build();
    }
}

// The order matters: the colliders forget their handles, the body is destroyed and _body is
// cleared before anything is rebuilt. Otherwise Build would return early or attach to a destroyed
// body.
void Rigidbody::OnDisable() {
  TrackIn(S().bodies, this, false);
  PhysicsWorld* w = S().world;
  std::vector<Collider*> below;
  gameObject()->GetComponentsInChildren(below, true);
  for (Collider* c : below)
    if (c->_rigidbody == this) {
      c->_collider = {};  // destroyed with the body
      c->_rigidbody = nullptr;
    }
  if (w && !_body.IsNull() && w->IsValid(_body)) w->DestroyBody(_body);
  _body = {};
  for (Collider* c : below)
    if (c->IsActiveAndEnabled() && c != nullptr && c->_collider.IsNull()) c->Build();
}
void Rigidbody::OnDestroy() {}

glm::vec3 Rigidbody::velocity() const { return S().world ? S().world->GetLinearVelocity(_body) : glm::vec3(0.0f); }
void Rigidbody::SetVelocity(glm::vec3 v) {
  if (S().world) S().world->SetLinearVelocity(_body, v);
}
void Rigidbody::SetKinematic(bool kinematic) {
  // Stored even when there is no body yet: OnEnable picks the body type from it, and Step uses it
  // to decide which way poses are copied.
  isKinematic = kinematic;
  if (S().world && !_body.IsNull()) S().world->SetKinematic(_body, kinematic);
}
void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
  if (S().world) S().world->AddForce(_body, force, mode);
}
void Rigidbody::AddForceAtPosition(glm::vec3 force, glm::vec3 point, ForceMode mode) {
  if (S().world) S().world->AddForceAtPosition(_body, force, point, mode);
}
void Rigidbody::AddExplosionForce(float force, glm::vec3 c, float radius, float upwards, ForceMode mode) {
  if (S().world) S().world->AddExplosionForce(_body, force, c, radius, upwards, mode);
}

// ---- character controller

void CharacterController::DeclareFields(Fields<CharacterController>& f) {
  f("radius", &CharacterController::radius)("height", &CharacterController::height)(
      "stepOffset", &CharacterController::stepOffset)("slopeLimit", &CharacterController::slopeLimit)(
      "center", &CharacterController::center);
}

void CharacterController::OnEnable() {
  PhysicsWorld* w = S().world;
  if (!w || *_native) return;
  physics::CharacterControllerDef def;
  def.shape.radius = radius;
  def.shape.height = height;
  def.shape.stepOffset = stepOffset;
  // Degrees in the component, radians in the controller: 45 becomes about 0.785.
  def.shape.slopeLimit = glm::radians(slopeLimit);
  // The offset is added without scale or rotation, and Move subtracts it the same way. The two
  // must stay in step, or every move would look like a teleport.
  def.position = transform()->position() + center;
  def.layer = gameObject()->layer();
  def.tag = gameObject()->tag();
  def.userHandle = GetInstanceId().Packed();
  *_native = std::make_unique<physics::CharacterController>(*w, def);
}

void CharacterController::OnDisable() { _native->reset(); }

// Without a native controller the object moves by the full displacement, with no collision.
std::uint8_t CharacterController::Move(glm::vec3 displacement) {
  physics::CharacterController* n = native();
  if (!n) {
    transform()->SetPosition(transform()->position() + displacement);
    return CollisionFlags::None;
  }
  // Code may have teleported the object since the last move.
  glm::vec3 expected = n->Position() - center;
  // The tolerance absorbs rounding from adding and subtracting center. A real teleport also clears
  // the grounded state, so the move after it neither climbs steps nor snaps to the ground.
  if (glm::distance(expected, transform()->position()) > 1e-4f) n->SetPosition(transform()->position() + center);
  glm::vec3 before = n->Position();
  std::uint8_t flags = n->Move(displacement);
  transform()->SetPosition(n->Position() - center);
  float dt = Time::deltaTime > 0 ? Time::deltaTime : 1.0f / 60.0f;
  // Measured from the distance really covered, not the one asked for: 0.05 m in 1/60 s is 3 m/s,
  // while a move fully blocked by a wall gives zero.
  _velocity = (n->Position() - before) / dt;
  return flags;
}

bool CharacterController::isGrounded() const { return native() && native()->IsGrounded(); }

// ---- queries

PhysicsWorld* Physics::World() { return S().world; }

// Accepts both kinds of handle in use here: bodies carry the id of their GameObject, colliders and
// controllers their own.
GameObject* Physics::ObjectOf(std::uint64_t userHandle) {
  Object* o = Object::Resolve(ObjectId::FromPacked(userHandle));
  if (auto* g = dynamic_cast<GameObject*>(o)) return g;
  if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
  return nullptr;
}

namespace {
void Fill(RaycastHit& out, const RayHit& h) {
  out.point = h.point;
  out.normal = h.normal;
  out.distance = h.distance;
  Object* o = Object::Resolve(ObjectId::FromPacked(h.userHandle));
  // Stays null when the handle belongs to something other than a Collider, though gameObject may
  // still be found.
  out.collider = dynamic_cast<Collider*>(o);
  out.gameObject = Physics::ObjectOf(h.userHandle);
}
}  // namespace

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance,
                      std::uint32_t layerMask, bool hitTriggers) {
  if (!S().world) return false;
  QueryFilter f;
  f.layerMask = layerMask;
  f.hitTriggers = hitTriggers;
  RayHit h;
  if (!S().world->Raycast(origin, direction, maxDistance, h, f)) return false;
  Fill(hit, h);
  // A hit whose owner no longer exists counts as a miss, even though `hit` has been written by
  // then.
  return hit.gameObject != nullptr;
}

void Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, std::vector<RaycastHit>& hits, float maxDistance,
                         std::uint32_t layerMask) {
  hits.clear();
  if (!S().world) return;
  QueryFilter f;
  f.layerMask = layerMask;
  std::vector<RayHit> raw;
  S().world->RaycastAll(origin, direction, maxDistance, raw, f);
  for (auto& h : raw) {
    RaycastHit r;
    Fill(r, h);
    if (r.gameObject) hits.push_back(r);
  }
}

void Physics::OverlapSphere(glm::vec3 c, float radius, std::vector<Collider*>& out, std::uint32_t layerMask) {
  out.clear();
  if (!S().world) return;
  QueryFilter f;
  f.layerMask = layerMask;
  // Triggers are included here. Hits that do not resolve to a Collider are dropped.
  f.hitTriggers = true;
  std::vector<OverlapHit> hits;
  S().world->OverlapSphere(c, radius, hits, f);
  for (auto& h : hits)
    if (auto* col = dynamic_cast<Collider*>(Object::Resolve(ObjectId::FromPacked(h.userHandle)))) out.push_back(col);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (S().world) S().world->IgnoreLayerCollision(a, b, ignore);
}

// ---- system

void PhysicsSystem::RegisterComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<BoxCollider>();
  r.Register<SphereCollider>();
  r.Register<CapsuleCollider>();
  r.Register<Rigidbody>();
  r.Register<CharacterController>();
}

PhysicsWorld* PhysicsSystem::InstalledWorld() { return S().world; }

// Removes the previous frame system first, so Step never runs twice a frame; null uninstalls the
// world. Components already enabled are not built here.
void PhysicsSystem::Install(PhysicsWorld* world) {
  State& s = S();
  if (s.frameSystem) World::Get().RemoveFrameSystem(s.frameSystem);
  s.frameSystem = 0;
  s.world = world;
  if (world) s.frameSystem = World::Get().AddFrameSystem(FramePhase::Physics, [] { Step(Time::deltaTime); });
}

void PhysicsSystem::Step(float dt) {
  State& s = S();
  if (!s.world || dt <= 0.0f) return;
  // Kinematic poses go in before the world advances, so this step already works with where the
  // objects are now.
  for (auto& [c, last] : s.followed) {
    Pose now = PoseOf(*c->transform());
    if (!Same(now, last)) {
      s.world->MoveKinematic(c->_ownBody, now);
      last = now;
    }
  }
  for (Rigidbody* rb : s.bodies)
    if (rb->isKinematic && !rb->_body.IsNull()) s.world->MoveKinematic(rb->_body, PoseOf(*rb->transform()));
  // On a zero result the transforms keep their poses and no event is sent.
  if (s.world->Step(dt) == 0) return;
  // For dynamic bodies the world decides the pose: whatever code wrote to the transform in the
  // meantime is overwritten.
  for (Rigidbody* rb : s.bodies) {
    if (rb->isKinematic || rb->_body.IsNull()) continue;
    Pose p = s.world->GetPose(rb->_body);
    rb->transform()->SetPosition(p.position);
    rb->transform()->SetRotation(p.rotation);
  }
  // Copy: a handler may create or destroy colliders, which changes the world's event list.
  std::vector<PhysicsEvent> events = s.world->Events();
  // Sent after the copying above, so handlers find the transforms of all bodies up to date.
  for (const PhysicsEvent& e : events) Dispatch(e);
}

}  // namespace engine
