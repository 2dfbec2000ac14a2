/*
 * Wraps a Bullet dynamics world behind handles: bodies, colliders and joints live in slot vectors,
 * and a handle is a slot index plus a generation that must match. Rebuild folds a body's enabled
 * colliders into one Bullet shape and runs again after changes to its colliders, type or filters.
 * In a fixed step Bullet finds the contacts, SortContacts records them and strips trigger and
 * ignored-layer points before the solver, and ReportChanges compares the recorded pairs with the
 * last step's to make enter and exit events. Queries run on the same world through callbacks that
 * share Filter. Time enters through Step, or through Advance followed by that many StepFixed
 * calls.
 */
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <unordered_map>

#include "engine/core/Log.h"

namespace engine::physics {
namespace {

btVector3 ToBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 ToGlm(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
// Component order differs between the libraries: Bullet's constructor takes x, y, z, w, glm's
// takes w first, so the two quaternion conversions must not be written alike.
btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat ToGlm(const btQuaternion& q) { return {float(q.w()), float(q.x()), float(q.y()), float(q.z())}; }
btTransform ToBt(const Pose& p) { return btTransform(ToBt(glm::normalize(p.rotation)), ToBt(p.position)); }

bool ValidLayer(int layer) { return layer >= 0 && layer < kLayerCount; }

// Contacts and triggers are keyed by the pair of collider slots, lower slot first.
std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
  // Ordering first makes the key the same whichever way round Bullet reports the pair: slots 7 and
  // 3 and slots 3 and 7 both give 3 in the upper half and 7 in the lower.
  if (a > b) std::swap(a, b);
  return (std::uint64_t(a) << 32) | b;
}

// Backing store of a mesh shape. Bullet's vertex array keeps pointers into these two vectors
// instead of copying them, so they must not be resized once `array` is made and must live as long
// as the shape.
struct MeshData {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
};

// One collider. `body` is the slot index of its owner and `tag` an index into tagNames. The Bullet
// shape is held by pointer, so its address survives growth of the slot vector. Generations start
// at 1, so a handle with generation 0 matches no slot.
struct ColliderSlot {
  std::uint32_t generation = 1;
  bool alive = false;
  std::uint32_t body = 0;
  ShapeType shape = ShapeType::Box;
  std::unique_ptr<btCollisionShape> btShape;
  std::unique_ptr<MeshData> mesh;
  glm::vec3 center{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  int layer = 0;
  std::uint32_t tag = 0;
  bool trigger = false;
  bool enabled = true;
  std::uint64_t user = 0;
};

// One body with its Bullet counterpart. `rb` carries the slot index as its user index rather than
// a pointer, because the slot itself moves when the vector grows. The filter fields from layerBits
// to allTriggers are derived by ComputeFilter; the settings from mass down are kept here so that
// Rebuild can apply them again after a type change.
struct BodySlot {
  std::uint32_t generation = 1;
  bool alive = false;
  BodyType type = BodyType::Static;
  std::uint64_t user = 0;
  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<std::uint32_t> colliders;  // every collider, creation order
  std::vector<std::uint32_t> children;   // enabled ones, in the order the shape holds them
  std::vector<std::uint32_t> joints;
  std::uint32_t layerBits = 0;    // layers of its enabled colliders
  std::uint32_t collideMask = 0;  // layers any of them collides with
  bool hasTrigger = false;
  bool allTriggers = false;
  float mass = 1.0f;
  bool useGravity = true;
  bool lockRotation = false;
  bool continuous = false;
  bool allowSleep = true;
};

// One constraint between two body slots. bodyB 0 means the joint holds bodyA to the world.
struct JointSlot {
  std::uint32_t generation = 1;
  bool alive = false;
  std::unique_ptr<btTypedConstraint> constraint;
  std::uint32_t bodyA = 0, bodyB = 0;
};

// Hands out the most recently freed slot, or appends a new one. Appending can move the whole
// vector, so pointers and references into `slots` taken before the call must not be used after it.
// A reused slot keeps its raised generation and its old field values, which the caller has to
// overwrite.
template <class Slot> std::uint32_t Allocate(std::vector<Slot>& slots, std::vector<std::uint32_t>& freeList) {
  if (slots.empty()) slots.emplace_back();  // slot 0 stays unused so a default handle is null
  std::uint32_t index;
  if (!freeList.empty()) {
    index = freeList.back();
    freeList.pop_back();
  } else {
    index = std::uint32_t(slots.size());
    slots.emplace_back();
  }
  slots[index].alive = true;
  return index;
}

enum class PairKind : std::uint8_t { Trigger, Contact };

struct PairRecord {
  PairKind kind = PairKind::Trigger;
  std::uint64_t key = 0;
  std::uint32_t a = 0, b = 0;
  float distance = 0.0f;
  glm::vec3 point{0.0f}, normal{0.0f}, relativeVelocity{0.0f};
};

// Orders by kind, then pair, then distance, so the deepest point of a pair comes first. With
// distances 0.01 and -0.02 for one pair, the -0.02 record leads and is the one that survives
// std::unique in ReportChanges.
bool PairLess(const PairRecord& x, const PairRecord& y) {
  if (x.kind != y.kind) return x.kind < y.kind;
  if (x.key != y.key) return x.key < y.key;
  return x.distance < y.distance;
}
bool SamePair(const PairRecord& x, const PairRecord& y) { return x.kind == y.kind && x.key == y.key; }
// Must agree with PairLess on kind and key, since ReportChanges walks two lists sorted by PairLess
// using this comparison. Distance is left out because it varies from step to step for the same
// pair.
bool KeyLess(const PairRecord& x, const PairRecord& y) { return x.kind != y.kind ? x.kind < y.kind : x.key < y.key; }

}  // namespace

// The private state. Member order matters: `world` is declared after the dispatcher, broadphase
// and solver it points to, so it is destroyed before them. The slot vectors come later still and
// are destroyed before `world`, which is why the destructor takes joints and bodies out of it
// first.
struct PhysicsWorld::Impl {
  // Hooks into Bullet's step between collision detection and constraint solving, the one point
  // where contact points exist and can still be removed before they push anything.
  class DynamicsWorld final : public btDiscreteDynamicsWorld {
   public:
    DynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                  Impl* owner)
        : btDiscreteDynamicsWorld(d, b, s, c), _owner(owner) {}
    // Contacts are sorted out before the solver sees them, so triggers never push and
    // per-collider layers hold inside compound bodies.
    void performDiscreteCollisionDetection() override {
      btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
      _owner->SortContacts();
    }

   private:
    Impl* _owner;
  };

