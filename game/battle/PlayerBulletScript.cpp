/*
 * Resolves shots, flies rockets and runs the effects they leave. DoTryHit queues a bullet; a frame
 * system added on first use drains the queue, casts each ray and passes a hit to TrySpawnFX, which
 * picks one outcome from what was struck. Bullets and hit effects return to the pool at a deadline
 * checked in Update, and OnDisable clears it so that a reused object does not inherit it. Rockets
 * are instantiated and destroyed instead, and a flag lets only the first of their triggers explode
 * them.
 */
#include "game/battle/PlayerBulletScript.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/BombHealth.h"
#include "game/battle/GameManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/ResourceManager.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/FPController.h"
#include "platform/fps/Inventory.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/ragdoll/Ragdoll.h"

using namespace engine;
using platform::ragdoll::BodyPart;
using platform::ragdoll::HitCollider;

namespace {
// Bullets fired this frame; resolved after everything else of the frame has run, so the
// shooter's spread (applied after the spawn) is what the test uses.
std::vector<Ref<PlayerBulletScript>>& Pending() {
  static std::vector<Ref<PlayerBulletScript>> list = [] {
    std::vector<Ref<PlayerBulletScript>> v;
    v.reserve(256);
    return v;
  }();
  return list;
}
// The second buffer, swapped with Pending() on each pass. Both keep their reserved room, and a
// bullet fired while hits are resolved joins the other list, not the one being walked.
std::vector<Ref<PlayerBulletScript>>& Resolving() {
  static std::vector<Ref<PlayerBulletScript>> list = [] {
    std::vector<Ref<PlayerBulletScript>> v;
    v.reserve(256);
    return v;
  }();
  return list;
}
// Nonzero once ResolvePending is registered, so that it is added a single time.
int g_endOfFrameSystem = 0;

GameObject* RootOf(GameObject* o) {
  while (o && o->parent()) o = o->parent();
  return o;
}
}  // namespace

void PlayerBulletScript::DeclareFields(Fields<PlayerBulletScript>& f) {
  f("_woodClip", &PlayerBulletScript::_woodClip)("_ironClip", &PlayerBulletScript::_ironClip)(
      "_wallClip", &PlayerBulletScript::_wallClip)("isAWM", &PlayerBulletScript::isAWM)(
      "IgnoreWalkThru_EnemyTeam", &PlayerBulletScript::IgnoreWalkThru_EnemyTeam)(
      "ExternalBlockers", &PlayerBulletScript::ExternalBlockers)("isFromEnemy", &PlayerBulletScript::isFromEnemy)(
      "_woodTag", &PlayerBulletScript::_woodTag)("_ironTag", &PlayerBulletScript::_ironTag)(
      "_barrelTag", &PlayerBulletScript::_barrelTag)("damage", &PlayerBulletScript::damage)(
      "isShotGun", &PlayerBulletScript::isShotGun)("isHowitzer", &PlayerBulletScript::isHowitzer)(
      "howitzerBulletObj", &PlayerBulletScript::howitzerBulletObj)("damageSpace", &PlayerBulletScript::damageSpace)(
      "Range", &PlayerBulletScript::Range)("_lifeTime", &PlayerBulletScript::_lifeTime);
}

void PlayerBulletScript::Awake() {
  _audioSource = GetComponent<AudioSource>();
  // Through the resource cache itself, which every copy of a bullet shares.
  _bulletHitWoodEffect = Resources::Load<Template>(ResourceManager::HitEffectPath(HitEffect::Effect_Wood));
  _bulletHitIronEffect = Resources::Load<Template>(ResourceManager::HitEffectPath(HitEffect::Effect_Iron));
  _bulletHitBloodEffect = Resources::Load<Template>(ResourceManager::HitEffectPath(HitEffect::Effect_Blood));
  _bulletHitGroundEffect = Resources::Load<Template>(ResourceManager::HitEffectPath(HitEffect::Effect_Ground));
}

