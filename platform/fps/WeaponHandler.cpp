/*
 * Turns the player's buttons into wielding, reloading, zooming and firing. Update polls the input
 * and starts or stops the hub's activities; the conditions and callbacks that Awake puts on them
 * hold the rules and do the work, so a reload or zoom started by another component behaves the
 * same. Wield is the one place that changes the weapon in hand. TryFire paces shots through
 * _nextFire, takes a round from the inventory and then spawns projectiles or throws. Field of view
 * and recoil are eased a little each frame.
 */
#include "platform/fps/WeaponHandler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/SceneRendering.h"
#include "platform/fps/FPController.h"
#include "platform/fps/FpsInput.h"
#include "platform/fps/Inventory.h"
#include "platform/fps/PlayerEventHub.h"

namespace platform::fps {
namespace {
// CurrentWeaponName returns a reference, so the empty name has to outlive the call.
const std::string kNoName;
}

void WeaponHandler::DeclareFields(engine::Fields<WeaponHandler>& f) {
  f("autoWield", &WeaponHandler::autoWield)("switchDelay", &WeaponHandler::switchDelay)(
      "zoomTime", &WeaponHandler::zoomTime)("recoilRecovery", &WeaponHandler::recoilRecovery)(
      "recoilRecoveryDelay", &WeaponHandler::recoilRecoveryDelay);
}

void WeaponHandler::Awake() {
  engine::GameObject* go = gameObject();
  _hub = GetComponent<PlayerEventHub>();
  // Hub and inventory are added when absent because later code relies on them; the controller
  // stays optional and has fallbacks.
  if (!_hub) _hub = go->AddComponent<PlayerEventHub>();
  _inventory = GetComponent<Inventory>();
  if (!_inventory) _inventory = go->AddComponent<Inventory>();
  _controller = GetComponent<FPController>();
  _weapons.clear();
  go->GetComponentsInChildren(_weapons, true);
  // Every weapon starts hidden, and Wield shows the one taken in hand.
  for (Weapon* w : _weapons) w->gameObject()->SetActive(false);

  _hub->reload.startCondition = [this] { return CanReload(); };
  _hooks.push_back(_hub->reload.AddStartCallback([this] {
    Weapon* w = _current;
    if (!w) return;
    _hub->zoom.Stop();  // nobody reloads looking through the scope
    if (auto* audio = w->GetComponent<engine::AudioSource>(); audio && w->reloadSound)
      audio->PlayOneShot(w->reloadSound);
    // FinishReload runs after the weapon's reload time unless the activity stops first.
    Invoke("Reload", w->reloadTime, [this] { FinishReload(); });
  }));
  // An interrupted reload loses its pending call, so it neither fills the magazine nor takes spare
  // rounds.
  _hooks.push_back(_hub->reload.AddStopCallback([this] { CancelInvoke("Reload"); }));
  _hub->zoom.startCondition = [this] { return _current != nullptr && !_hub->IsDead(); };
  _hooks.push_back(_hub->zoom.AddStartCallback([this] { ApplyZoomView(true); }));
  _hooks.push_back(_hub->zoom.AddStopCallback([this] { ApplyZoomView(false); }));
  _hub->attack.startCondition = [this] { return _current != nullptr && !_hub->IsDead() && _hub->inputEnabled; };
}

void WeaponHandler::Start() {
  // Catches a controller that was added after Awake ran.
  if (!_controller) _controller = GetComponent<FPController>();
}

void WeaponHandler::OnDisable() {
  if (!_hub) return;
  // Stopping through the hub lets the stop callbacks cancel a pending reload and restore the
  // zoomed view.
  _hub->attack.Stop();
  _hub->reload.Stop();
  _hub->zoom.Stop();
  _wasHeld = false;
}

void WeaponHandler::OnDestroy() {
  if (!_hub) return;
  // The hub may go first when the whole player is destroyed.
  engine::Ref<PlayerEventHub> hub = _hub;
  if (PlayerEventHub* h = hub.Get()) {
    for (int id : _hooks) {
      h->reload.RemoveCallback(id);
      h->zoom.RemoveCallback(id);
    }
    // The conditions capture this handler, so a hub that outlives it must not keep them.
    h->reload.startCondition = nullptr;
    h->zoom.startCondition = nullptr;
    h->attack.startCondition = nullptr;
  }
  _hooks.clear();
}

Weapon* WeaponHandler::FindWeapon(std::string_view name) const {
  for (Weapon* w : _weapons)
    if (w->WeaponName() == name) return w;
  return nullptr;
}

Weapon* WeaponHandler::FindWeapon(const ItemType* type) const {
  if (!type) return nullptr;
  for (Weapon* w : _weapons)
    if (w->itemType.get() == type) return w;
  return nullptr;
}

const std::string& WeaponHandler::CurrentWeaponName() const { return _current ? _current->WeaponName() : kNoName; }

void WeaponHandler::OnItemAdded(const ItemType& type) {
  Weapon* w = FindWeapon(&type);
  if (!w) return;
  // A weapon arrives with a full magazine unless its template says otherwise.
  if (w->loadedRounds < 0) w->loadedRounds = w->magazineSize;
  if (w->unitType && w->unitsWithItem > 0) _inventory->AddUnits(w->unitType, w->unitsWithItem);
  if (autoWield && !_current && !(_hub && _hub->IsDead())) Wield(w);
}

bool WeaponHandler::SelectWeapon(std::string_view name) {
  if (!_hub || _hub->IsDead()) return false;
  Weapon* w = FindWeapon(name);
  // Weapons exist as child objects whether owned or not; the inventory decides which may be
  // wielded.
  if (!w || !w->itemType || _inventory->ItemCount(w->itemType.get()) <= 0) return false;
  Wield(w);
  return true;
}

void WeaponHandler::Unwield() { Wield(nullptr); }

void WeaponHandler::Wield(Weapon* w) {
  if (_current == w) return;
  // These stops come before _current changes. FinishReload fills whatever is in hand, so a reload
  // left running would load the new weapon.
  _hub->reload.Stop();
  _hub->zoom.Stop();
  _hub->attack.Stop();
  if (_current) _current->gameObject()->SetActive(false);
  _current = w;
  if (!w) return;
  if (w->loadedRounds < 0) w->loadedRounds = w->magazineSize;
  w->gameObject()->SetActive(true);
  // The longer wait wins: if the old weapon allows its next shot at 10.8, switching at 10.0 with a
  // 0.5 s delay still waits until 10.8, so swapping weapons does not shorten the interval.
  _nextFire = std::max(_nextFire, engine::Time::time + switchDelay);
}

int WeaponHandler::LoadedRounds() const { return _current ? std::max(0, _current->loadedRounds) : 0; }

int WeaponHandler::SpareRounds() const {
  if (!_current || !_current->unitType) return 0;
  return _inventory->UnitCount(_current->unitType.get());
}

bool WeaponHandler::CanReload() const {
  if (!_current || !_current->UsesAmmo() || _hub->IsDead()) return false;
  if (_current->loadedRounds >= _current->magazineSize) return false;
  return _inventory->UnitCount(_current->unitType.get()) > 0;
}

bool WeaponHandler::StartReload() { return _hub && _hub->reload.TryStart(); }

void WeaponHandler::FinishReload() {
  if (Weapon* w = _current) {
    // A negative count is treated as zero. With 12 of 30 loaded, 18 are asked for; if TakeUnits
    // returns 10, the magazine ends at 22.
    int want = w->magazineSize - std::max(0, w->loadedRounds);
    w->loadedRounds = std::max(0, w->loadedRounds) + _inventory->TakeUnits(w->unitType.get(), want);
  }
  // Comes after the fill, so stop callbacks already see the new round count.
  _hub->reload.Stop();
}

glm::vec3 WeaponHandler::EyePosition() const {
  return _controller ? _controller->EyePosition() : transform()->position();
}

glm::quat WeaponHandler::AimRotation() const {
  return _controller ? ViewRotation(_controller->state()) : transform()->rotation();
}

bool WeaponHandler::TryFire() {
  Weapon* w = _current;
  if (!w || !_hub || _hub->IsDead() || _hub->reload.Active()) return false;
  double now = engine::Time::time;
  // The small tolerance keeps rounding in the summed times from delaying a shot by a frame.
  if (now + 1e-9 < _nextFire) return false;
  // Keep the cadence when firing steadily; frames do not fall on the shot times exactly.
  double interval = w->SecondsPerShot();
  // At 8 shots per second the interval is 0.125 s: a shot due at 1.000 but fired at 1.010 sets the
  // next to 1.125, not 1.135. After a pause longer than the interval it counts from now, so missed
  // shots are not made up in a burst.
  _nextFire = (now - _nextFire < interval) ? _nextFire + interval : now + interval;

  if (!_inventory->RemoveLoadedUnits(*w, 1)) {
    if (auto* audio = w->GetComponent<engine::AudioSource>(); audio && w->drySound) audio->PlayOneShot(w->drySound);
    if (_inventory->autoReloadWhenEmpty) {
      // The hub may be gone when the delay ends, so the call holds a Ref and checks it.
      engine::Ref<PlayerEventHub> hub = _hub;
      Invoke("AutoReload", _inventory->autoReloadDelay, [hub] {
        if (PlayerEventHub* h = hub.Get()) h->RequestAutoReload();
      });
    }
    return false;
  }
  if (w->kind == WeaponKind::Thrown)
    Throw(*w);
  else
    FireProjectiles(*w);
  w->ShowShot();
  if (_controller) {
    if (w->recoil != 0.0f) {
      _controller->Look(0.0f, w->recoil);
      // Remembers how far the view was kicked up, which RecoverRecoil later turns back.
      _recoilDebt += w->recoil;
    }
    _lastShotTime = now;
    if (w->shakeStrength > 0.0f) _controller->Shake(w->shakeStrength);
  }
  return true;
}

void WeaponHandler::FireProjectiles(Weapon& w) {
  glm::quat aim = AimRotation();
  glm::vec3 origin = EyePosition();
  if (w.shootFromMuzzle)
    if (engine::GameObject* m = w.muzzle.Get()) origin = m->transform()->position();
  float spread = (_hub->zoom.Active() && w.zoomSpread >= 0.0f) ? w.zoomSpread : w.spread;
  int pellets = std::max(1, w.projectilesPerShot);
  if (!projectileSpawner) {
    engine::Log::Warning("WeaponHandler: '{}' fired with no projectile spawner set", w.WeaponName());
    return;
  }
  for (int i = 0; i < pellets; ++i) {
    // Uniform over the cone's disc: the square root keeps pellets from bunching in the centre.
    float tilt = spread * std::sqrt(engine::Random::Value());
    float around = engine::Random::Range(0.0f, 360.0f);
    // Tilts away from forward first, then spins that tilt around the forward axis. With a spread
    // of 1 degree, a random value of 0.25 tilts by 0.5, so a quarter of the pellets land within
    // half the radius.
    glm::quat offset = glm::angleAxis(glm::radians(around), glm::vec3{0, 0, 1}) *
                       glm::angleAxis(glm::radians(tilt), glm::vec3{1, 0, 0});
    ShotRequest req;
    req.projectile = w.projectile.get();
    req.position = origin;
    req.rotation = aim;
    // The offset stands on the right, so the cone is centred on the aim and not on a world axis.
    req.spreadRotation = glm::normalize(aim * offset);
    req.weapon = &w;
    req.pellet = i;
    req.pellets = pellets;
    if (engine::GameObject* obj = projectileSpawner(req)) obj->transform()->SetRotation(req.spreadRotation);
  }
}

void WeaponHandler::Throw(Weapon& w) {
  if (!w.throwable) {
    engine::Log::Warning("WeaponHandler: '{}' has nothing to throw", w.WeaponName());
    return;
  }
  glm::quat aim = AimRotation();
  glm::vec3 forward = aim * glm::vec3{0, 0, 1};
  // Half a metre ahead of the eye, unless the weapon shoots from a muzzle that exists.
  glm::vec3 origin = EyePosition() + forward * 0.5f;
  if (w.shootFromMuzzle)
    if (engine::GameObject* m = w.muzzle.Get()) origin = m->transform()->position();
  engine::GameObject* obj = engine::Instantiate(*w.throwable, origin, aim);
  if (!obj) return;
  if (auto* fuse = obj->GetComponent<ThrownFuse>()) fuse->explosionHandler = explosionHandler;
  // An explosion that already has its own handler keeps it, whereas the fuse's is replaced.
  if (auto* boom = obj->GetComponent<Explosion>(); boom && !boom->onBodyReached) boom->onBodyReached = explosionHandler;
  if (auto* rb = obj->GetComponent<engine::Rigidbody>())
    rb->SetVelocity(forward * w.throwSpeed + glm::vec3{0, w.throwUpSpeed, 0});
}

void WeaponHandler::ApplyZoomView(bool zoomed) {
  engine::Camera* cam = _controller ? _controller->camera() : engine::Camera::main();
  if (!cam) return;
  float target = cam->fieldOfView;
  if (zoomed) {
    // A positive base means the unzoomed view is already stored. If a zoom starts while the view
    // is still widening, say at 35 on its way to 60, the goal of 60 is stored and not the passing
    // 35.
    if (_baseFieldOfView <= 0.0f) _baseFieldOfView = _fovAge >= 0.0f ? _fovTo : cam->fieldOfView;
    if (_current && _current->zoomFieldOfView > 0.0f) target = _current->zoomFieldOfView;
  } else if (_baseFieldOfView > 0.0f) {
    target = _baseFieldOfView;
    _baseFieldOfView = 0.0f;
  }
  if (zoomTime <= 0.0f) {
    cam->fieldOfView = target;
    _fovAge = -1.0f;
    return;
  }
  // Starts from the current view, so reversing a zoom halfway does not jump.
  _fovFrom = cam->fieldOfView;
  _fovTo = target;
  _fovAge = 0.0f;
}

void WeaponHandler::StepFieldOfView() {
  if (_fovAge < 0.0f) return;
  engine::Camera* cam = _controller ? _controller->camera() : engine::Camera::main();
  if (!cam) return;
  _fovAge += engine::Time::deltaTime;
  // ApplyZoomView begins a change only when zoomTime is above zero, which this division relies on.
  const float t = std::min(1.0f, _fovAge / zoomTime);
  // Eases in and out: a quarter of the time covers about 0.16 of the change, half the time covers
  // half.
  const float eased = t * t * (3.0f - 2.0f * t);
  cam->fieldOfView = _fovFrom + (_fovTo - _fovFrom) * eased;
  if (t >= 1.0f) _fovAge = -1.0f;
}

void WeaponHandler::RecoverRecoil() {
  if (recoilRecovery <= 0.0f || _recoilDebt <= 0.0f || !_controller) return;
  if (engine::Time::time - _lastShotTime < recoilRecoveryDelay) return;
  // Never more than the remaining debt: at 20 degrees per second and 0.02 s the step is 0.4, but a
  // debt of 0.3 cuts it to 0.3.
  const float step = std::min(_recoilDebt, recoilRecovery * engine::Time::deltaTime);
  _controller->Look(0.0f, -step);
  _recoilDebt -= step;
}

void WeaponHandler::Update() {
  // Both run before the checks below, so the view still settles while the player is dead or input
  // is off.
  StepFieldOfView();
  RecoverRecoil();
  if (!_hub) return;
  if (_hub->IsDead() || !_hub->inputEnabled) {
    _hub->attack.Stop();
    // A button held through this state counts as a fresh press once input returns.
    _wasHeld = false;
    return;
  }
  if (FpsInput::GetButtonDown("Grenade")) {
    for (Weapon* w : _weapons)
      if (w->kind == WeaponKind::Thrown && w->itemType && _inventory->ItemCount(w->itemType.get()) > 0) {
        // Takes the first thrown weapon the inventory holds; the throw itself still needs the
        // Attack button.
        Wield(w);
        break;
      }
  }
  if (FpsInput::GetButtonDown("Reload")) StartReload();
  if (FpsInput::GetButtonDown("Zoom")) {
    if (_hub->zoom.Active())
      _hub->zoom.Stop();
    else
      _hub->zoom.TryStart();
  }
  bool held = FpsInput::GetButton("Attack");
  bool pressed = held && !_wasHeld;
  // Stored before the returns below, so a press counts for one frame even when the attack is
  // refused.
  _wasHeld = held;
  if (!held) {
    _hub->attack.Stop();
    return;
  }
  if (!_hub->attack.TryStart() || !_current) return;
  // TryStart also returns true while the attack is running, so an automatic weapon gets here every
  // frame and TryFire sets the pace. Other weapons get one try per press, and a press that comes
  // before _nextFire is not saved for later.
  if (_current->automatic || pressed) TryFire();
}

}  // namespace platform::fps