  // Decides which body pairs Bullet examines at all. It works on whole bodies, so it may admit a
  // pair in which only some colliders may touch; SortContacts then makes the decision per
  // collider.
  struct PairFilter final : btOverlapFilterCallback {
    Impl* owner = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      // One direction is enough because the layer matrix is symmetric: if a layer of the first
      // body is in the second's mask, some collider of the second has a layer in the first's mask
      // too. A body without enabled colliders has no layer bits and fails here.
      if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0) return false;
      const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
      const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
      const BodySlot& a = owner->bodies[std::size_t(o0->getUserIndex())];
      const BodySlot& b = owner->bodies[std::size_t(o1->getUserIndex())];
      if (a.type == BodyType::Static && b.type == BodyType::Static) return false;
      // Without a dynamic body only a trigger has anything to report.
      if (a.type != BodyType::Dynamic && b.type != BodyType::Dynamic && !a.hasTrigger && !b.hasTrigger) return false;
      // Bullet answers false here for two bodies linked by a constraint that was added with
      // collisions between them disabled, which is how collideConnected = false takes effect.
      return o0->checkCollideWith(o1) && o1->checkCollideWith(o0);
    }
  };

  PhysicsWorldDef def;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<DynamicsWorld> world;
  PairFilter pairFilter;
  btEmptyShape emptyShape;

  std::vector<BodySlot> bodies;
  std::vector<ColliderSlot> colliders;
  std::vector<JointSlot> joints;
  std::vector<std::uint32_t> freeBodies, freeColliders, freeJoints;
  std::size_t bodyCount = 0;

  // Row i holds a bit for each layer that layer i collides with. The rows are kept symmetric, so
  // bit b of row a equals bit a of row b; PairFilter and IgnoreLayerCollision depend on it.
  std::uint32_t matrix[kLayerCount];
  std::unordered_map<std::string, std::uint32_t> tagIds;
  std::deque<std::string> tagNames;  // deque: views into it stay valid as it grows

  // Time handed in but not yet simulated, in seconds. Advance brings it below one fixed step.
  float accumulator = 0.0f;
  std::uint64_t stepCount = 0;
  // `previous` holds the pairs open after the last step, sorted by PairLess; `current` collects
  // records while a step runs and is empty between steps. Records name bare slots, so ClosePairs
  // must remove a collider's records before its slot is reused.
  std::vector<PairRecord> previous, current;
  // `events` is what Events() shows. `pending` holds exits raised between steps, for instance by
  // destroying a collider, until the next BeginReport moves them into `events`.
  std::vector<PhysicsEvent> events, pending;
  mutable std::vector<Penetration> scratch;  // reused by overlap queries so they do not allocate

  explicit Impl(const PhysicsWorldDef& d) : def(d) {
    // Written as a negated comparison so that a NaN step is replaced as well as a zero or negative
    // one.
    if (!(def.fixedTimeStep > 0.0f)) def.fixedTimeStep = 1.0f / 50.0f;
    if (def.maxStepsPerCall < 1) def.maxStepsPerCall = 1;
    world = std::make_unique<DynamicsWorld>(&dispatcher, &broadphase, &solver, &config, this);
    world->setGravity(ToBt(def.gravity));
    // Static bodies only move when told to; SetPose refreshes their bounds itself.
    world->setForceUpdateAllAabbs(false);
    pairFilter.owner = this;
    world->getPairCache()->setOverlapFilterCallback(&pairFilter);
    std::fill(std::begin(matrix), std::end(matrix), kAllLayers);
    // Tag id 0 is taken by the untagged name before anything else is interned, matching the
    // default of ColliderSlot::tag.
    tagNames.emplace_back();
    tagIds.emplace(std::string(), 0u);
    // Occupies slot 0 in all three vectors, so index 0 can stand for "none" in handles, joint ends
    // and ChildCollider results.
    bodies.emplace_back();
    colliders.emplace_back();
    joints.emplace_back();
  }

  ~Impl() {
    // Constraints go before the bodies they refer to, and both go before the slot vectors free the
    // Bullet objects that `world` still points to.
    for (auto& j : joints)
      if (j.alive) world->removeConstraint(j.constraint.get());
    for (auto& b : bodies)
      if (b.alive && b.rb->isInWorld()) world->removeRigidBody(b.rb.get());
  }

  // --- lookups -----------------------------------------------------------------------------

  BodySlot* Body(BodyId id) {
    // A handle must be in range, alive and of the current generation. After the body {4, 1} is
    // destroyed and slot 4 reused, the new body is {4, 2} and the old handle gives nullptr. The
    // pointer returned is good only until the next Allocate on `bodies`.
    if (id.index == 0 || id.index >= bodies.size()) return nullptr;
    BodySlot& b = bodies[id.index];
    return b.alive && b.generation == id.generation ? &b : nullptr;
  }
  const BodySlot* Body(BodyId id) const { return const_cast<Impl*>(this)->Body(id); }
  ColliderSlot* Collider(ColliderId id) {
    if (id.index == 0 || id.index >= colliders.size()) return nullptr;
    ColliderSlot& c = colliders[id.index];
    return c.alive && c.generation == id.generation ? &c : nullptr;
  }
  const ColliderSlot* Collider(ColliderId id) const { return const_cast<Impl*>(this)->Collider(id); }
  BodyId BodyHandle(std::uint32_t slot) const { return {slot, bodies[slot].generation}; }
  ColliderId ColliderHandle(std::uint32_t slot) const { return {slot, colliders[slot].generation}; }

  // The collider behind a contact or query result; `childIndex` is what Bullet reports for
  // compound children and is meaningless for single-shape bodies.
  std::uint32_t ChildCollider(const BodySlot& b, int childIndex) const {
    // With one child the index is ignored, since a mesh hit carries a triangle number there:
    // triangle 57 must not be read as child 57. Mesh colliders sit alone on their body, so this
    // case covers them.
    if (b.children.size() == 1) return b.children[0];
    if (childIndex >= 0 && std::size_t(childIndex) < b.children.size()) return b.children[std::size_t(childIndex)];
    // No collider; callers drop the contact or hit.
    return 0;
  }

  bool LayersCollide(int a, int b) const { return (matrix[a] & LayerBit(b)) != 0; }

  std::uint32_t InternTag(std::string_view tag) {
    // A tag's id is its position in tagNames. Entries are not removed, so ids and the views handed
    // out stay good for the life of the world, and equal tags get equal ids.
    auto it = tagIds.find(std::string(tag));
    if (it != tagIds.end()) return it->second;
    auto id = std::uint32_t(tagNames.size());
    tagNames.emplace_back(tag);
    tagIds.emplace(std::string(tag), id);
    return id;
  }

  // --- body shape and filters ---------------------------------------------------------------

  void ComputeFilter(BodySlot& b) {
    b.layerBits = 0;
    b.collideMask = 0;
    b.hasTrigger = false;
    // Starts false for a body without enabled colliders; otherwise the &= below would leave an
    // empty body marked as all triggers.
    b.allTriggers = !b.children.empty();
    for (std::uint32_t c : b.children) {
      const ColliderSlot& k = colliders[c];
      // Colliders on layers 2 and 5 give 4 | 32 = 36. The collide mask is likewise the union of
      // the matrix rows 2 and 5, which is why it can be wider than what one of the colliders
      // allows.
      b.layerBits |= LayerBit(k.layer);
      b.collideMask |= matrix[k.layer];
      b.hasTrigger |= k.trigger;
      b.allTriggers &= k.trigger;
    }
  }

  // Layer 31 sets the sign bit in the int Bullet stores; Filter::Body casts back to unsigned
  // before testing it.
  void AddToWorld(BodySlot& b) { world->addRigidBody(b.rb.get(), int(b.layerBits), int(b.collideMask)); }

  // Rebuilds what Bullet sees of a body after its colliders, type or filters changed. Taking
  // the body out and back in drops its cached pairs; the next step finds them again, and since
  // trigger and contact state is compared step to step, nothing spurious is reported.
  void Rebuild(BodySlot& b) {
    btRigidBody* rb = b.rb.get();
    // Bullet caches the filter bits and pairs of a body inside the world, so shape, mass and flags
    // are changed while it is out.
    if (rb->isInWorld()) world->removeRigidBody(rb);
    // `children` must list the colliders in exactly the order they are added to the compound
    // below, because ChildCollider uses Bullet's child index as a position in this list.
    b.children.clear();
    for (std::uint32_t c : b.colliders)
      if (colliders[c].enabled) b.children.push_back(c);

    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = &emptyShape;
    // A single collider with no offset or rotation can be the body's shape directly, with no
    // compound around it. The comparison is exact, so a slight offset takes the compound path,
    // which gives the same placement.
    if (b.children.size() == 1 && colliders[b.children[0]].center == glm::vec3(0.0f) &&
        colliders[b.children[0]].rotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
      shape = colliders[b.children[0]].btShape.get();
    } else if (!b.children.empty()) {
      // Above eight children the compound gets its own bounding-box tree; up to eight, Bullet goes
      // through them one by one.
      compound = std::make_unique<btCompoundShape>(b.children.size() > 8);
      for (std::uint32_t c : b.children) {
        const ColliderSlot& k = colliders[c];
        compound->addChildShape(btTransform(ToBt(glm::normalize(k.rotation)), ToBt(k.center)), k.btShape.get());
      }
      shape = compound.get();
    }
    rb->setCollisionShape(shape);
    b.compound = std::move(compound);  // the old one is released only after the body stopped using it
    ComputeFilter(b);

    if (b.type == BodyType::Dynamic) {
      btVector3 inertia(0, 0, 0);
      // Bullet's empty shape has no inertia to compute. The zero vector left in that case gives
      // zero inverse inertia, so a dynamic body without colliders can fall but torque does not
      // spin it.
      if (shape != &emptyShape) shape->calculateLocalInertia(b.mass, inertia);
      rb->setMassProps(b.mass, inertia);
      rb->setAngularFactor(b.lockRotation ? 0.0f : 1.0f);
      rb->forceActivationState(b.allowSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    } else {
      // Mass 0 is Bullet's mark for a body that forces cannot move. The velocities are cleared so
      // that a body switched from dynamic does not carry its old motion along.
      rb->setMassProps(0.0f, btVector3(0, 0, 0));
      rb->setLinearVelocity(btVector3(0, 0, 0));
      rb->setAngularVelocity(btVector3(0, 0, 0));
      // Kinematic bodies must stay awake to be seen by sleeping neighbours and triggers.
      rb->forceActivationState(b.type == BodyType::Kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    }
    // Derives the world-space inertia from the local one just set, so impulses applied before the
    // next step already use the new values.
    rb->updateInertiaTensor();
    // After the mass: Bullet marks every massless body static on its own.
    int flags = rb->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (b.type == BodyType::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (b.type == BodyType::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    // The flag is also what Filter::Body reads to skip a pure trigger body for queries that do not
    // want triggers. A body mixing solid and trigger colliders does not get it and is sorted out
    // per collider.
    if (b.allTriggers) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    rb->setCollisionFlags(flags);

    // The sweep starts once a body moves more than half its smallest side in a step, using a
    // sphere that fits inside it. A body 0.1 m across its thinnest side gets a threshold of 0.05 m
    // and a sphere radius of 0.04 m.
    if (b.continuous && shape != &emptyShape) {
      btVector3 lo, hi;
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 size = hi - lo;
      float smallest = float(std::min({size.x(), size.y(), size.z()}));
      rb->setCcdMotionThreshold(smallest * 0.5f);
      rb->setCcdSweptSphereRadius(smallest * 0.4f);
    } else {
      // Zero turns the sweep off, also for a body that has just lost its last collider.
      rb->setCcdMotionThreshold(0);
    }

    AddToWorld(b);
    // Adding a body to the world gives it the world's gravity unless its flag says otherwise, so
    // the body's own choice is written after AddToWorld, flag and value together.
    if (b.type == BodyType::Dynamic) {
      if (b.useGravity) {
        rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(world->getGravity());
      } else {
        rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(btVector3(0, 0, 0));
      }
    }
  }

  // --- contacts, triggers and events ---------------------------------------------------------

  void SortContacts() {
    // Runs inside the Bullet step, after detection and before the solver. It fills `current` with
    // one record per contact point; ReportChanges later reduces them to one per pair.
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const auto* o0 = static_cast<const btRigidBody*>(m->getBody0());
      const auto* o1 = static_cast<const btRigidBody*>(m->getBody1());
      const BodySlot& b0 = bodies[std::size_t(o0->getUserIndex())];
      const BodySlot& b1 = bodies[std::size_t(o1->getUserIndex())];
      // Walks backwards because removeContactPoint moves the last point into the gap. Going
      // forwards would skip that moved point.
      for (int p = m->getNumContacts() - 1; p >= 0; --p) {
        btManifoldPoint& pt = m->getContactPoint(p);
        const std::uint32_t c0 = ChildCollider(b0, pt.m_index0);
        const std::uint32_t c1 = ChildCollider(b1, pt.m_index1);
        // The broadphase let the two bodies through on their combined layers. Here the actual
        // colliders are known, so a compound's layer 2 part can pass through something that its
        // layer 5 part hits.
        if (c0 == 0 || c1 == 0 || !LayersCollide(colliders[c0].layer, colliders[c1].layer)) {
          m->removeContactPoint(p);
          continue;
        }
        const ColliderSlot& k0 = colliders[c0];
        const ColliderSlot& k1 = colliders[c1];
        PairRecord r;
        r.key = PairKey(c0, c1);
        r.distance = float(pt.getDistance());
        if (k0.trigger || k1.trigger) {
          // Bullet also keeps points with a small gap between the surfaces. For a trigger only
          // real touching or overlap counts, but the point is removed in both cases so that it
          // never reaches the solver.
          if (pt.getDistance() <= 0) {
            r.kind = PairKind::Trigger;
            // Puts the trigger in `a`. If only slot 8 of the pair 3 and 8 is a trigger, a = 8 and
            // b = 3; if both are, the lower slot wins and a = 3. The key does not depend on this
            // choice.
            const bool firstIsTrigger = k0.trigger && (!k1.trigger || c0 < c1);
            r.a = firstIsTrigger ? c0 : c1;
            r.b = firstIsTrigger ? c1 : c0;
            current.push_back(r);
          }
          m->removeContactPoint(p);
          continue;
        }
        r.kind = PairKind::Contact;
        // For contacts `a` is the lower slot. Bullet's normal points from its second body toward
        // its first, so when the order is swapped the normal and the relative velocity are both
        // turned to keep the meaning "b toward a" and "a minus b".
        const bool swap = c0 > c1;
        r.a = swap ? c1 : c0;
        r.b = swap ? c0 : c1;
        const btVector3 at = pt.getPositionWorldOnB();
        // Velocity at the contact point, including the part from spin, which is why the offset
        // from the centre of mass is passed. The solver has not run yet, so this is the speed
        // before the impact is resolved.
        const btVector3 v0 = o0->getVelocityInLocalPoint(at - o0->getCenterOfMassPosition());
        const btVector3 v1 = o1->getVelocityInLocalPoint(at - o1->getCenterOfMassPosition());
        r.point = ToGlm(at);
        r.normal = ToGlm(swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
        r.relativeVelocity = ToGlm(swap ? v1 - v0 : v0 - v1);
        current.push_back(r);
      }
    }
  }

  bool Resting(std::uint32_t collider) const {
    // Kinematic bodies do not count as resting: they are kept awake, so their pairs go on being
    // tested and a missing one really has ended.
    const BodySlot& b = bodies[colliders[collider].body];
    return b.type == BodyType::Static || (b.type == BodyType::Dynamic && !b.rb->isActive());
  }

  PhysicsEvent MakeEvent(PhysicsEventType type, const PairRecord& r) const {
    // Reads the live slots, so it must run before a collider or its body is released and the
    // generations are raised. An exit caused by destruction therefore carries the handle the
    // collider had, which reads as absent afterwards.
    PhysicsEvent e;
    e.type = type;
    e.step = stepCount;
    e.a = ColliderHandle(r.a);
    e.b = ColliderHandle(r.b);
    e.bodyA = BodyHandle(colliders[r.a].body);
    e.bodyB = BodyHandle(colliders[r.b].body);
    e.userA = colliders[r.a].user;
    e.userB = colliders[r.b].user;
    if (type == PhysicsEventType::CollisionEnter) {
      e.point = r.point;
      e.normal = r.normal;
      e.relativeVelocity = r.relativeVelocity;
    }
    return e;
  }

  void ReportChanges() {
    // Sorting and then dropping repeats leaves one record per pair, the deepest point. The order
    // also lets the loop below compare old and new lists in a single pass.
    std::sort(current.begin(), current.end(), PairLess);
    current.erase(std::unique(current.begin(), current.end(), SamePair), current.end());
    // Resting pairs are appended to `current` during the walk. Stopping at the original size keeps
    // them from being read back as new pairs.
    const std::size_t found = current.size();
    std::size_t i = 0, j = 0;
    while (i < previous.size() || j < found) {
      // A merge of two sorted lists. With previous {3-7, 3-9} and current {3-9, 4-5}, 3-7 exists
      // only in the old list and exits, 3-9 is in both and is silent, and 4-5 exists only in the
      // new list and enters.
      if (j == found || (i < previous.size() && KeyLess(previous[i], current[j]))) {
        const PairRecord& old = previous[i++];
        // Sleeping and static bodies are not tested against each other, which must not read as
        // leaving: keep such pairs open until one of them moves again.
        if (Resting(old.a) && Resting(old.b) && LayersCollide(colliders[old.a].layer, colliders[old.b].layer)) {
          current.push_back(old);
          continue;
        }
        events.push_back(MakeEvent(
            old.kind == PairKind::Trigger ? PhysicsEventType::TriggerExit : PhysicsEventType::CollisionExit, old));
      } else if (i == previous.size() || KeyLess(current[j], previous[i])) {
        const PairRecord& now = current[j++];
        events.push_back(MakeEvent(
            now.kind == PairKind::Trigger ? PhysicsEventType::TriggerEnter : PhysicsEventType::CollisionEnter, now));
      } else {
        // Present in both steps: no event, and the newer record replaces the old one when the
        // lists are swapped.
        ++i;
        ++j;
      }
    }
    // The appended resting pairs sit at the end out of order, and the next merge needs `previous`
    // sorted.
    if (current.size() != found) std::sort(current.begin(), current.end(), PairLess);
    // Swapping instead of copying lets both vectors keep their capacity from step to step.
    previous.swap(current);
    current.clear();
  }

  // A collider leaving the simulation closes its open pairs now rather than at the next step.
  void ClosePairs(std::uint32_t collider) {
    // Compacts the list in place. The surviving records keep their relative order, so `previous`
    // stays sorted for the next merge.
    auto out = previous.begin();
    for (auto& r : previous) {
      if (r.a == collider || r.b == collider) {
        pending.push_back(MakeEvent(
            r.kind == PairKind::Trigger ? PhysicsEventType::TriggerExit : PhysicsEventType::CollisionExit, r));
      } else {
        *out++ = r;
      }
    }
    previous.erase(out, previous.end());
  }

  void BeginReport() {
    // Clears the last report even when no fixed step is due, so a frame without steps shows only
    // the pending exits and not the old events a second time.
    events.clear();
    events.insert(events.end(), pending.begin(), pending.end());
    pending.clear();
  }

  void RunFixedStep() {
    const float dt = def.fixedTimeStep;
    // Zero substeps makes Bullet take exactly one step of the given length and leave its own time
    // accumulator out of it; Advance does that bookkeeping. SortContacts runs within this call.
    world->stepSimulation(dt, 0, dt);
    // Counted before the report, so events of the first step carry step 1.
    ++stepCount;
    ReportChanges();
  }

  // --- destruction -----------------------------------------------------------------------------

  void DestroyJointSlot(std::uint32_t index) {
    // Takes the constraint out of the world before freeing it and removes the index from both
    // bodies' lists. DestroyBody loops until its list is empty and relies on that removal to
    // finish.
    JointSlot& j = joints[index];
    world->removeConstraint(j.constraint.get());
    for (std::uint32_t owner : {j.bodyA, j.bodyB}) {
      if (owner == 0) continue;
      auto& list = bodies[owner].joints;
      list.erase(std::remove(list.begin(), list.end(), index), list.end());
    }
    j.constraint.reset();
    j.alive = false;
    ++j.generation;
    freeJoints.push_back(index);
  }

  void ReleaseCollider(std::uint32_t index) {
    // The body must have let go of the shape before this call, as the shape is freed here.
    // ClosePairs goes first because it needs the slot's present generation, user value and layer.
    ColliderSlot& c = colliders[index];
    ClosePairs(index);
    c.btShape.reset();
    c.mesh.reset();
    c.alive = false;
    ++c.generation;
    freeColliders.push_back(index);
  }

  // --- queries -------------------------------------------------------------------------------

  struct Filter {
    const Impl* impl;
    std::uint32_t mask;
    bool hitTriggers;
    int ignoreSlot;

    // Body level, from what the broadphase proxy carries, so the common case touches no slot.
    bool Body(const btCollisionObject* o) const {
      const btBroadphaseProxy* p = o->getBroadphaseHandle();
      if ((std::uint32_t(p->m_collisionFilterGroup) & mask) == 0) return false;
      if (!hitTriggers && !o->hasContactResponse()) return false;
      // ignoreSlot is -1 when nothing is to be ignored, which matches no body since their slots
      // start at 1.
      return o->getUserIndex() != ignoreSlot;
    }
    // Collider level: only compound bodies can mix layers or triggers.
    std::uint32_t Child(const btCollisionObject* o, int childIndex) const {
      const BodySlot& b = impl->bodies[std::size_t(o->getUserIndex())];
      const std::uint32_t c = impl->ChildCollider(b, childIndex);
      // A single collider has the same layer and trigger state as its body, so the body test has
      // already settled it.
      if (c == 0 || b.children.size() == 1) return c;
      const ColliderSlot& k = impl->colliders[c];
      if ((LayerBit(k.layer) & mask) == 0 || (!hitTriggers && k.trigger)) return 0;
      return c;
    }
  };

  Filter MakeFilter(const QueryFilter& f) const {
    int ignore = -1;
    // A null or outdated ignoreBody is treated as none, so a handle kept too long cannot hide
    // whichever body now uses the slot.
    if (Body(f.ignoreBody)) ignore = int(f.ignoreBody.index);
    return {this, f.layerMask, f.hitTriggers, ignore};
  }

  void FillHit(RayHit& hit, std::uint32_t collider) const {
    // Fills in the identity of the hit from the slot. Point, normal and distance are left to the
    // caller, as each query derives them differently.
    const ColliderSlot& c = colliders[collider];
    hit.collider = ColliderHandle(collider);
    hit.body = BodyHandle(c.body);
    hit.userHandle = c.user;
    hit.bodyUserHandle = bodies[c.body].user;
    hit.layer = c.layer;
    hit.tagId = c.tag;
    hit.tag = tagNames[c.tag];
  }

  // For a compound Bullet reports the child's position in the triangle index field. The info is
  // null for a plain convex shape, where -1 sends ChildCollider to its single-child case.
  static int ChildIndexOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

  // Keeps the nearest accepted hit. `collider` staying 0 means the ray met nothing.
  struct ClosestRay final : btCollisionWorld::RayResultCallback {
    Filter filter;
    std::uint32_t collider = 0;
    btVector3 normal;
    explicit ClosestRay(const Filter& f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return filter.Body(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      const std::uint32_t c = filter.Child(r.m_collisionObject, ChildIndexOf(r.m_localShapeInfo));
      // Returning the fraction unchanged makes a filtered hit invisible: the ray continues behind
      // it. Storing a smaller fraction, as done next, shortens the ray so that later results are
      // nearer ones.
      if (c == 0) return m_closestHitFraction;
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      collider = c;
      normal = normalInWorldSpace ? r.m_hitNormalLocal
                                  : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      return r.m_hitFraction;
    }
  };

  // Collects the nearest hit on each accepted collider. The closest fraction is not lowered, so
  // Bullet goes on testing the full length of the ray.
  struct AllRays final : btCollisionWorld::RayResultCallback {
    Filter filter;
    const Impl* impl;
    btVector3 from, to;
    float length;
    std::vector<RayHit>* hits;
    AllRays(const Filter& f, const Impl* i) : filter(f), impl(i) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return filter.Body(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      const std::uint32_t c = filter.Child(r.m_collisionObject, ChildIndexOf(r.m_localShapeInfo));
      if (c == 0) return m_closestHitFraction;
      m_collisionObject = r.m_collisionObject;
      const float distance = float(r.m_hitFraction) * length;
      // One hit per collider: a mesh reports every face the ray crosses.
      auto same = std::find_if(hits->begin(), hits->end(), [&](const RayHit& h) { return h.collider.index == c; });
      // A later result for a known collider replaces its entry only if it is nearer; a mesh
      // crossed at 6 m and then reported at 4 m ends up with the 4 m face.
      if (same != hits->end() && same->distance <= distance) return m_closestHitFraction;
      RayHit& h = same != hits->end() ? *same : hits->emplace_back();
      impl->FillHit(h, c);
      h.distance = distance;
      h.point = ToGlm(from.lerp(to, r.m_hitFraction));
      btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                       : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      h.normal = ToGlm(n.normalized());
      return m_closestHitFraction;
    }
  };

  // The counterpart of ClosestRay for a moving shape, with the contact point recorded as well.
  struct ClosestSweep final : btCollisionWorld::ConvexResultCallback {
    Filter filter;
    std::uint32_t collider = 0;
    btVector3 normal, point;
    explicit ClosestSweep(const Filter& f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return filter.Body(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
      const std::uint32_t c = filter.Child(r.m_hitCollisionObject, ChildIndexOf(r.m_localShapeInfo));
      if (c == 0) return m_closestHitFraction;
      m_closestHitFraction = r.m_hitFraction;
      collider = c;
      normal = normalInWorldSpace ? r.m_hitNormalLocal
                                  : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      // In spite of its name Bullet supplies this point in world space, so unlike the normal it is
      // not transformed.
      point = r.m_hitPointLocal;
      return r.m_hitFraction;
    }
  };

  struct Contacts final : btCollisionWorld::ContactResultCallback {
    Filter filter;
    const btCollisionObject* self;
    std::vector<Penetration>* out;  // one per collider, deepest kept; depth 0 means touching only
    Contacts(const Filter& f, const btCollisionObject* s, std::vector<Penetration>* o) : filter(f), self(s), out(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return filter.Body(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
      // A positive distance is a gap. Exact touching passes with depth 0, which OverlapSphere
      // counts as a hit and CapsulePenetrations filters out.
      if (cp.getDistance() > 0) return 0;
      // Bullet may hand over the probe as either object, so which side is ours decides both the
      // child index and the sign of the normal.
      const bool selfFirst = w0->getCollisionObject() == self;
      const btCollisionObject* other = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
      const std::uint32_t c = filter.Child(other, selfFirst ? index1 : index0);
      if (c == 0) return 0;
      // The normal on B points toward A; we want it out of the other collider toward us.
      const glm::vec3 n = ToGlm(selfFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
      const float depth = float(-cp.getDistance());
      auto same = std::find_if(out->begin(), out->end(), [&](const Penetration& p) { return p.collider.index == c; });
      if (same == out->end()) {
        // The generation is left at 0 here and filled in by Touching after the test.
        out->push_back({ColliderId{c, 0}, n, depth});
      } else if (depth > same->depth) {
        same->normal = n;
        same->depth = depth;
      }
      return 0;
    }
  };

  bool Sweep(const btConvexShape& shape, glm::vec3 origin, glm::vec3 direction, float maxDistance, RayHit& hit,
             const QueryFilter& f) const {
    // Shared by the sphere and capsule casts. The direction may have any length above zero; the
    // shape keeps an identity rotation, so a capsule travels upright along world Y. `hit` is left
    // as it was when nothing is met.
    const float len = glm::length(direction);
    if (!(len > 0.0f) || !(maxDistance > 0.0f)) return false;
    const glm::vec3 dir = direction / len;
    const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * maxDistance));
    ClosestSweep cb(MakeFilter(f));
    world->convexSweepTest(&shape, from, to, cb);
    if (cb.collider == 0) return false;
    FillHit(hit, cb.collider);
    // The fraction covers the whole path, so 0.25 of a 20 m sweep means the shape travelled 5 m
    // before contact.
    hit.distance = float(cb.m_closestHitFraction) * maxDistance;
    hit.point = ToGlm(cb.point);
    hit.normal = ToGlm(cb.normal.normalized());
    return true;
  }

  void Touching(const btCollisionShape& shape, glm::vec3 center, std::vector<Penetration>& out,
                const QueryFilter& f) const {
    // A temporary object that is tested against the world without being added to it, so it causes
    // no events and wakes nothing. The shape is only borrowed for the call.
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Contacts cb(MakeFilter(f), &probe, &out);
    world->contactTest(&probe, cb);
    // Turns the bare slot numbers left by Contacts into full handles. This goes over all of `out`,
    // so callers pass it in empty.
    for (auto& p : out) p.collider.generation = colliders[p.collider.index].generation;
  }
};

// --- construction and stepping ------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(const PhysicsWorldDef& def) : _impl(std::make_unique<Impl>(def)) {}
PhysicsWorld::~PhysicsWorld() = default;

// Converts elapsed time into a number of fixed steps and keeps the remainder. With 0.02 s steps,
// 0.05 s gives 2 steps and leaves 0.01 s. A caller that uses this directly must run StepFixed that
// many times, as the time is already deducted.
int PhysicsWorld::Advance(float dt) {
  Impl& w = *_impl;
  // Zero, negative and NaN times add nothing, though steps can still be due from time already
  // owed.
  if (dt > 0.0f) w.accumulator += dt;
  int due = int(w.accumulator / w.def.fixedTimeStep);
  if (due > w.def.maxStepsPerCall) {
    due = w.def.maxStepsPerCall;
    // Drops the excess time, including the fraction of a step: with a limit of 5, a frame of 1 s
    // at 0.02 s per step runs 5 steps and leaves 0.
    w.accumulator = float(due) * w.def.fixedTimeStep;
  }
  w.accumulator -= float(due) * w.def.fixedTimeStep;
  // Rounding in the division and multiplication can leave a tiny negative remainder.
  if (w.accumulator < 0.0f) w.accumulator = 0.0f;
  return due;
}

// Runs the due steps under one report, so Events() then holds the events of all of them in step
// order, preceded by the pending exits. PhysicsEvent::step tells them apart.
int PhysicsWorld::Step(float dt) {
  const int due = Advance(dt);
  _impl->BeginReport();
  for (int i = 0; i < due; ++i) _impl->RunFixedStep();
  return due;
}

// Starts a new report each time. Whoever runs several in a row must read Events() between them, or
// the earlier events are lost. The accumulator is not touched.
void PhysicsWorld::StepFixed() {
  _impl->BeginReport();
  _impl->RunFixedStep();
}

const std::vector<PhysicsEvent>& PhysicsWorld::Events() const { return _impl->events; }
// How far real time has run past the last fixed step, as a fraction of a step: 0.01 s left over at
// 0.02 s per step gives 0.5.
float PhysicsWorld::InterpolationAlpha() const { return _impl->accumulator / _impl->def.fixedTimeStep; }
float PhysicsWorld::FixedTimeStep() const { return _impl->def.fixedTimeStep; }
void PhysicsWorld::SetFixedTimeStep(float seconds) {
  // Time already accumulated is kept, so the next Advance divides it by the new step length.
  if (seconds > 0.0f)
    _impl->def.fixedTimeStep = seconds;
  else
    Log::Error("fixed time step must be positive, got {}", seconds);
}
std::uint64_t PhysicsWorld::StepCount() const { return _impl->stepCount; }
glm::vec3 PhysicsWorld::Gravity() const { return _impl->def.gravity; }
void PhysicsWorld::SetGravity(glm::vec3 gravity) {
  Impl& w = *_impl;
  w.def.gravity = gravity;
  w.world->setGravity(ToBt(gravity));  // applies to every body that uses world gravity
  for (auto& b : w.bodies)
    if (b.alive && b.type == BodyType::Dynamic) b.rb->activate(true);
}

// --- layers and tags ----------------------------------------------------------------------------

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  // Changes the matrix in both directions to keep it symmetric, which also lets the comparison of
  // row `a` alone show whether anything changed.
  Impl& w = *_impl;
  if (!ValidLayer(a) || !ValidLayer(b)) {
    Log::Error("layer pair ({}, {}) is outside 0..31", a, b);
    return;
  }
  const std::uint32_t before = w.matrix[a];
  if (ignore) {
    w.matrix[a] &= ~LayerBit(b);
    w.matrix[b] &= ~LayerBit(a);
  } else {
    w.matrix[a] |= LayerBit(b);
    w.matrix[b] |= LayerBit(a);
  }
  if (before == w.matrix[a]) return;
  // Cached broadphase pairs were admitted under the old matrix: re-enter the bodies it touches.
  for (auto& body : w.bodies) {
    if (!body.alive) continue;
    // Only bodies whose combined mask changed need to re-enter the world. A compound on layers 2
    // and 3 keeps its mask when 2 stops meeting 5 but 3 still does; SortContacts then removes the
    // 2-5 contacts point by point.
    const std::uint32_t mask = body.collideMask;
    w.ComputeFilter(body);
    if (mask != body.collideMask) w.Rebuild(body);
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return !_impl->LayersCollide(a, b);
}

std::uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
  return ValidLayer(layer) ? _impl->matrix[layer] : 0u;
}

// Interns an unknown tag, so asking for an id also creates it.
std::uint32_t PhysicsWorld::TagId(std::string_view tag) { return _impl->InternTag(tag); }
std::string_view PhysicsWorld::TagName(std::uint32_t tagId) const {
  return tagId < _impl->tagNames.size() ? std::string_view(_impl->tagNames[tagId]) : std::string_view();
}

// --- bodies -------------------------------------------------------------------------------------

BodyId PhysicsWorld::CreateBody(const BodyDef& def) {
  Impl& w = *_impl;
  // Must come before the reference to the slot is taken, since it can move the vector.
  const std::uint32_t index = Allocate(w.bodies, w.freeBodies);
  BodySlot& b = w.bodies[index];
  b.type = def.type;
  b.user = def.userHandle;
  // A dynamic body with mass 0 would be immovable to Bullet, so zero, negative and NaN values
  // become 1 gram.
  b.mass = def.mass > 0.0f ? def.mass : 0.001f;
  b.useGravity = def.useGravity;
  b.lockRotation = def.lockRotation;
  b.continuous = def.continuous;
  b.allowSleep = def.allowSleep;
  // Built as a massless body with an empty shape; Rebuild then applies type, mass, flags and
  // gravity. There is no motion state, so the body's world transform is its pose and is read and
  // written directly.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &w.emptyShape);
  info.m_friction = def.friction;
  info.m_restitution = def.restitution;
  info.m_linearDamping = std::clamp(def.linearDamping, 0.0f, 1.0f);
  info.m_angularDamping = std::clamp(def.angularDamping, 0.0f, 1.0f);
  b.rb = std::make_unique<btRigidBody>(info);
  // Set before Rebuild puts the body in the world, because the pair filter, SortContacts and the
  // queries find the slot through this index.
  b.rb->setUserIndex(int(index));
  const btTransform pose = ToBt(def.pose);
  b.rb->setWorldTransform(pose);
  b.rb->setInterpolationWorldTransform(pose);
  w.Rebuild(b);
  if (def.type == BodyType::Dynamic) {
    b.rb->setLinearVelocity(ToBt(def.linearVelocity));
    b.rb->setAngularVelocity(ToBt(def.angularVelocity));
  }
  ++w.bodyCount;
  return {index, b.generation};
}

void PhysicsWorld::DestroyBody(BodyId id) {
  Impl& w = *_impl;
  BodySlot* b = w.Body(id);
  if (!b) return;
  while (!b->joints.empty()) w.DestroyJointSlot(b->joints.back());
  // Teardown runs from user to used: the body leaves the world and is freed, then the compound it
  // pointed to, then the collider shapes the compound pointed to. The body's generation is raised
  // after the colliders are released, so their exit events still carry its handle.
  if (b->rb->isInWorld()) w.world->removeRigidBody(b->rb.get());
  b->rb.reset();
  b->compound.reset();
  for (std::uint32_t c : b->colliders) w.ReleaseCollider(c);
  b->colliders.clear();
  b->children.clear();
  b->alive = false;
  ++b->generation;
  w.freeBodies.push_back(id.index);
  --w.bodyCount;
}

bool PhysicsWorld::IsValid(BodyId body) const { return _impl->Body(body) != nullptr; }
std::size_t PhysicsWorld::BodyCount() const { return _impl->bodyCount; }

BodyType PhysicsWorld::GetBodyType(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  return b ? b->type : BodyType::Static;
}

void PhysicsWorld::SetKinematic(BodyId id, bool kinematic) {
  BodySlot* b = _impl->Body(id);
  // Static bodies stay static. The others switch between kinematic and dynamic, with the stored
  // mass and gravity setting coming back into force when the body turns dynamic.
  if (!b || b->type == BodyType::Static) return;
  const BodyType type = kinematic ? BodyType::Kinematic : BodyType::Dynamic;
  if (type == b->type) return;
  b->type = type;
  _impl->Rebuild(*b);
  if (type == BodyType::Dynamic) b->rb->activate(true);
}

std::uint64_t PhysicsWorld::GetBodyUserHandle(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  return b ? b->user : 0;
}

Pose PhysicsWorld::GetPose(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  if (!b) return {};
  // The pose after the last fixed step, not blended by InterpolationAlpha. An unknown handle gives
  // the origin with no rotation.
  const btTransform& t = b->rb->getWorldTransform();
  return {ToGlm(t.getOrigin()), ToGlm(t.getRotation())};
}

void PhysicsWorld::SetPose(BodyId id, const Pose& pose) {
  BodySlot* b = _impl->Body(id);
  if (!b) return;
  const btTransform t = ToBt(pose);
  b->rb->setWorldTransform(t);
  b->rb->setInterpolationWorldTransform(t);  // a teleport: kinematic bodies gain no speed from it
  if (b->type == BodyType::Dynamic) b->rb->activate(true);
  // The world does not refresh the bounds of resting bodies on its own here, so without this call
  // a moved static body would still be found at its old place by queries and the broadphase.
  _impl->world->updateSingleAabb(b->rb.get());
}

void PhysicsWorld::MoveKinematic(BodyId id, const Pose& pose) {
  BodySlot* b = _impl->Body(id);
  if (!b) return;
  if (b->type != BodyType::Kinematic) {
    // For a static or dynamic body this is a plain teleport.
    SetPose(id, pose);
    return;
  }
  // The interpolation transform is left at the old pose on purpose: at the next step Bullet
  // derives the kinematic velocity from the difference. A move of 0.1 m before a 0.02 s step
  // counts as 5 m/s, which is what pushes and carries dynamic bodies.
  b->rb->setWorldTransform(ToBt(pose));
  _impl->world->updateSingleAabb(b->rb.get());
}

glm::vec3 PhysicsWorld::GetLinearVelocity(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  return b ? ToGlm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::SetLinearVelocity(BodyId id, glm::vec3 v) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic) return;
  b->rb->setLinearVelocity(ToBt(v));
  // Bullet does not move a sleeping body, so a new velocity would have no effect without waking
  // it.
  b->rb->activate(true);
}
glm::vec3 PhysicsWorld::GetAngularVelocity(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  return b ? ToGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}
void PhysicsWorld::SetAngularVelocity(BodyId id, glm::vec3 v) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic) return;
  b->rb->setAngularVelocity(ToBt(v));
  b->rb->activate(true);
}
float PhysicsWorld::GetMass(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  // Reports 0 for static and kinematic bodies, although the slot remembers the mass for when a
  // kinematic one turns dynamic.
  return b && b->type == BodyType::Dynamic ? b->mass : 0.0f;
}
void PhysicsWorld::SetMass(BodyId id, float mass) {
  BodySlot* b = _impl->Body(id);
  if (!b) return;
  b->mass = mass > 0.0f ? mass : 0.001f;
  // Inertia depends on the mass, so the rebuild recomputes both.
  if (b->type == BodyType::Dynamic) _impl->Rebuild(*b);
}
void PhysicsWorld::SetDamping(BodyId id, float linear, float angular) {
  BodySlot* b = _impl->Body(id);
  if (b) b->rb->setDamping(std::clamp(linear, 0.0f, 1.0f), std::clamp(angular, 0.0f, 1.0f));
}
void PhysicsWorld::SetGravityEnabled(BodyId id, bool enabled) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->useGravity == enabled) return;
  // Remembered on any type of body, but Rebuild applies it to dynamic ones only; a kinematic body
  // picks it up when it is switched.
  b->useGravity = enabled;
  _impl->Rebuild(*b);
  if (b->type == BodyType::Dynamic) b->rb->activate(true);
}
bool PhysicsWorld::IsGravityEnabled(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  return b && b->useGravity;
}