std::size_t PlayerBulletScript::PendingCount() { return Pending().size(); }

void PlayerBulletScript::DoTryHit() {
  m_Transform = transform();
  // The lifetime counts from this call and not from enabling, so a reused bullet needs DoTryHit
  // again to get a new deadline.
  _despawnAt = Time::time + _lifeTime;
  // A second call in the same frame only moves the deadline; the bullet is still queued and tested
  // once.
  if (!_pending) {
    _pending = true;
    Pending().push_back(this);
  }
  if (!g_endOfFrameSystem) g_endOfFrameSystem = World::Get().AddFrameSystem(FramePhase::Render, &ResolvePending);
}

void PlayerBulletScript::ResolvePending() {
  // A hit may fire more bullets (never in this game, but cheap to allow): swap first.
  auto& now = Resolving();
  now.clear();
  now.swap(Pending());
  for (auto& ref : now) {
    PlayerBulletScript* b = ref.Get();
    // The flag is down if the bullet was disabled after being queued. If it was then fired again
    // in the same frame it is listed twice, and clearing the flag on the first entry makes the
    // second one skip.
    if (!b || !b->_pending) continue;
    b->_pending = false;
    if (!b->gameObject()->activeInHierarchy()) continue;
    // A miss leaves nothing behind, except that a howitzer bullet still sends its rocket toward a
    // point 1000 units ahead of the camera, with the fuse set.
    if (b->TryHit())
      b->TrySpawnFX();
    else if (b->isHowitzer && b->howitzerBulletObj)
      b->HowitzerDoCreate(b->transform()->position() + platform::fps::MainCameraForward() * 1000.0f, true);
  }
  now.clear();
}

void PlayerBulletScript::Update() {
  // A negative deadline means none is set.
  if (_despawnAt >= 0.0 && Time::time >= _despawnAt) {
    _despawnAt = -1.0;
    if (GameManager::Instance)
      GameManager::Instance->PoolDespawn(gameObject());
    else
      gameObject()->SetActive(false);
  }
}

void PlayerBulletScript::OnDisable() {
  // Returned to the pool by other means: the timer must not return it again.
  _despawnAt = -1.0;
  _pending = false;
}

// Casts along the bullet's present pose and leaves the result in m_Hit, which TrySpawnFX reads, so
// the two must run in this order.
bool PlayerBulletScript::TryHit() {
  Transform* t = transform();
  m_Ray = {t->position(), t->forward()};
  LayerMask = isFromEnemy ? IgnoreWalkThru_EnemyTeam : ExternalBlockers;
  m_Hit = {};
  return Physics::Raycast(m_Ray.origin, m_Ray.direction, m_Hit, Range, static_cast<std::uint32_t>(LayerMask));
}

