/*
 * Drives the first-person player: input becomes a command, the movement code advances a stored
 * state, and the result is written to the body and its camera. That state holds position,
 * velocity, yaw and pitch, and Awake seeds it from the object before anything else uses it. Update
 * moves the body; LateUpdate then rebuilds the camera pose with shake and the death fall added.
 * Methods that turn or teleport the player change the state first and then apply it, so state and
 * object stay in step.
 */
#include "platform/fps/FPController.h"

#include <SDL.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsComponents.h"
#include "platform/fps/FpsInput.h"
#include "platform/fps/PlayerEventHub.h"

namespace platform::fps {
namespace {
FPController* g_local = nullptr;
}

void FPController::DeclareFields(engine::Fields<FPController>& f) {
  f("walkSpeed", &PlayerSettings::walkSpeed)("groundAcceleration", &PlayerSettings::groundAcceleration)(
      "airAcceleration", &PlayerSettings::airAcceleration)("jumpSpeed", &PlayerSettings::jumpSpeed)(
      "gravity", &PlayerSettings::gravity)("groundStick", &PlayerSettings::groundStick)(
      "lookSensitivity", &PlayerSettings::lookSensitivity)("minPitch", &PlayerSettings::minPitch)(
      "maxPitch", &PlayerSettings::maxPitch)("eyeHeight", &FPController::eyeHeight)(
      "cameraName", &FPController::cameraName)("shakeDuration", &FPController::shakeDuration)(
      "shakeMove", &FPController::shakeMove)("shakeTurn", &FPController::shakeTurn)(
      "deathFallTime", &FPController::deathFallTime)("deathEyeHeight", &FPController::deathEyeHeight)(
      "deathRoll", &FPController::deathRoll);
}

void FPController::Awake() {
  engine::GameObject* go = gameObject();
  _hub = GetComponent<PlayerEventHub>();
  if (!_hub) _hub = go->AddComponent<PlayerEventHub>();
  engine::GameObject* cam = go->FindDeepChild(cameraName);
  if (!cam) {
    // A camera child placed by hand is kept with its own tag and layer; only a newly created one
    // gets them here. Either way its local position is reset to eye height below.
    cam = engine::GameObject::Create(cameraName, transform());
    cam->SetTag("MainCamera");
    cam->SetLayer(go->layer());
  }
  _cameraObject = cam;
  _camera = cam->GetComponent<engine::Camera>();
  if (!_camera) _camera = cam->AddComponent<engine::Camera>();
  cam->transform()->SetLocalPosition({0.0f, eyeHeight, 0.0f});

  _state.position = transform()->position();
  glm::vec3 f = transform()->forward();
  // Only the heading is taken from the object; any tilt it was placed with is dropped, because the
  // forward vector is flattened first.
  _state.yaw = YawPitchToward({0, 0, 0}, {f.x, 0.0f, f.z}).x;
  _state.pitch = 0.0f;
  ApplyPose();
}

namespace {
// On a desktop the mouse steers the view while a player is in play: hold it in the window.
void CaptureMouse(bool capture) {
  // Without SDL video, or with the pointer outside the window, the mouse mode is left as it is.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GetMouseFocus()) return;
  SDL_bool want = capture ? SDL_TRUE : SDL_FALSE;
  // Update asks for this every frame, so SDL is called only when the mode really changes.
  if (SDL_GetRelativeMouseMode() != want) SDL_SetRelativeMouseMode(want);
}
}  // namespace

void FPController::OnEnable() { g_local = this; }

void FPController::OnDisable() {
  CaptureMouse(false);
  // If another controller was enabled in the meantime, it stays the local one.
  if (g_local == this) g_local = nullptr;
}

FPController* FPController::Local() { return g_local; }

engine::GameObject* FPController::cameraObject() const { return _cameraObject.Get(); }

void FPController::SetFirstPersonView(bool firstPerson) {
  if (_camera) _camera->SetEnabled(firstPerson);
}

void FPController::SetInputEnabled(bool enabled) {
  if (_hub) _hub->SetInputEnabled(enabled);
}

void FPController::Shake(float strength) {
  if (!(strength > 0.0f)) return;
  double now = engine::Time::time;
  // Strength fades linearly. With a duration of 0.5 s, a shake of 1.0 has 0.5 left after 0.25 s: a
  // new shake of 0.4 is then ignored, while one of 0.6 replaces it and restarts the clock.
  float left = _shakeStrength * float(1.0 - std::min(1.0, (now - _shakeStart) / std::max(1e-3f, shakeDuration)));
  if (strength < left) return;
  _shakeStrength = strength;
  _shakeStart = now;
}

void FPController::Look(float yawDegrees, float pitchDegrees) {
  PlayerSettings unit = settings();
  // Unit sensitivity on a copy of the settings, so the arguments count as degrees whatever the
  // player has chosen.
  unit.lookSensitivity = {1.0f, 1.0f};
  PlayerLook(unit, _state, {yawDegrees, pitchDegrees});
  ApplyPose();
}

void FPController::AimAt(glm::vec3 point) {
  glm::vec2 yp = YawPitchToward(EyePosition(), point);
  _state.yaw = yp.x;
  // A point too steeply above or below is aimed at only as far as the pitch limits allow.
  _state.pitch = glm::clamp(yp.y, minPitch, maxPitch);
  ApplyPose();
}

void FPController::Teleport(glm::vec3 feet) {
  // State and object are set together; otherwise the next Update would find them apart and take
  // the object's place as the true one. Velocity is cleared so that an earlier fall or run does
  // not carry on at the new spot.
  _state.position = feet;
  _state.velocity = glm::vec3{0.0f};
  _state.grounded = false;
  ApplyPose();
}

glm::vec3 FPController::EyePosition() const { return _state.position + glm::vec3{0.0f, eyeHeight, 0.0f}; }

glm::vec3 FPController::ViewForward() const { return ViewRotation(_state) * glm::vec3{0, 0, 1}; }

void FPController::Update() {
  CaptureMouse(_hub && _hub->inputEnabled && !_hub->IsDead());
  // Code may have moved the object (a spawn point) since the last frame.
  glm::vec3 at = transform()->position();
  // The object's position wins over the stored one, and the old speed is dropped. The 0.1 mm
  // tolerance keeps rounding from being taken for a move, which would stop the player each frame.
  if (glm::distance(at, _state.position) > 1e-4f) {
    _state.position = at;
    _state.velocity = glm::vec3{0.0f};
  }
  // With input off or the player dead the command keeps its defaults, but PlayerMove still runs,
  // so a player caught in mid-air goes on being simulated.
  PlayerCommand cmd;
  if (_hub && _hub->inputEnabled && !_hub->IsDead()) {
    cmd.move = {FpsInput::GetAxis("Horizontal"), FpsInput::GetAxis("Vertical")};
    cmd.look = {FpsInput::GetAxis("Mouse X"), FpsInput::GetAxis("Mouse Y")};
    cmd.jump = FpsInput::GetButtonDown("Jump");
  }
  auto* cc = GetComponent<engine::CharacterController>();
  // PlayerMove proposes a displacement and this callback carries it out, reporting where the
  // controller really ended up and what it touched. Without a character controller it returns 0
  // and leaves `reached` alone.
  PlayerMove(settings(), _state, cmd, engine::Time::deltaTime, [&](glm::vec3 d, glm::vec3& reached) -> std::uint8_t {
    if (!cc) return 0;
    std::uint8_t flags = cc->Move(d);
    reached = transform()->position();
    return flags;
  });
  ApplyPose();
}

void FPController::LateUpdate() {
  engine::GameObject* cam = _cameraObject.Get();
  if (!cam) return;
  glm::vec3 offset{0.0f};
  glm::quat kick{1.0f, 0.0f, 0.0f, 0.0f};
  if (_shakeStrength > 0.0f) {
    float t = float(engine::Time::time - _shakeStart);
    float k = _shakeStrength * (1.0f - t / std::max(1e-3f, shakeDuration));
    if (k <= 0.0f) {
      // Zeroing the strength ends the shake, so later frames skip this block.
      _shakeStrength = 0.0f;
    } else {
      // Fixed frequencies instead of random draws: a shake must not change the game's random stream.
      offset = glm::vec3{std::sin(t * 47.0f), std::sin(t * 61.0f + 1.3f), 0.0f} * (k * shakeMove);
      kick = glm::angleAxis(glm::radians(std::sin(t * 53.0f + 0.7f) * k * shakeTurn), glm::vec3{0, 0, 1}) *
             glm::angleAxis(glm::radians(std::sin(t * 71.0f) * k * shakeTurn * 0.5f), glm::vec3{1, 0, 0});
    }
  }
  const float fall = DeathFall();
  // Slides from eyeHeight to deathEyeHeight; at a fall of 0.25 the eye has covered a quarter of
  // the way.
  const float eye = eyeHeight + (deathEyeHeight - eyeHeight) * fall;
  const glm::quat tip = glm::angleAxis(glm::radians(deathRoll * fall), glm::vec3{0, 0, 1});
  cam->transform()->SetLocalPosition(glm::vec3{0.0f, eye, 0.0f} + offset);
  // This replaces the plain pitch written by ApplyPose. The product acts from right to left: roll,
  // then kick, then pitch. Pitch is negated because a positive turn about X tips the forward +Z
  // axis downward.
  cam->transform()->SetLocalRotation(glm::angleAxis(glm::radians(-_state.pitch), glm::vec3{1, 0, 0}) * kick * tip);
}

float FPController::DeathFall() {
  if (!_hub || !_hub->IsDead() || deathFallTime <= 0.0f) {
    // A negative start means no fall is running. Resetting it while the player is alive lets the
    // next death play from the beginning.
    _deathStart = -1.0;
    return 0.0f;
  }
  if (_deathStart < 0.0) _deathStart = engine::Time::time;
  // The fall clock starts on the first frame that sees the player dead. Halfway through
  // deathFallTime t is 0.5 and the result 0.25; the cap then holds the final pose at 1.
  const float t = std::min(1.0f, float(engine::Time::time - _deathStart) / deathFallTime);
  return t * t;  // falls faster as it goes
}

void FPController::ApplyPose() {
  transform()->SetPosition(_state.position);
  transform()->SetRotation(BodyRotation(_state));
  if (engine::GameObject* cam = _cameraObject.Get())
    cam->transform()->SetLocalRotation(glm::angleAxis(glm::radians(-_state.pitch), glm::vec3{1, 0, 0}));
}

glm::vec3 MainCameraForward() {
  engine::Camera* cam = engine::Camera::main();
  // With no main camera, callers still get a usable unit vector.
  if (!cam || !cam->gameObject()) return {0.0f, 0.0f, 1.0f};
  return cam->transform()->forward();
}

}  // namespace platform::fps