void PhysicsWorld::AddForce(BodyId id, glm::vec3 force, ForceMode mode) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic) return;
  btRigidBody& rb = *b->rb;
  const btVector3 f = ToBt(force);
  // For a 4 kg body at 0.02 s per step, a value of 8 adds 0.04 m/s as Force, 0.16 m/s as
  // Acceleration, 2 m/s as Impulse and 8 m/s as VelocityChange. The first two wait for the next
  // fixed step and are cleared after it, so when one Step call runs several, only the first feels
  // them.
  switch (mode) {
    case ForceMode::Force: rb.applyCentralForce(f); break;
    case ForceMode::Acceleration: rb.applyCentralForce(f * b->mass); break;
    case ForceMode::Impulse: rb.applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor()); break;
  }
  rb.activate(true);
}

void PhysicsWorld::AddTorque(BodyId id, glm::vec3 torque, ForceMode mode) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic) return;
  btRigidBody& rb = *b->rb;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force: rb.applyTorque(t); break;
    case ForceMode::Impulse: rb.applyTorqueImpulse(t); break;
    // Mass-free modes change spin directly, over one step for the acceleration.
    case ForceMode::Acceleration:
      // Takes effect at once instead of waiting for the step: 10 rad/s² at 0.02 s per step adds
      // 0.2 rad/s. The angular factor is 0 for bodies with locked rotation, so they gain no spin.
      rb.setAngularVelocity(rb.getAngularVelocity() + t * _impl->def.fixedTimeStep * rb.getAngularFactor());
      break;
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor()); break;
  }
  rb.activate(true);
}

