#pragma once
// What a surface looks like. A plain value: copy it into each draw item, change it freely.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/Handles.h"

namespace engine::render {

struct Material {
  glm::vec4 color{1.0f};     // linear multiplier of the texture; alpha matters when transparent
  TextureHandle texture;     // null draws plain colour
  glm::vec2 tiling{1.0f};    // texture repeats across the mesh's 0..1 UVs
  glm::vec2 offset{0.0f};    // in UV units, applied after tiling
  bool lit = true;           // false: colour and fog only (muzzle flashes, sky props, markers)
  bool transparent = false;  // alpha-blended, drawn after opaque back to front, no depth write
  bool castShadows = true;   // ignored while shadows are off or the material is transparent
  bool doubleSided = false;  // skip back-face culling (foliage cards, flags)
  bool fog = true;           // false keeps distant markers readable
};

}  // namespace engine::render