// The first matching case wins: the player, then a howitzer's rocket, then an enemy's hit box, and
// last the tag of the surface.
void PlayerBulletScript::TrySpawnFX() {
  Transform* t = transform();
  // The impact clips play on the bullet's own audio source, so this takes the source to the point
  // of impact.
  t->SetPosition(m_Hit.point);
  GameObject* hitObject = m_Hit.gameObject;
  if (!hitObject) return;
  GameManager* gm = GameManager::Instance;
  glm::vec3 forward = t->forward();
  glm::quat rotation = t->rotation();

  GameObject* root = RootOf(hitObject);
  // The player may sit inside a rig object, so its body is the nearest object with the hub.
  if (auto* hub = hitObject->GetComponentInParent<platform::fps::PlayerEventHub>();
      hub && hub->GetComponent<platform::fps::DamageReceiver>()) {
    // Said before the damage, so the HUD's flash can point at where the shot came from.
    EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnPlayerHitFrom, -forward);
    if (gm) gm->DamagePlayerHealth(damage * static_cast<float>(damageSpace));
    if (auto* fp = hub->GetComponent<platform::fps::FPController>()) fp->Shake(0.01f);
    return;
  }
  // Tested after the player, so a howitzer bullet that strikes the player directly does its damage
  // without launching a rocket.
  if (isHowitzer && howitzerBulletObj) {
    HowitzerDoCreate(m_Hit.point, false);
    return;
  }
  if (HitCollider* box = hitObject->GetComponent<HitCollider>()) {
    bool head = box->bodyPart == BodyPart::Head;
    // A head hit is a flat 100 whatever the weapon. Elsewhere, damage 20 with multiplier 0.5 and
    // damageSpace 2 gives 20.
    float d = head ? 100.0f : box->damageMultiplier * damage * static_cast<float>(damageSpace);
    // One part per hit; a static list keeps the batch of pellets free of allocations.
    static std::vector<int> parts(1);
    parts[0] = box->index;
    AIPlayer* enemy = hitObject->GetComponentInParent<AIPlayer>();
    // The hit box may sit on a rig that is not below the AIPlayer, so the search widens to
    // everything under the root.
    if (!enemy) enemy = root->GetComponentInChildren<AIPlayer>(true);
    // A dead enemy still stops the bullet, but gets no push and no blood.
    if (!enemy || enemy->IsAIDead()) return;
    // A positive return is taken as a hit survived and earns a light push; otherwise the enemy is
    // marked dead here and pushed ten times as hard. An enemy that is already dead when
    // ApplyDamage returns skips both branches and only bleeds.
    if (enemy->ApplyDamage(d) > 0.0f && !enemy->IsAIDead()) {
      enemy->ApplyRigidoll(parts, forward * 1.0f, box, false, isShotGun);
    } else if (!enemy->IsAIDead()) {
      // Set before the death is declared, so that anything the death sets off can already read it.
      enemy->isHeadShot = head;
      enemy->SetIsAIDead(true);
      enemy->ApplyRigidoll(parts, forward * 10.0f, box, true, isShotGun);
    }
    if (_bulletHitBloodEffect) SpawnObj(m_Hit.point, rotation, _bulletHitBloodEffect, 0.0f);
    return;
  }
  const std::string& tag = hitObject->tag();
  if (tag == _woodTag) {
    if (_bulletHitWoodEffect) SpawnObj(m_Hit.point, rotation, _bulletHitWoodEffect, 0.0f);
    if (_audioSource) _audioSource->PlayOneShot(_woodClip);
  } else if (tag == _ironTag) {
    if (_bulletHitIronEffect) SpawnObj(m_Hit.point, rotation, _bulletHitIronEffect, 0.0f);
    if (_audioSource) _audioSource->PlayOneShot(_ironClip);
  } else if (tag == _barrelTag) {
    if (_audioSource) _audioSource->PlayOneShot(_ironClip);
    // The cast drops the fraction: damage 2.5 with damageSpace 3 reaches the barrel as 7.
    if (auto* barrel = hitObject->GetComponent<BombHealth>())
      barrel->Damage(forward * Random::Range(3.0f, 5.0f), static_cast<int>(damage * static_cast<float>(damageSpace)));
  } else {
    if (_bulletHitGroundEffect) SpawnObj(m_Hit.point, rotation, _bulletHitGroundEffect, 0.0f);
    if (_audioSource) _audioSource->PlayOneShot(_wallClip);
  }
}

void PlayerBulletScript::HowitzerDoCreate(glm::vec3 targetPosition, bool timeDoBomb) {
  glm::vec3 from = transform()->position();
  // The rocket leaves from the tagged fire position when there is one, although the ray was cast
  // from the bullet.
  if (GameObject* firePos = GameObject::FindWithTag("RPGFirePosition")) from = firePos->transform()->position();
  GameObject* rocket = Instantiate(*howitzerBulletObj, from, transform()->rotation());
  rocket->SetActive(true);
  if (auto* h = rocket->GetComponent<HowitzerBulletScript>()) h->DoMove(from, targetPosition, timeDoBomb);
}