void PhysicsWorld::AddForceAtPosition(BodyId id, glm::vec3 force, glm::vec3 worldPoint, ForceMode mode) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic) return;
  btRigidBody& rb = *b->rb;
  // Bullet wants the offset from the centre of mass in world axes. A push through the centre gives
  // no spin; the further off it is, the more it turns the body.
  const btVector3 rel = ToBt(worldPoint) - rb.getCenterOfMassPosition();
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force: rb.applyForce(f, rel); break;
    case ForceMode::Acceleration: rb.applyForce(f * b->mass, rel); break;
    case ForceMode::Impulse: rb.applyImpulse(f, rel); break;
    // Multiplying by the mass cancels Bullet's division by it, so the linear change equals
    // `force`. The spin still follows from the offset and the body's inertia.
    case ForceMode::VelocityChange: rb.applyImpulse(f * b->mass, rel); break;
  }
  rb.activate(true);
}

void PhysicsWorld::AddExplosionForce(BodyId id, float force, glm::vec3 center, float radius, float upwardsModifier,
                                     ForceMode mode) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic || !(radius > 0.0f)) return;
  btVector3 lo, hi;
  b->rb->getAabb(lo, hi);
  // The point of the body's bounding box closest to the blast. For a centre inside the box it is
  // the centre itself, giving distance 0 and full strength.
  const glm::vec3 nearest = glm::clamp(center, ToGlm(lo), ToGlm(hi));
  const float distance = glm::length(nearest - center);
  if (distance > radius) return;
  const glm::vec3 com = ToGlm(b->rb->getCenterOfMassPosition());
  // Direction is taken as if the blast lay upwardsModifier metres lower, while strength still uses
  // the real centre. A body 3 m to the side with a modifier of 4 is pushed along (3, 4) / 5,
  // mostly upwards.
  glm::vec3 dir = com - (center - glm::vec3(0.0f, upwardsModifier, 0.0f));
  const float len = glm::length(dir);
  // A blast right at the centre of mass has no direction, so it pushes straight up.
  dir = len > 1e-5f ? dir / len : glm::vec3(0.0f, 1.0f, 0.0f);
  // Strength falls off linearly to 0 at the radius: 500 at 4 m of a 10 m radius pushes with 300.
  // It acts at the nearest point rather than the centre of mass, so bodies can also tumble.
  AddForceAtPosition(id, dir * (force * (1.0f - distance / radius)), nearest, mode);
}

