/*
 * Advances a first-person player by one frame: turn the view, change the velocity, sweep the
 * displacement, then correct velocity and grounding from the collision flags. The grounded flag
 * left by one frame's sweep decides the next frame's acceleration, jump and gravity. All of it
 * lives in the PlayerState passed in.
 */
#include "platform/fps/PlayerMove.h"

#include <cmath>

#include "engine/physics/CharacterController.h"

namespace platform::fps {

void PlayerLook(const PlayerSettings& settings, PlayerState& state, glm::vec2 lookAxes) {
  state.yaw = std::fmod(state.yaw + lookAxes.x * settings.lookSensitivity.x, 360.0f);
  // fmod keeps the sign, so negative results need a full turn added: 10 minus 20 gives -10, then
  // 350.
  if (state.yaw < 0.0f) state.yaw += 360.0f;
  state.pitch = glm::clamp(state.pitch + lookAxes.y * settings.lookSensitivity.y, settings.minPitch, settings.maxPitch);
}

void PlayerAccelerate(const PlayerSettings& settings, PlayerState& state, const PlayerCommand& cmd, float dt) {
  glm::vec2 move = cmd.move;
  float len = glm::length(move);
  // Stops diagonal input from walking faster, while a half-pushed stick still walks at half speed.
  if (len > 1.0f) move /= len;
  // Wished velocity in the world: the stick turned by the body's yaw.
  float yaw = glm::radians(state.yaw);
  glm::vec3 forward{std::sin(yaw), 0.0f, std::cos(yaw)};
  glm::vec3 right{std::cos(yaw), 0.0f, -std::sin(yaw)};
  glm::vec3 wish = (right * move.x + forward * move.y) * settings.walkSpeed;

  glm::vec3 horizontal{state.velocity.x, 0.0f, state.velocity.z};
  glm::vec3 delta = wish - horizontal;
  float maxChange = (state.grounded ? settings.groundAcceleration : settings.airAcceleration) * dt;
  float deltaLen = glm::length(delta);
  // Limits the change, not the speed: from rest with 40 m/s² and dt 0.02, one frame gives at most
  // 0.8 m/s.
  if (deltaLen > maxChange && deltaLen > 0.0f) delta *= maxChange / deltaLen;
  horizontal += delta;

  float vy = state.velocity.y;
  if (state.grounded) {
    // PlayerMove zeroes the downward speed on landing, so this small push is set anew each
    // grounded frame.
    vy = cmd.jump ? settings.jumpSpeed : -settings.groundStick;
    if (cmd.jump) state.grounded = false;
  } else {
    vy -= settings.gravity * dt;
  }
  state.velocity = {horizontal.x, vy, horizontal.z};
}

void PlayerMove(const PlayerSettings& settings, PlayerState& state, const PlayerCommand& cmd, float dt,
                const PlayerSweep& sweep) {
  PlayerLook(settings, state, cmd.look);
  // The view has turned by now, so looking works with no time passing; the return also keeps dt
  // from dividing by zero below.
  if (dt <= 0.0f) return;
  PlayerAccelerate(settings, state, cmd, dt);
  // Starts as the unobstructed target, which stands if there is no sweep.
  glm::vec3 reached = state.position + state.velocity * dt;
  std::uint8_t flags = sweep ? sweep(state.velocity * dt, reached) : 0;
  glm::vec3 moved = reached - state.position;
  state.position = reached;
  namespace cf = engine::physics::CollisionFlags;
  state.grounded = (flags & cf::Below) != 0;
  if (state.grounded && state.velocity.y < 0.0f) state.velocity.y = 0.0f;
  if ((flags & cf::Above) && state.velocity.y > 0.0f) state.velocity.y = 0.0f;
  // Walls take away the speed they stopped, so the player does not keep pressing into them.
  if (flags & cf::Sides) {
    // With dt 0.02, a 0.1 m step cut to 0.04 m leaves 2 m/s instead of 5.
    glm::vec3 actual = moved / dt;
    state.velocity.x = actual.x;
    state.velocity.z = actual.z;
  }
}

glm::quat BodyRotation(const PlayerState& state) { return glm::angleAxis(glm::radians(state.yaw), glm::vec3{0, 1, 0}); }

// Yaw is the left factor, so pitch turns about the body's own right axis and the view does not
// roll.
glm::quat ViewRotation(const PlayerState& state) {
  // A positive turn about +X tips +Z downward, so looking up is a negative one.
  return BodyRotation(state) * glm::angleAxis(glm::radians(-state.pitch), glm::vec3{1, 0, 0});
}

glm::vec2 YawPitchToward(glm::vec3 eye, glm::vec3 target) {
  glm::vec3 d = target - eye;
  float flat = std::sqrt(d.x * d.x + d.z * d.z);
  if (flat < 1e-6f && std::abs(d.y) < 1e-6f) return {0.0f, 0.0f};
  // x comes first because yaw 0 looks along +Z: a target at +X gives 90, one at -X gives -90 and
  // then 270.
  float yaw = glm::degrees(std::atan2(d.x, d.z));
  if (yaw < 0.0f) yaw += 360.0f;
  return {yaw, glm::degrees(std::atan2(d.y, flat))};
}

}  // namespace platform::fps