void PlayerBulletScript::SpawnObj(glm::vec3 position, glm::quat rotation, const std::shared_ptr<Template>& targetTran,
                                  float /*targetTime*/) {
  GameManager* gm = GameManager::Instance;
  if (!gm) return;
  GameObject* fx = gm->PoolSpawn(targetTran);
  if (!fx) return;
  fx->transform()->SetRotation(rotation);
  fx->transform()->SetPosition(position);
  // Starts the effect's countdown to its return; the duration comes from the effect itself, not
  // from targetTime.
  if (auto* e = fx->GetComponent<ShootEffectScript>()) e->DesSpawn();
}

// ---- rockets ----

void HowitzerBulletScript::DeclareFields(Fields<HowitzerBulletScript>& f) {
  f("boomObj", &HowitzerBulletScript::boomObj)("speed", &HowitzerBulletScript::speed)(
      "ignoreLayers", &HowitzerBulletScript::ignoreLayers);
}

// Starts the flight with an arrival timer of distance / speed and, if asked, a 4.5 s fuse. At 10
// m/s a target 30 m away is reached in 3 s, while a miss aimed about 1000 m out would need some
// 100 s, so the fuse ends it first.
void HowitzerBulletScript::DoMove(glm::vec3 startPosition, glm::vec3 endPosition, bool isTimeDoBomb) {
  pointA = startPosition;
  pointB = endPosition;
  _isTimeDoBomb = isTimeDoBomb;
  moveDirection = pointA - transform()->position();
  if (_isTimeDoBomb) Invoke("Fuse", 4.5, [this] { InstantiateBoomObj(); });
  isBoom = true;
  float distance = glm::length(pointB - pointA);
  Invoke("InstantiateBoomObj", speed > 0.0f ? distance / speed : 0.0, [this] { InstantiateBoomObj(); });
  // Normalizing a zero-length path would give NaN, so the rocket keeps its rotation when both ends
  // coincide.
  if (distance > 1e-4f)
    transform()->SetRotation(glm::quatLookAtLH(glm::normalize(pointB - pointA), glm::vec3(0, 1, 0)));
}

// Listed layers are flown through; with an empty list any contact sets the rocket off.
bool HowitzerBulletScript::IsDoCollisionBomb(int layer) const {
  return std::find(ignoreLayers.begin(), ignoreLayers.end(), layer) == ignoreLayers.end();
}

void HowitzerBulletScript::LateUpdate() {
  if (_exploded) return;
  transform()->Translate(transform()->forward() * speed * Time::deltaTime, true);
}

void HowitzerBulletScript::OnTriggerEnter(Component& other) {
  GameObject* o = other.gameObject();
  if (_exploded || !o || !IsDoCollisionBomb(o->layer())) return;
  InstantiateBoomObj();
}

void HowitzerBulletScript::OnCollisionEnter(const Collision& collision) {
  GameObject* o = collision.gameObject;
  if (_exploded || !o || !IsDoCollisionBomb(o->layer())) return;
  InstantiateBoomObj();
}

// Both timers and both contact callbacks end here. The flag is raised before anything is spawned,
// so later calls return at once.
void HowitzerBulletScript::InstantiateBoomObj() {
  if (_exploded) return;
  _exploded = true;
  isBoom = true;
  CancelInvoke("InstantiateBoomObj");
  CancelInvoke("Fuse");
  if (boomObj) {
    GameObject* boom = Instantiate(*boomObj, transform()->position(), transform()->rotation());
    if (auto* e = boom->GetComponent<BombExplosion>()) e->DoBoom();
    boom->transform()->SetParent(nullptr);
  }
  Destroy(gameObject());
}

// ---- pooled hit effects ----

void ShootEffectScript::DeclareFields(Fields<ShootEffectScript>& f) {
  f("hitParticleDuration", &ShootEffectScript::hitParticleDuration);
}

