#pragma once
// Layer numbers the engine and its packages agree on, and the two projectile masks built on
// them. The game gives them its own names; the numbers are what matter.
#include <cstdint>

#include "engine/physics/PhysicsTypes.h"

namespace engine::physics::layers {

inline constexpr int kDefault = 0;
inline constexpr int kIgnoreRaycast = 2;  // left out of the usual shot masks
inline constexpr int kWater = 4;
inline constexpr int kHitBox = 10;          // body-part hit boxes of a live character
inline constexpr int kHitBoxInactive = 11;  // hit boxes currently not reacting
inline constexpr int kRagdoll = 22;
inline constexpr int kAimCheck = 23;       // volumes used only to test what the crosshair is on
inline constexpr int kCharacterBody = 25;  // main bodies of non-player characters
inline constexpr int kLocalPlayer = 30;

// Everything but ignore-raycast: what a query without a mask of its own should use.
inline constexpr std::uint32_t kDefaultRaycastMask = ~LayerBit(kIgnoreRaycast);

// Shots of the player: characters are hit only through their hit boxes, the player never.
inline constexpr std::uint32_t kPlayerShotMask = 0x953FFFEBu;
// Shots of non-player characters: they pass through every such character and hit the player.
inline constexpr std::uint32_t kNpcShotMask = 0xD07FF3EBu;

}  // namespace engine::physics::layers