void PhysicsWorld::ApplyExplosion(float force, glm::vec3 center, float radius, std::uint32_t layerMask,
                                  float upwardsModifier, ForceMode mode) {
  std::vector<OverlapHit> hits;
  // The default filter leaves triggers out, so a body is not pushed merely because its trigger
  // volume reaches the blast.
  QueryFilter filter;
  filter.layerMask = layerMask;
  OverlapSphere(center, radius, hits, filter);
  std::vector<BodyId> pushed;
  for (const OverlapHit& h : hits) {
    // A compound body appears once per collider touched but must be pushed once. Static and
    // kinematic bodies pass through here and are turned away by AddExplosionForce.
    if (std::find(pushed.begin(), pushed.end(), h.body) != pushed.end()) continue;
    pushed.push_back(h.body);
    AddExplosionForce(h.body, force, center, radius, upwardsModifier, mode);
  }
}

bool PhysicsWorld::IsSleeping(BodyId id) const {
  const BodySlot* b = _impl->Body(id);
  return b && b->type == BodyType::Dynamic && !b->rb->isActive();
}
void PhysicsWorld::Sleep(BodyId id) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic) return;
  // Cleared so that the body does not resume its old motion when something wakes it.
  b->rb->setLinearVelocity(btVector3(0, 0, 0));
  b->rb->setAngularVelocity(btVector3(0, 0, 0));
  // Forced, because Bullet's ordinary state change does not override DISABLE_DEACTIVATION; this
  // puts even a body with allowSleep false to sleep.
  b->rb->forceActivationState(ISLAND_SLEEPING);
}
void PhysicsWorld::WakeUp(BodyId id) {
  BodySlot* b = _impl->Body(id);
  if (!b || b->type != BodyType::Dynamic) return;
  // Sleep may have overwritten the state that keeps a body awake for good, so the one matching
  // allowSleep is put back.
  b->rb->forceActivationState(b->allowSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  b->rb->activate(true);
}

// --- colliders ----------------------------------------------------------------------------------

ColliderId PhysicsWorld::AddCollider(BodyId bodyId, const ColliderDef& def) {
  Impl& w = *_impl;
  BodySlot* b = w.Body(bodyId);
  if (!b) {
    Log::Error("collider added to a body that does not exist");
    return {};
  }
  if (!ValidLayer(def.layer)) {
    Log::Error("collider layer {} is outside 0..31", def.layer);
    return {};
  }
  // Shape and mesh are built and all checks made before a slot is allocated, so an early return
  // leaves the world as it was.
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<MeshData> mesh;
  switch (def.shape) {
    case ShapeType::Box: {
      if (!(def.halfExtents.x > 0.0f && def.halfExtents.y > 0.0f && def.halfExtents.z > 0.0f)) {
        Log::Error("box half extents must be positive, got ({}, {}, {})", def.halfExtents.x, def.halfExtents.y,
                   def.halfExtents.z);
        return {};
      }
      auto box = std::make_unique<btBoxShape>(ToBt(def.halfExtents));
      // Bullet rounds box edges by the margin; keep it small against thin boxes.
      const float smallest = std::min({def.halfExtents.x, def.halfExtents.y, def.halfExtents.z});
      // Half extents with a smallest side of 0.5 keep the 0.04 margin, while 0.05 gets 0.01. The
      // margin lies inside the given size, so the box does not grow.
      box->setMargin(std::min(0.04f, smallest * 0.2f));
      shape = std::move(box);
      break;
    }
    case ShapeType::Sphere:
      if (!(def.radius > 0.0f)) {
        Log::Error("sphere radius must be positive, got {}", def.radius);
        return {};
      }
      shape = std::make_unique<btSphereShape>(def.radius);
      break;
    case ShapeType::Capsule:
      if (!(def.radius > 0.0f) || !(def.height > 0.0f)) {
        Log::Error("capsule radius and height must be positive, got {} and {}", def.radius, def.height);
        return {};
      }
      // Bullet counts only the part between the caps: radius 0.5 and total height 2 give 1. A
      // total below twice the radius is held at 0, leaving a sphere of that radius.
      shape = std::make_unique<btCapsuleShape>(def.radius, std::max(0.0f, def.height - 2.0f * def.radius));
      break;
    case ShapeType::Mesh: {
      if (b->type == BodyType::Dynamic) {
        Log::Error("a mesh collider cannot move under simulation; use a static or kinematic body");
        return {};
      }
      if (!b->colliders.empty()) {
        Log::Error("a mesh collider needs a body of its own");
        return {};
      }
      if (def.indices.empty() || def.indices.size() % 3 != 0 || def.vertices.empty()) {
        Log::Error("mesh needs vertices and a whole number of triangles ({} indices)", def.indices.size());
        return {};
      }
      // Bullet reads the vertices through these indices unchecked, so a bad index must be refused
      // before the shape is built.
      for (std::uint32_t i : def.indices) {
        if (i >= def.vertices.size()) {
          Log::Error("mesh index {} is past its {} vertices", i, def.vertices.size());
          return {};
        }
      }
      mesh = std::make_unique<MeshData>();
      mesh->vertices.reserve(def.vertices.size() * 3);
      for (const glm::vec3& v : def.vertices) mesh->vertices.insert(mesh->vertices.end(), {v.x, v.y, v.z});
      mesh->indices.assign(def.indices.begin(), def.indices.end());
      // Only pointers, counts and strides are passed on, so the MeshData moves into the slot
      // together with the shape. Both vectors are complete by now and are not resized again.
      mesh->array = std::make_unique<btTriangleIndexVertexArray>(int(mesh->indices.size() / 3), mesh->indices.data(),
                                                                 int(3 * sizeof(int)), int(def.vertices.size()),
                                                                 mesh->vertices.data(), int(3 * sizeof(btScalar)));
      // `true` selects the compressed form of the triangle tree, which is built here once.
      shape = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true);
      break;
    }
  }
  // The other half of the mesh rule: the mesh case refuses a body that already has colliders, this
  // refuses further ones once a mesh is there. Checking the first collider is enough because a
  // mesh is the only one on its body.
  if (!b->colliders.empty() && w.colliders[b->colliders[0]].shape == ShapeType::Mesh) {
    Log::Error("a body with a mesh collider takes no other collider");
    return {};
  }
  // May move `colliders`, but `b` points into `bodies` and stays good.
  const std::uint32_t index = Allocate(w.colliders, w.freeColliders);
  ColliderSlot& c = w.colliders[index];
  c.body = bodyId.index;
  c.shape = def.shape;
  c.btShape = std::move(shape);
  c.mesh = std::move(mesh);
  c.center = def.center;
  c.rotation = def.rotation;
  c.layer = def.layer;
  c.tag = w.InternTag(def.tag);
  c.trigger = def.isTrigger;
  c.enabled = def.enabled;
  c.user = def.userHandle;
  b->colliders.push_back(index);
  w.Rebuild(*b);
  return {index, c.generation};
}

