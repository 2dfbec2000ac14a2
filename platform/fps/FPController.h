#pragma once
// The first-person player: reads the named axes each frame, runs PlayerMove through the
// character controller, turns the body (yaw) and the child camera (pitch), shakes the camera,
// and narrows the view while zoomed. Needs a CharacterController on the same object; adds a
// PlayerEventHub when there is none. The camera is the child named `cameraName`, made at wake
// (tagged "MainCamera") when the object has none.
#include <string>

#include "engine/core/Reflection.h"
#include "engine/render/SceneRendering.h"
#include "platform/fps/PlayerMove.h"

namespace platform::fps {

class PlayerEventHub;

// The movement settings are the controller's own fields (walkSpeed, lookSensitivity, ...).
class FPController : public engine::Component, public PlayerSettings {
  VELMAR_COMPONENT(FPController)
 public:
  float eyeHeight = 1.6f;  // m above the feet
  std::string cameraName = "FPCamera";
  float shakeDuration = 0.35f;  // s a shake takes to die out
  float shakeMove = 0.3f;       // m of camera offset per unit of strength
  float shakeTurn = 8.0f;       // degrees of camera roll and pitch per unit of strength
  // The dead player's view sinks to the ground and tips over, in this long.
  float deathFallTime = 0.9f;    // s; 0 leaves the view where it was
  float deathEyeHeight = 0.35f;  // m above the feet once fallen
  float deathRoll = 70.0f;       // degrees the view tips
  static void DeclareFields(engine::Fields<FPController>& f);

  // Both axes, or each: degrees per look-axis unit.
  void SetLookSensitivity(float both) { lookSensitivity = {both, both}; }
  void SetLookSensitivity(glm::vec2 xy) { lookSensitivity = xy; }
  const PlayerSettings& settings() const { return *this; }

  engine::Camera* camera() const { return _camera; }
  engine::GameObject* cameraObject() const;
  // Makes the player's camera the one that draws (first person) or not.
  void SetFirstPersonView(bool firstPerson);

  // Shakes the camera; strength ~0.01 is a graze, ~0.3 a blast nearby. Stronger shakes win.
  void Shake(float strength);
  float shakeStrength() const { return _shakeStrength; }

  // Turns the view by degrees at once (scripts, recoil); pitch is clamped.
  void Look(float yawDegrees, float pitchDegrees);
  void AimAt(glm::vec3 point);
  // Moves the feet there, keeping velocity zero (a spawn point).
  void Teleport(glm::vec3 feet);
  const PlayerState& state() const { return _state; }
  glm::vec3 EyePosition() const;
  glm::vec3 ViewForward() const;
  // Ignores the named axes from now on (the hub's input switch does the same for everyone).
  void SetInputEnabled(bool enabled);

  // The controller of the most recently enabled player, or nullptr.
  static FPController* Local();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void ApplyPose();
  float DeathFall();  // 0..1 of the fall, 0 while alive
  PlayerState _state;
  double _deathStart = -1.0;
  PlayerEventHub* _hub = nullptr;
  engine::Camera* _camera = nullptr;
  engine::Ref<engine::GameObject> _cameraObject;
  float _shakeStrength = 0.0f;
  double _shakeStart = 0.0;
};

// Forward direction of the main camera (engine::Camera::main()); +Z when there is none.
glm::vec3 MainCameraForward();

}  // namespace platform::fps
