#pragma once
// Movement and look of a first-person player as plain functions of the command of one frame,
// the player's state and a world query (the capsule sweep), so they run headless and a replay
// of the same commands gives the same poses. Left-handed: +X right, +Y up, +Z forward.
#include <cstdint>
#include <functional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform::fps {

struct PlayerSettings {
  float walkSpeed = 5.0f;                 // m/s at full stick
  float groundAcceleration = 40.0f;       // m/s² toward the wished velocity on ground
  float airAcceleration = 8.0f;           // m/s² in the air
  float jumpSpeed = 5.0f;                 // m/s upward at take-off
  float gravity = 18.0f;                  // m/s² downward
  float groundStick = 2.0f;               // m/s downward while grounded, keeps the feet on slopes and steps down
  glm::vec2 lookSensitivity{2.0f, 2.0f};  // degrees per axis unit, x = yaw, y = pitch
  float minPitch = -85.0f;                // degrees, looking down
  float maxPitch = 85.0f;                 // degrees, looking up
};

// What the player asks for in one frame.
struct PlayerCommand {
  glm::vec2 move{0.0f};  // x strafe right, y forward; longer than 1 is cut to 1
  glm::vec2 look{0.0f};  // axis units: x turns right, y looks up
  bool jump = false;     // take off if grounded
};

struct PlayerState {
  glm::vec3 position{0.0f};  // feet
  glm::vec3 velocity{0.0f};  // m/s
  float yaw = 0.0f;          // degrees about +Y, 0 looks along +Z, positive turns right
  float pitch = 0.0f;        // degrees, positive looks up
  bool grounded = false;
};

// Sweeps the capsule by a displacement from the state's position, returns the collision flags
// of engine::physics::CollisionFlags and the position reached.
using PlayerSweep = std::function<std::uint8_t(glm::vec3 displacement, glm::vec3& reached)>;

// Turns the view; pitch is clamped to the settings' limits, yaw kept in [0, 360).
void PlayerLook(const PlayerSettings& settings, PlayerState& state, glm::vec2 lookAxes);
// New velocity for the frame (walk, jump, gravity) without moving.
void PlayerAccelerate(const PlayerSettings& settings, PlayerState& state, const PlayerCommand& cmd, float dt);
// One full frame: look, accelerate, sweep, and grounding from the sweep's answer.
void PlayerMove(const PlayerSettings& settings, PlayerState& state, const PlayerCommand& cmd, float dt,
                const PlayerSweep& sweep);

// Body rotation (yaw only) and view rotation (yaw and pitch) of a state.
glm::quat BodyRotation(const PlayerState& state);
glm::quat ViewRotation(const PlayerState& state);
// Yaw and pitch (degrees) that look from `eye` toward `target`.
glm::vec2 YawPitchToward(glm::vec3 eye, glm::vec3 target);

}  // namespace platform::fps