void PhysicsWorld::DestroyCollider(ColliderId id) {
  Impl& w = *_impl;
  ColliderSlot* c = w.Collider(id);
  if (!c) return;
  BodySlot& b = w.bodies[c->body];
  // Off the list first, so that Rebuild makes the body's shape without it.
  b.colliders.erase(std::remove(b.colliders.begin(), b.colliders.end(), id.index), b.colliders.end());
  w.Rebuild(b);  // the body lets go of the shape before it is freed
  w.ReleaseCollider(id.index);
}

bool PhysicsWorld::IsValid(ColliderId collider) const { return _impl->Collider(collider) != nullptr; }

BodyId PhysicsWorld::GetColliderBody(ColliderId id) const {
  const ColliderSlot* c = _impl->Collider(id);
  return c ? _impl->BodyHandle(c->body) : BodyId{};
}
std::uint64_t PhysicsWorld::GetColliderUserHandle(ColliderId id) const {
  const ColliderSlot* c = _impl->Collider(id);
  return c ? c->user : 0;
}
int PhysicsWorld::GetColliderLayer(ColliderId id) const {
  const ColliderSlot* c = _impl->Collider(id);
  return c ? c->layer : 0;
}
void PhysicsWorld::SetColliderLayer(ColliderId id, int layer) {
  ColliderSlot* c = _impl->Collider(id);
  if (!c) return;
  if (!ValidLayer(layer)) {
    Log::Error("collider layer {} is outside 0..31", layer);
    return;
  }
  if (c->layer == layer) return;
  c->layer = layer;
  // Open pairs are not closed here. If the new layer no longer meets the other collider, the next
  // step finds no contact and ReportChanges sends the exit, even for resting bodies, since it
  // checks the layers too.
  _impl->Rebuild(_impl->bodies[c->body]);
}
std::string_view PhysicsWorld::GetColliderTag(ColliderId id) const {
  const ColliderSlot* c = _impl->Collider(id);
  return c ? std::string_view(_impl->tagNames[c->tag]) : std::string_view();
}
void PhysicsWorld::SetColliderTag(ColliderId id, std::string_view tag) {
  ColliderSlot* c = _impl->Collider(id);
  // Tags play no part in collision filtering, so the body needs no rebuild.
  if (c) c->tag = _impl->InternTag(tag);
}
bool PhysicsWorld::IsColliderEnabled(ColliderId id) const {
  const ColliderSlot* c = _impl->Collider(id);
  return c && c->enabled;
}
void PhysicsWorld::SetColliderEnabled(ColliderId id, bool enabled) {
  ColliderSlot* c = _impl->Collider(id);
  if (!c || c->enabled == enabled) return;
  c->enabled = enabled;
  // A disabled collider is no longer tested, and a pair between resting bodies would otherwise be
  // held open. The exits appear in the next report.
  if (!enabled) _impl->ClosePairs(id.index);
  _impl->Rebuild(_impl->bodies[c->body]);
}
bool PhysicsWorld::IsTrigger(ColliderId id) const {
  const ColliderSlot* c = _impl->Collider(id);
  return c && c->trigger;
}
void PhysicsWorld::SetTrigger(ColliderId id, bool isTrigger) {
  ColliderSlot* c = _impl->Collider(id);
  if (!c || c->trigger == isTrigger) return;
  c->trigger = isTrigger;
  _impl->ClosePairs(id.index);  // a contact does not turn into a trigger overlap, nor back
  _impl->Rebuild(_impl->bodies[c->body]);
}