void ShootEffectScript::DesSpawn() { _despawnAt = Time::time + hitParticleDuration; }

void ShootEffectScript::Update() {
  if (_despawnAt >= 0.0 && Time::time >= _despawnAt) {
    _despawnAt = -1.0;
    if (GameManager::Instance) GameManager::Instance->PoolDespawn(gameObject());
  }
}

void ShootEffectScript::OnDisable() { _despawnAt = -1.0; }

void HitBurst::DeclareFields(Fields<HitBurst>& f) {
  f("duration", &HitBurst::duration)("speed", &HitBurst::speed)("gravity", &HitBurst::gravity);
}

void HitBurst::OnEnable() {
  Transform* self = transform();
  // Pieces are gathered only while none are stored, so the remembered scale is the one from before
  // Update shrank them. Children beyond kMaxPieces are not animated.
  if (*_pieceCount == 0) {
    for (int i = 0; i < self->childCount() && *_pieceCount < kMaxPieces; ++i) {
      Piece p;
      p.t = self->GetChild(i);
      p.scale = p.t->localScale();
      _pieceStore[(*_pieceCount)++] = p;
    }
  }
  _age = 0.0f;
  // Pieces fly out of the surface, back toward the shooter (the effect faces along the shot).
  for (Piece& p : Pieces()) {
    p.t->SetLocalPosition(glm::vec3(0.0f));
    p.t->SetLocalScale(p.scale);
    // z stays between -1 and -0.4, so the vector is never zero when normalized and always points
    // backward. With speed 2.5 a piece starts at 1.5 to 3 m/s.
    glm::vec3 local{Random::Range(-0.8f, 0.8f), Random::Range(-0.3f, 0.9f), -Random::Range(0.4f, 1.0f)};
    p.velocity = self->TransformDirection(glm::normalize(local)) * speed * Random::Range(0.6f, 1.2f);
    p.spin = glm::vec3(Random::Range(-600.0f, 600.0f), Random::Range(-600.0f, 600.0f), 0.0f);
  }
}

void HitBurst::Update() {
  if (_age >= duration) return;
  float dt = Time::deltaTime;
  _age += dt;
  // Size falls in a straight line: 0.15 s into 0.6 s leaves 0.75. The clamp makes the frame that
  // passes the end finish at exactly zero.
  float left = std::max(0.0f, 1.0f - _age / duration);
  for (Piece& p : Pieces()) {
    p.velocity.y -= gravity * dt;
    p.t->SetPosition(p.t->position() + p.velocity * dt);
    p.t->Rotate(p.spin * dt);
    p.t->SetLocalScale(p.scale * left);
  }
}

// ---- the loaded rocket and the knife ----

void RPGBulletDeal::DeclareFields(Fields<RPGBulletDeal>& f) { f("bullet", &RPGBulletDeal::bullet); }

void RPGBulletDeal::Awake() {
  if (!player) player = platform::fps::PlayerEventHub::Local();
}

void RPGBulletDeal::OnEnable() {
  // Tries again in case no local player existed yet at Awake.
  if (!player) player = platform::fps::PlayerEventHub::Local();
}

void RPGBulletDeal::Update() {
  // An unset player, or a component of another type, gives null here and the model is left as it
  // is.
  auto* hub = dynamic_cast<platform::fps::PlayerEventHub*>(player.Get());
  GameObject* model = bullet.Get();
  if (!hub || hub->IsDead() || !model) return;
  // The rocket sits in the tube while one is loaded; a reload puts the next one in.
  auto* inv = hub->GetComponent<platform::fps::Inventory>();
  if (inv) model->SetActive(inv->LoadedRounds() > 0);
}

void KnifeScript::OnEnable() {
  EventDispatcher::GetInstance().GetEventManagerInstance().TriggerEvent(EventStringEnum::OnAWMZoomSelected, false);
}
