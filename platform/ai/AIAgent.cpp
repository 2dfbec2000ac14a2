#include "platform/ai/AIAgent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/PhysicsComponents.h"

namespace platform::ai {

using namespace engine;

// ---- health ----

void AIHealth::DeclareFields(Fields<AIHealth>& f) { f("health", &AIHealth::health); }

float AIHealth::Damage(float amount) {
  if (_dead || amount <= 0.0f) return health;
  health -= amount;
  if (health <= 0.0f) {
    _dead = true;
    if (auto* agent = GetComponent<AIAgent>()) agent->SetEnabled(false);
    // Listeners may remove themselves while we walk the list, so walk by index.
    for (std::size_t i = 0; i < _listeners.size(); ++i)
      if (_listeners[i].fn) _listeners[i].fn();
  }
  return health;
}

void AIHealth::SetHealth(float value) {
  health = value;
  _dead = value <= 0.0f;
}

int AIHealth::AddDeathListener(DeathListener fn) {
  _listeners.push_back({_nextId, std::move(fn)});
  return _nextId++;
}

void AIHealth::RemoveListener(int id) {
  std::erase_if(_listeners, [id](const Entry& e) { return e.id == id; });
}

// ---- gun ----

AIGun::Spawner AIGun::spawner;

void AIGun::DeclareFields(Fields<AIGun>& f) {
  f("bullet", &AIGun::bullet)("muzzle", &AIGun::muzzle)("fireRate", &AIGun::fireRate)
      ("magazineSize", &AIGun::magazineSize)("reloadTime", &AIGun::reloadTime)("spread", &AIGun::spread)
      ("pelletsPerShot", &AIGun::pelletsPerShot)("shotClip", &AIGun::shotClip)("reloadClip", &AIGun::reloadClip)
      ("bulletVolume", &AIGun::bulletVolume)("reloadSoundVolume", &AIGun::reloadSoundVolume);
}

void AIGun::Awake() {
  _audio = GetComponent<AudioSource>();
  if (_loaded < 0) _loaded = magazineSize;
}

glm::vec3 AIGun::MuzzlePosition() const {
  if (GameObject* m = muzzle.Get()) return m->transform()->position();
  if (auto* agent = GetComponent<AIAgent>()) return agent->EyePosition();
  return transform()->position();
}

bool AIGun::TryFire(const glm::quat& aim) {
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
  _nextShot = now + (fireRate > 0.0f ? 1.0 / fireRate : 0.0);
  if (magazineSize > 0) --_loaded;
  if (_audio && shotClip) _audio->PlayOneShot(shotClip, bulletVolume);
  if (!spawner || !bullet) return true;
  glm::vec3 from = MuzzlePosition();
  for (int i = 0; i < std::max(1, pelletsPerShot); ++i) {
    // A uniform point in the cone's disc, turned into yaw and pitch offsets.
    float r = spread * std::sqrt(Random::Value());
    float a = Random::Range(0.0f, 6.2831853f);
    glm::quat offset = glm::quat(glm::radians(glm::vec3(r * std::sin(a), r * std::cos(a), 0.0f)));
    spawner(bullet, from, aim * offset);
  }
  return true;
}

// ---- behaviour ----

void AIAgent::DeclareFields(Fields<AIAgent>& f) {
  f.Enum("idleBehaviour", &AIAgent::idleBehaviour, {{"Hold", IdleBehaviour::Hold}, {"Wander", IdleBehaviour::Wander}})
      ("areaRadius", &AIAgent::areaRadius)("moveSpeed", &AIAgent::moveSpeed)("turnSpeed", &AIAgent::turnSpeed)
      ("sightRange", &AIAgent::sightRange)("eyeHeight", &AIAgent::eyeHeight)("aimTolerance", &AIAgent::aimTolerance)
      ("sightCheckInterval", &AIAgent::sightCheckInterval)("reactionTime", &AIAgent::reactionTime)
      ("sightMask", &AIAgent::sightMask)("targetTag", &AIAgent::targetTag);
}

glm::vec3 AIAgent::EyePosition() const { return transform()->position() + glm::vec3(0, eyeHeight, 0); }

void AIAgent::OnEnable() {
  _home = transform()->position();
  _wanderGoal = _home;
  _wanderWait = Random::Range(0.5f, 2.0f);
  _seesTarget = false;
  _seenFor = 0.0f;
  // Spread the sight tests of a wave over frames.
  _sightClock = Random::Range(0.0f, sightCheckInterval);
  _health = GetComponent<AIHealth>();
  _gun = GetComponent<AIGun>();
}

bool AIAgent::CheckSight(glm::vec3 targetPoint) {
  glm::vec3 eye = EyePosition();
  glm::vec3 to = targetPoint - eye;
  float distance = glm::length(to);
  if (distance > sightRange || distance < 1e-3f) return false;
  RaycastHit hit;
  if (!Physics::Raycast(eye, to / distance, hit, distance + 0.5f, static_cast<std::uint32_t>(sightMask))) return false;
  GameObject* t = target.Get();
  for (GameObject* o = hit.gameObject; o; o = o->parent())
    if (o == t) return true;
  return false;
}

void AIAgent::Update() {
  if (_health && _health->IsDead()) return;
  float dt = Time::deltaTime;
  if (!target) target = GameObject::FindWithTag(targetTag);
  GameObject* t = target.Get();
  Transform* self = transform();

  glm::vec3 targetPoint{0.0f};
  if (t && t->activeInHierarchy()) {
    targetPoint = t->transform()->position() + glm::vec3(0, 1.2f, 0);
    _sightClock -= dt;
    if (_sightClock <= 0.0f) {
      _sightClock += sightCheckInterval;
      _seesTarget = CheckSight(targetPoint);
    }
  } else {
    _seesTarget = false;
  }

  glm::vec3 pos = self->position();
  glm::vec3 faceTo;
  bool turn = false;
  if (_seesTarget) {
    _seenFor += dt;
    faceTo = targetPoint - pos;
    turn = true;
  } else {
    _seenFor = 0.0f;
    if (idleBehaviour == IdleBehaviour::Wander) {
      glm::vec3 flat = _wanderGoal - pos;
      flat.y = 0.0f;
      if (glm::length(flat) < 0.2f) {
        _wanderWait -= dt;
        if (_wanderWait <= 0.0f) {
          float a = Random::Range(0.0f, 6.2831853f);
          float r = areaRadius * std::sqrt(Random::Value());
          _wanderGoal = _home + glm::vec3(std::sin(a) * r, 0.0f, std::cos(a) * r);
          _wanderWait = Random::Range(1.0f, 3.0f);
        }
      } else {
        glm::vec3 step = glm::normalize(flat) * std::min(moveSpeed * dt, glm::length(flat));
        self->SetPosition(pos + step);
        faceTo = flat;
        turn = true;
      }
    }
  }

  if (turn) {
    faceTo.y = 0.0f;
    if (glm::length(faceTo) > 1e-3f) {
      float want = glm::degrees(std::atan2(faceTo.x, faceTo.z));
      float have = self->eulerAngles().y;
      float diff = std::remainder(want - have, 360.0f);
      float stepDeg = std::clamp(diff, -turnSpeed * dt, turnSpeed * dt);
      self->SetRotation(glm::angleAxis(glm::radians(have + stepDeg), glm::vec3(0, 1, 0)));
      if (_seesTarget && _gun && _seenFor >= reactionTime && std::fabs(diff - stepDeg) <= aimTolerance) {
        glm::vec3 from = _gun->MuzzlePosition();
        glm::vec3 dir = targetPoint - from;
        if (glm::length(dir) > 1e-3f) _gun->TryFire(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
      }
    }
  }
}

void RegisterComponents() {
  nav::RegisterComponents();
  auto& r = ComponentRegistry::Get();
  r.Register<AIHealth>();
  r.Register<AIGun>();
  r.Register<AIAgent>();
}

}  // namespace platform::ai