// --- joints -------------------------------------------------------------------------------------

namespace {

// A world frame whose X axis is `axis`, which is how Bullet's cone twist reads its frames.
btTransform FrameAlong(glm::vec3 anchor, glm::vec3 axis) {
  btVector3 x = ToBt(axis);
  // An axis of practically zero length cannot be normalised, so world X is used in its place.
  if (x.length2() < 1e-12) x = btVector3(1, 0, 0);
  x.normalize();
  btVector3 y, z;
  // Picks two unit vectors at right angles to x and each other. Which way they point around the
  // axis is Bullet's choice, so only X of the frame is meaningful to callers.
  btPlaneSpace1(x, y, z);
  // The constructor takes the matrix row by row, so this lays x, y and z out as its columns.
  btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  return btTransform(basis, ToBt(anchor));
}

}  // namespace

// Every kind of joint is kept the same way: a slot, the world, and both bodies' joint lists.
JointId PhysicsWorld::AddJoint(Impl& w, std::unique_ptr<btTypedConstraint> constraint, std::uint32_t bodyA,
                               std::uint32_t bodyB, bool collideConnected) {
  const std::uint32_t index = Allocate(w.joints, w.freeJoints);
  JointSlot& j = w.joints[index];
  j.constraint = std::move(constraint);
  j.bodyA = bodyA;
  j.bodyB = bodyB;
  // Bullet's flag has the opposite sense: true disables collisions between the linked bodies.
  w.world->addConstraint(j.constraint.get(), !collideConnected);
  // Listed with both bodies, so destroying either one also destroys the joint before its
  // constraint is left pointing at a freed body.
  w.bodies[j.bodyA].joints.push_back(index);
  if (j.bodyB) w.bodies[j.bodyB].joints.push_back(index);
  return {index, j.generation};
}

