/*
 * Turns what an enemy perceives into walking and shooting. Each frame Update refreshes sight and
 * memory, then runs Fight while some memory is left or a tactic is set, and Idle otherwise. Both
 * steer through MoveTo, which uses the navigation mesh or leaves the walking to StepStraight.
 * Sounds and squad alerts become a remembered position with a memory time, and a hit also asks for
 * cover. OnEnable must run before Update, because it looks up the health, gun and navigation
 * components that the decisions use.
 */
#include "platform/ai/AIAgent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/nav/Navigation.h"
#include "platform/ai/AIDirector.h"
#include "platform/minimap/Minimap.h"
#include "platform/ai/CoverMap.h"
#include "platform/ai/SoldierAnimator.h"
#include "platform/ai/Tactics.h"
#include "engine/physics/PhysicsComponents.h"

namespace platform::ai {

using namespace engine;

// ---- health ----

void AIHealth::DeclareFields(Fields<AIHealth>& f) { f("health", &AIHealth::health); }

// Returns the health left, which can be negative: from 10, a hit of 4 leaves 6 and calls
// OnDamaged, then a hit of 7 leaves -1 and runs the death branch.
float AIHealth::Damage(float amount) {
  if (_dead || amount <= 0.0f) return health;
  health -= amount;
  if (health > 0.0f) {
    if (auto* agent = GetComponent<AIAgent>()) agent->OnDamaged();
  } else {
    // Set before the listeners run, so damage dealt from inside one returns at the top and death
    // is not handled twice.
    _dead = true;
    if (auto* agent = GetComponent<AIAgent>()) agent->SetEnabled(false);
    if (auto* walker = GetComponent<nav::NavAgent>()) walker->SetEnabled(false);  // out of the crowd
    minimap::Minimap::RemoveMarker(gameObject());
    // Listeners may remove themselves while we walk the list, so walk by index.
    for (std::size_t i = 0; i < _listeners.size(); ++i)
      if (_listeners[i].fn) _listeners[i].fn();
  }
  return health;
}

// Changes just the number and the dead flag: no listener runs even at zero or below, and
// components that Damage disabled are not enabled here.
void AIHealth::SetHealth(float value) {
  health = value;
  _dead = value <= 0.0f;
}

// Ids count up from 1 and are not reused, so an old id cannot remove a later listener.
int AIHealth::AddDeathListener(DeathListener fn) {
  _listeners.push_back({_nextId, std::move(fn)});
  return _nextId++;
}

void AIHealth::RemoveListener(int id) {
  std::erase_if(_listeners, [id](const Entry& e) { return e.id == id; });
}

// ---- gun ----

void AIGun::DeclareFields(Fields<AIGun>& f) {
  f("bullet", &AIGun::bullet)("muzzle", &AIGun::muzzle)("fireRate", &AIGun::fireRate)(
      "magazineSize", &AIGun::magazineSize)("reloadTime", &AIGun::reloadTime)("spread", &AIGun::spread)(
      "pelletsPerShot", &AIGun::pelletsPerShot)("shotClip", &AIGun::shotClip)("reloadClip", &AIGun::reloadClip)(
      "bulletVolume", &AIGun::bulletVolume)("reloadSoundVolume", &AIGun::reloadSoundVolume);
}

void AIGun::Awake() {
  _audio = GetComponent<AudioSource>();
  // -1 marks a magazine that was never filled; a count already set is kept.
  if (_loaded < 0) _loaded = magazineSize;
}

glm::vec3 AIGun::MuzzlePosition() const {
  if (GameObject* m = muzzle.Get()) return m->transform()->position();
  if (auto* agent = GetComponent<AIAgent>()) return agent->EyePosition();
  return transform()->position();
}

// No timer finishes a reload; the next call after its end does. With a reload of 2.5 s begun at t
// = 10, calls fail until 12.5, and the first one from then on refills the magazine and may fire at
// once. Until such a call comes, reloading() stays true.
bool AIGun::TryFire(const glm::quat& aim, float extraSpread) {
  double now = Time::time;
  if (_reloadDone >= 0.0) {
    if (now < _reloadDone) return false;
    _reloadDone = -1.0;
    _loaded = magazineSize;
  }
  if (now < _nextShot) return false;
  if (magazineSize > 0 && _loaded <= 0) {
    _reloadDone = now + reloadTime;
    if (_audio && reloadClip) _audio->PlayOneShot(reloadClip, reloadSoundVolume);
    return false;
  }
  // A rate of 2 puts shots 0.5 s apart; zero or less removes the wait.
  _nextShot = now + (fireRate > 0.0f ? 1.0 / fireRate : 0.0);
  // A magazine size of zero or less means endless rounds: nothing is counted and no reload starts.
  if (magazineSize > 0) --_loaded;
  if (_audio && shotClip) _audio->PlayOneShot(shotClip, bulletVolume);
  // Still reported as a shot, since the round, the delay and the sound are already spent.
  if (!spawner || !bullet) return true;
  glm::vec3 from = MuzzlePosition();
  for (int i = 0; i < std::max(1, pelletsPerShot); ++i) {
    // A uniform point in the cone's disc, turned into yaw and pitch offsets.
    float r = (spread + extraSpread) * std::sqrt(Random::Value());
    // With a 6 degree cone and a random value of 0.25, r is 3: half the radius encloses a quarter
    // of the area, so the root keeps pellets from crowding the centre.
    float a = Random::Range(0.0f, 6.2831853f);
    glm::quat offset = glm::quat(glm::radians(glm::vec3(r * std::sin(a), r * std::cos(a), 0.0f)));
    // Multiplying on the right applies the offset in the aim's own frame, so the cone surrounds
    // the aim in whatever direction it points.
    spawner(bullet, from, aim * offset);
  }
  return true;
}

// ---- behaviour ----

void AIAgent::DeclareFields(Fields<AIAgent>& f) {
  f.Enum("idleBehaviour", &AIAgent::idleBehaviour, {{"Hold", IdleBehaviour::Hold}, {"Wander", IdleBehaviour::Wander}})(
      "team", &AIAgent::team)("areaRadius", &AIAgent::areaRadius)("moveSpeed", &AIAgent::moveSpeed)(
      "runSpeed", &AIAgent::runSpeed)("turnSpeed", &AIAgent::turnSpeed)("sightRange", &AIAgent::sightRange)(
      "eyeHeight", &AIAgent::eyeHeight)("aimTolerance", &AIAgent::aimTolerance)(
      "sightCheckInterval", &AIAgent::sightCheckInterval)("reactionTime", &AIAgent::reactionTime)(
      "hearingRange", &AIAgent::hearingRange)("memoryTime", &AIAgent::memoryTime)(
      "squadAlertRadius", &AIAgent::squadAlertRadius)("coverSearchRadius", &AIAgent::coverSearchRadius)(
      "coverTime", &AIAgent::coverTime)("burstLength", &AIAgent::burstLength)("burstPause", &AIAgent::burstPause)(
      "spreadPerTenMetres", &AIAgent::spreadPerTenMetres)("spreadPerTargetSpeed", &AIAgent::spreadPerTargetSpeed)(
      "sightMask", &AIAgent::sightMask)("targetTag", &AIAgent::targetTag);
}

glm::vec3 AIAgent::EyePosition() const {
  return transform()->position() + glm::vec3(0, _crouch ? eyeHeight - 0.5f : eyeHeight, 0);
}

bool AIAgent::IsDead() const { return _health && _health->IsDead(); }

// Starts afresh from the current position, so an enemy enabled again elsewhere wanders around the
// new place with no memory of the target.
void AIAgent::OnEnable() {
  _home = transform()->position();
  _wanderGoal = _home;
  _lastPos = _home;
  _wanderWait = Random::Range(0.5f, 2.0f);
  _seesTarget = false;
  _seenFor = 0.0f;
  _memory = 0.0f;
  _state = AIState::Idle;
  _moving = false;
  _crouch = false;
  _cover = nullptr;
  // Spread the sight tests of a wave over frames.
  _sightClock = Random::Range(0.0f, sightCheckInterval);
  _health = GetComponent<AIHealth>();
  _gun = GetComponent<AIGun>();
  _nav = GetComponent<nav::NavAgent>();
  AIDirector::Add(this);
}

void AIAgent::OnDisable() {
  AIDirector::Remove(this);
  if (_nav) _nav->Stop();
  if (TacticalBehaviour* t = tacticalBehaviour()) t->End();
}

// The cast holds because SetTacticalBehaviour is the one place that assigns a behaviour to
// _tactical.
TacticalBehaviour* AIAgent::tacticalBehaviour() const { return static_cast<TacticalBehaviour*>(_tactical.Get()); }

bool AIAgent::IsFreeForCommand() const {
  return !IsDead() && enabled() && _state != AIState::TakeCover && !_tactical.Get();
}

// A new tactic owns the movement, so cover and crouch are dropped; a state left at TakeCover turns
// to Combat in the next Fight because _cover is null.
void AIAgent::SetTacticalBehaviour(TacticalBehaviour* b) {
  if (tacticalBehaviour() == b) return;
  _tactical = b;
  _suppressing = false;
  if (b) {
    _cover = nullptr;
    _crouch = false;
  }
}

// The position is replaced each time, but the memory can only grow here. With memoryTime 10, a
// sound is worth 6 s, a squad alert 8 s and a sighting 10 s; a sound heard with 9 s left leaves 9.
void AIAgent::Remember(glm::vec3 where, float strength) {
  _lastSeen = where;
  _memory = std::max(_memory, memoryTime * strength);
  if (_state == AIState::Idle) _state = AIState::Search;
}

void AIAgent::Hear(glm::vec3 from) {
  if (!_seesTarget) Remember(from, 0.6f);
}

void AIAgent::Alert(glm::vec3 where) {
  if (!_seesTarget) Remember(where, 0.8f);
}

// Only leaves a request that Fight acts on. Each hit restarts the full cover time, so hits taken
// in cover prolong the stay.
void AIAgent::OnDamaged() {
  _wantCover = true;
  _coverLeft = coverTime;
  if (GameObject* t = target.Get()) Remember(t->transform()->position(), 1.0f);
}

bool AIAgent::MoveTo(glm::vec3 p, float speed) {
  _moveGoal = p;
  _moveSpeedNow = speed;
  if (_nav && _nav->onMesh()) {
    if (_nav->speed != speed) _nav->SetSpeed(speed);
    _moving = _nav->SetDestination(p);
    // The agent's own destination may differ from the point asked for, and Arrived and IsMovingTo
    // must measure against the real one.
    if (_moving) _moveGoal = _nav->destination();
    return _moving;
  }
  _moving = true;
  return true;
}

void AIAgent::StopMoving() {
  _moving = false;
  if (_nav) _nav->Stop();
}

bool AIAgent::IsMovingTo(glm::vec3 p) const {
  return _moving && glm::length(glm::vec2(_moveGoal.x - p.x, _moveGoal.z - p.z)) < 1.0f;
}

bool AIAgent::Arrived(float within) const {
  // On the mesh, having no path counts as arrived, however far away the goal is.
  if (_nav && _nav->onMesh() && !_nav->hasPath()) return true;
  glm::vec3 d = _moveGoal - transform()->position();
  return !_moving || glm::length(glm::vec2(d.x, d.z)) <= within;
}

void AIAgent::StepStraight(float dt) {
  if (!_moving || (_nav && _nav->onMesh())) return;
  glm::vec3 pos = transform()->position();
  glm::vec3 flat = _moveGoal - pos;
  flat.y = 0.0f;
  float n = glm::length(flat);
  if (n < 0.2f) {
    _moving = false;
    return;
  }
  // The step is capped at the remaining distance, so a long frame cannot overshoot the goal.
  transform()->SetPosition(pos + flat / n * std::min(_moveSpeedNow * dt, n));
}

void AIAgent::FaceTowards(glm::vec3 point) {
  glm::vec3 to = point - transform()->position();
  to.y = 0.0f;
  if (glm::length(to) < 1e-3f) return;
  float want = glm::degrees(std::atan2(to.x, to.z));
  float have = transform()->eulerAngles().y;
  // Takes the short way round: from 350 to 10 degrees the difference is +20, not -340. At 220
  // degrees per second and a 0.02 s frame, the turn is 4.4 degrees.
  float diff = std::remainder(want - have, 360.0f);
  float dt = Time::deltaTime;
  float step = std::clamp(diff, -turnSpeed * dt, turnSpeed * dt);
  transform()->SetRotation(glm::angleAxis(glm::radians(have + step), glm::vec3(0, 1, 0)));
}

float AIAgent::TargetSpeed() const {
  GameObject* t = target.Get();
  if (!t) return 0.0f;
  if (auto* cc = t->GetComponent<CharacterController>()) {
    glm::vec3 v = cc->velocity();
    return glm::length(glm::vec2(v.x, v.z));
  }
  return 0.0f;
}

void AIAgent::FireAt(glm::vec3 point, float extraSpread) {
  FaceTowards(point);
  if (!_gun) return;
  float dt = Time::deltaTime;
  // The pause runs down only during calls to this method; the body keeps turning meanwhile.
  if (_burstPauseLeft > 0.0f) {
    _burstPauseLeft -= dt;
    return;
  }
  glm::vec3 to = point - transform()->position();
  to.y = 0.0f;
  if (glm::length(to) < 1e-3f) return;
  float want = glm::degrees(std::atan2(to.x, to.z));
  float off = std::fabs(std::remainder(want - transform()->eulerAngles().y, 360.0f));
  if (off > aimTolerance) return;
  glm::vec3 from = _gun->MuzzlePosition();
  glm::vec3 dir = point - from;
  float distance = glm::length(dir);
  if (distance < 1e-3f) return;
  // At 25 m the distance adds 2 degrees; a target moving at 5 m/s brings 6 more through
  // extraSpread, all on top of the gun's own spread.
  float spread = extraSpread + spreadPerTenMetres * distance / 10.0f;
  if (_gun->TryFire(glm::quatLookAtLH(dir / distance, glm::vec3(0, 1, 0)), spread)) {
    // Only shots that left are counted, so waiting for the rate or a reload does not use up the
    // burst.
    if (++_burstShots >= burstLength) {
      _burstShots = 0;
      _burstPauseLeft = burstPause * Random::Range(0.7f, 1.3f);
    }
  }
}

bool AIAgent::CheckSight(glm::vec3 targetPoint) {
  glm::vec3 eye = EyePosition();
  glm::vec3 to = targetPoint - eye;
  float distance = glm::length(to);
  if (distance > sightRange || distance < 1e-3f) return false;
  RaycastHit hit;
  if (!Physics::Raycast(eye, to / distance, hit, distance + 0.5f, static_cast<std::uint32_t>(sightMask))) return false;
  GameObject* t = target.Get();
  // The collider hit may belong to a child of the target, so its parents are searched too.
  for (GameObject* o = hit.gameObject; o; o = o->parent())
    if (o == t) return true;
  return false;
}

void AIAgent::Idle(float dt) {
  _crouch = false;
  if (idleBehaviour != IdleBehaviour::Wander) {
    if (_moving) StopMoving();
    return;
  }
  if (!_moving || Arrived(0.4f)) {
    _moving = false;
    _wanderWait -= dt;
    if (_wanderWait > 0.0f) return;
    _wanderWait = Random::Range(1.0f, 3.0f);
    glm::vec3 goal;
    const nav::NavMeshSurface* s = nav::NavMeshSurface::Current();
    if (_nav && _nav->onMesh() && s && s->mesh() && s->mesh()->RandomPointAround(_home, areaRadius, goal)) {
      MoveTo(goal, moveSpeed);
    } else {
      float a = Random::Range(0.0f, 6.2831853f);
      float r = areaRadius * std::sqrt(Random::Value());
      MoveTo(_home + glm::vec3(std::sin(a) * r, 0.0f, std::cos(a) * r), moveSpeed);
    }
  } else {
    FaceTowards(_moveGoal);
  }
}

void AIAgent::Fight(float dt, glm::vec3 targetPoint) {
  TacticalBehaviour* tactic = tacticalBehaviour();
  if (tactic && tactic->enabled()) tactic->Tick(*this, dt);

  // Under fire: find cover between us and the shooter, run there, crouch.
  if (_wantCover && !tactic) {
    // Cleared before the search, so one hit causes one search even when no cover is found.
    _wantCover = false;
    if (_state != AIState::TakeCover)
      if (CoverMap* map = CoverMap::ForCurrentSurface())
        if (CoverPoint* c = map->Find(transform()->position(), _lastSeen, coverSearchRadius)) {
          // The claim outlasts the cover time by 2 s: with coverTime 3 it ends 5 s from now.
          c->takenUntil = static_cast<float>(Time::time) + coverTime + 2.0f;
          _cover = c;
          _state = AIState::TakeCover;
          MoveTo(c->position, runSpeed);
        }
  }
  if (_state == AIState::TakeCover) {
    // The time runs during the dash as well: 8.4 m at 4.2 m/s uses 2 of the 3 seconds.
    _coverLeft -= dt;
    bool there = _cover && glm::distance(transform()->position(), _cover->position) < 0.8f;
    _crouch = there && _cover->low;
    if (_coverLeft <= 0.0f || !_cover) {
      _state = AIState::Combat;
      _crouch = false;
      _cover = nullptr;
    }
  }

  if (_seesTarget) {
    if (_state != AIState::TakeCover) _state = AIState::Combat;
    // Stands still to shoot, but an enemy heading for cover keeps running and fires on the way.
    if (!tactic && _state == AIState::Combat && _moving) StopMoving();
    if (_seenFor >= reactionTime)
      FireAt(targetPoint, spreadPerTargetSpeed * TargetSpeed());
    else
      FaceTowards(targetPoint);
    return;
  }
  if (tactic) return;
  // Lost sight: go where it was last seen, look about, then give up.
  if (_state == AIState::TakeCover && _coverLeft > 0.0f) return;
  _state = AIState::Search;
  if (!IsMovingTo(_lastSeen) && glm::distance(transform()->position(), _lastSeen) > 1.5f) {
    // An unreachable spot ends the search: without a new sighting or alert, the next Update goes
    // idle.
    if (!MoveTo(_lastSeen, runSpeed)) _memory = 0.0f;
    _searchLookLeft = 1.5f;
  } else if (Arrived(1.0f)) {
    _searchLookLeft -= dt;
    transform()->Rotate(glm::vec3(0, 90.0f * dt, 0));
    // Leaves at most half a second of memory, so the search fades out through the normal countdown
    // in Update.
    if (_searchLookLeft <= 0.0f) _memory = std::min(_memory, 0.5f);
  } else {
    FaceTowards(_moveGoal);
  }
}

void AIAgent::Update() {
  if (IsDead()) return;
  float dt = Time::deltaTime;
  if (!target) target = GameObject::FindWithTag(targetTag);
  GameObject* t = target.Get();

  // The zero point is never aimed at: without an active target _seesTarget is false, and Fight
  // uses the point only when it is true.
  glm::vec3 targetPoint{0.0f};
  if (t && t->activeInHierarchy()) {
    targetPoint = t->transform()->position() + glm::vec3(0, 1.2f, 0);
    _sightClock -= dt;
    if (_sightClock <= 0.0f) {
      // Adding the interval instead of resetting carries the overshoot over: a clock at -0.05
      // restarts at 0.15, which keeps the average rate.
      _sightClock += sightCheckInterval;
      bool saw = _seesTarget;
      _seesTarget = CheckSight(targetPoint);
      if (_seesTarget) {
        Remember(t->transform()->position(), 1.0f);
        // Shared only when sight is gained, not on each test that still sees the target.
        if (!saw) AIDirector::ShareSighting(this, _lastSeen, squadAlertRadius);
      }
    }
  } else {
    _seesTarget = false;
  }
  // The last-seen spot moves only when a sight test sees the target: between tests the agent
  // must not know where a target went that slipped out of view.
  if (_seesTarget) {
    _seenFor += dt;
    _memory = memoryTime;
  } else {
    _seenFor = 0.0f;
    _memory = std::max(0.0f, _memory - dt);
  }

  if (_memory > 0.0f || _tactical.Get())
    Fight(dt, targetPoint);
  else {
    if (_state != AIState::Idle) {
      _state = AIState::Idle;
      _home = transform()->position();  // wander where the search ended
    }
    Idle(dt);
  }
  // Comes after the decisions, so a goal chosen this frame is already walked toward.
  StepStraight(dt);

  glm::vec3 pos = transform()->position();
  // Measured from the actual displacement, so it holds for mesh and straight walking alike; a
  // zero-length frame gives zero instead of a division by zero.
  _velocity = dt > 0.0f ? (pos - _lastPos) / dt : glm::vec3(0.0f);
  _lastPos = pos;
}

void RegisterComponents() {
  // Cover is found while the new scene is shown for the first time (about 35 ms on the largest
  // map), not at the first shot of the fight.
  static const int coverOnLoad = SceneManager::AddSceneLoaded(
      [](const std::string&) { CoverMap::ForCurrentSurface(); });
  (void)coverOnLoad;
  // The static above is initialised once, so repeated calls do not add the scene handler again.
  nav::RegisterComponents();
  minimap::RegisterComponents();
  auto& r = ComponentRegistry::Get();
  r.Register<AIHealth>();
  r.Register<AIGun>();
  r.Register<AIAgent>();
  r.Register<AITarget>();
  r.Register<FlankBehaviour>();
  r.Register<SuppressBehaviour>();
  r.Register<SoldierAnimator>();
}

}  // namespace platform::ai