JointId PhysicsWorld::CreateHingeJoint(const HingeJointDef& def) {
  Impl& w = *_impl;
  BodySlot* a = w.Body(def.bodyA);
  // A null bodyB means the world, while a handle that no longer names a body is an error; without
  // the distinction an outdated handle would silently pin bodyA to the world.
  BodySlot* b = def.bodyB.IsNull() ? nullptr : w.Body(def.bodyB);
  if (!a || (!def.bodyB.IsNull() && !b) || a == b) {
    Log::Error("hinge joint needs two different existing bodies (or a body and the world)");
    return {};
  }
  const btTransform frame = FrameAlong(def.anchor, def.axis);
  // Expressing the same world frame in each body's space makes the pose at creation the joint's
  // neutral position, so the bodies must be in place before the joint is made.
  const btTransform inA = a->rb->getWorldTransform().inverse() * frame;
  // Bullet's hinge turns around the frames' Z axis; rotate X onto Z.
  const btTransform xToZ(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
  std::unique_ptr<btHingeConstraint> hinge;
  if (b) {
    const btTransform inB = b->rb->getWorldTransform().inverse() * frame;
    hinge = std::make_unique<btHingeConstraint>(*a->rb, *b->rb, inA * xToZ, inB * xToZ);
  } else {
    hinge = std::make_unique<btHingeConstraint>(*a->rb, inA * xToZ);
  }
  if (def.useLimits) hinge->setLimit(def.lowerAngle, def.upperAngle);
  return AddJoint(w, std::move(hinge), def.bodyA.index, b ? def.bodyB.index : 0, def.collideConnected);
}

JointId PhysicsWorld::CreateConeTwistJoint(const ConeTwistJointDef& def) {
  Impl& w = *_impl;
  BodySlot* a = w.Body(def.bodyA);
  BodySlot* b = def.bodyB.IsNull() ? nullptr : w.Body(def.bodyB);
  if (!a || (!def.bodyB.IsNull() && !b) || a == b) {
    Log::Error("cone-twist joint needs two different existing bodies (or a body and the world)");
    return {};
  }
  // The twist axis becomes the frame's X, which is what the cone-twist limits set below are
  // measured around.
  const btTransform frame = FrameAlong(def.anchor, def.twistAxis);
  const btTransform inA = a->rb->getWorldTransform().inverse() * frame;
  std::unique_ptr<btConeTwistConstraint> cone;
  if (b) {
    cone = std::make_unique<btConeTwistConstraint>(*a->rb, *b->rb, inA, b->rb->getWorldTransform().inverse() * frame);
  } else {
    cone = std::make_unique<btConeTwistConstraint>(*a->rb, inA);
  }
  cone->setLimit(def.swingSpan1, def.swingSpan2, def.twistSpan);
  return AddJoint(w, std::move(cone), def.bodyA.index, b ? def.bodyB.index : 0, def.collideConnected);
}

JointId PhysicsWorld::CreatePointJoint(const PointJointDef& def) {
  Impl& w = *_impl;
  BodySlot* a = w.Body(def.bodyA);
  BodySlot* b = def.bodyB.IsNull() ? nullptr : w.Body(def.bodyB);
  if (!a || (!def.bodyB.IsNull() && !b) || a == b) {
    Log::Error("point joint needs two different existing bodies (or a body and the world)");
    return {};
  }
  const btVector3 anchor = ToBt(def.anchor);
  // Only the anchor is converted, as this joint fixes a point and leaves rotation free.
  const btVector3 inA = a->rb->getWorldTransform().inverse() * anchor;
  std::unique_ptr<btPoint2PointConstraint> point;
  if (b) {
    point = std::make_unique<btPoint2PointConstraint>(*a->rb, *b->rb, inA,
                                                      b->rb->getWorldTransform().inverse() * anchor);
  } else {
    point = std::make_unique<btPoint2PointConstraint>(*a->rb, inA);
  }
  return AddJoint(w, std::move(point), def.bodyA.index, b ? def.bodyB.index : 0, def.collideConnected);
}

void PhysicsWorld::DestroyJoint(JointId id) {
  // A null or outdated handle is ignored, which covers joints already removed along with one of
  // their bodies.
  if (IsValid(id)) _impl->DestroyJointSlot(id.index);
}

bool PhysicsWorld::IsValid(JointId id) const {
  const Impl& w = *_impl;
  return id.index != 0 && id.index < w.joints.size() && w.joints[id.index].alive &&
         w.joints[id.index].generation == id.generation;
}

// --- queries ------------------------------------------------------------------------------------

bool PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RayHit& hit,
                           const QueryFilter& filter) const {
  const Impl& w = *_impl;
  const float len = glm::length(direction);
  if (!(len > 0.0f) || !(maxDistance > 0.0f)) return false;
  const btVector3 from = ToBt(origin);
  // Dividing by the length lets callers pass any non-zero direction: one of length 2 with a 10 m
  // limit is scaled by 5 and ends 10 m away. Hit fractions can then be multiplied by maxDistance
  // to get metres.
  const btVector3 to = ToBt(origin + direction * (maxDistance / len));
  Impl::ClosestRay cb(w.MakeFilter(filter));
  w.world->rayTest(from, to, cb);
  // `hit` is not written on a miss.
  if (cb.collider == 0) return false;
  w.FillHit(hit, cb.collider);
  hit.distance = float(cb.m_closestHitFraction) * maxDistance;
  hit.point = ToGlm(from.lerp(to, cb.m_closestHitFraction));
  hit.normal = ToGlm(cb.normal.normalized());
  return true;
}

void PhysicsWorld::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, std::vector<RayHit>& hits,
                              const QueryFilter& filter) const {
  const Impl& w = *_impl;
  // Emptied before the input checks, so a zero direction or distance gives an empty list and not
  // the last results.
  hits.clear();
  const float len = glm::length(direction);
  if (!(len > 0.0f) || !(maxDistance > 0.0f)) return;
  Impl::AllRays cb(w.MakeFilter(filter), &w);
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + direction * (maxDistance / len));
  cb.length = maxDistance;
  cb.hits = &hits;
  w.world->rayTest(cb.from, cb.to, cb);
  // Bullet reports hits in no useful order. Equal distances are settled by slot number to keep the
  // result repeatable.
  std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.collider.index < b.collider.index;
  });
}

bool PhysicsWorld::SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance, RayHit& hit,
                              const QueryFilter& filter) const {
  // A sphere without size is treated as a point, so the cast becomes a ray.
  if (!(radius > 0.0f)) return Raycast(origin, direction, maxDistance, hit, filter);
  const btSphereShape sphere(radius);
  return _impl->Sweep(sphere, origin, direction, maxDistance, hit, filter);
}

bool PhysicsWorld::CapsuleCast(glm::vec3 center, float radius, float height, glm::vec3 direction, float maxDistance,
                               RayHit& hit, const QueryFilter& filter) const {
  if (!(radius > 0.0f)) return Raycast(center, direction, maxDistance, hit, filter);
  // The same conversion from total height to the length between the caps as in AddCollider.
  const btCapsuleShape capsule(radius, std::max(0.0f, height - 2.0f * radius));
  return _impl->Sweep(capsule, center, direction, maxDistance, hit, filter);
}

void PhysicsWorld::OverlapSphere(glm::vec3 center, float radius, std::vector<OverlapHit>& hits,
                                 const QueryFilter& filter) const {
  const Impl& w = *_impl;
  hits.clear();
  if (!(radius > 0.0f)) return;
  // Borrowed from the world and overwritten by each call, so two of these queries must not run on
  // one world at the same time.
  std::vector<Penetration>& touching = w.scratch;
  touching.clear();
  const btSphereShape sphere(radius);
  w.Touching(sphere, center, touching, filter);
  // Sorted by slot so that the order does not depend on how Bullet walks its tree. Contacts
  // already reduced the list to one entry per collider.
  std::sort(touching.begin(), touching.end(),
            [](const Penetration& a, const Penetration& b) { return a.collider.index < b.collider.index; });
  for (const Penetration& p : touching) {
    const ColliderSlot& c = w.colliders[p.collider.index];
    hits.push_back({p.collider, w.BodyHandle(c.body), c.user, c.layer});
  }
}

void PhysicsWorld::CapsulePenetrations(glm::vec3 center, float radius, float height, std::vector<Penetration>& out,
                                       const QueryFilter& filter) const {
  // Emptied because Touching merges into whatever the list holds.
  out.clear();
  if (!(radius > 0.0f)) return;
  const btCapsuleShape capsule(radius, std::max(0.0f, height - 2.0f * radius));
  _impl->Touching(capsule, center, out, filter);
  // Surfaces that merely touch have depth 0 and need no pushing out.
  out.erase(std::remove_if(out.begin(), out.end(), [](const Penetration& p) { return !(p.depth > 0.0f); }), out.end());
  // Deepest first, with the slot number deciding ties.
  std::sort(out.begin(), out.end(), [](const Penetration& a, const Penetration& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.collider.index < b.collider.index;
  });
}

// Still owned by this object, so the pointer is good only as long as the PhysicsWorld lives.
void* PhysicsWorld::NativeWorld() const { return _impl->world.get(); }

}  // namespace engine::physics
