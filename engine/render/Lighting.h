#pragma once
// The scene's one directional light, ambient term and distance fog.
#include <glm/vec3.hpp>

namespace engine::render {

struct ShadowSettings {
  bool enabled = false;       // one depth pass per camera that asks for shadows
  int resolution = 2048;      // texels per side of the shadow map
  float distance = 40.0f;     // metres in front of the camera that get shadows
  float depthBias = 0.0015f;  // in shadow-map depth units; raise if surfaces self-shadow
};

struct Lighting {
  glm::vec3 direction{-0.45f, -1.0f, -0.35f};  // the way the light travels; normalised on use
  glm::vec3 color{1.0f, 0.95f, 0.86f};
  float intensity = 1.0f;
  glm::vec3 ambient{0.36f, 0.40f, 0.48f};  // what faces turned away from the light still get
  bool fog = true;
  glm::vec3 fogColor{0.66f, 0.73f, 0.80f};
  float fogStart = 25.0f;  // metres from the camera where fog begins
  float fogEnd = 140.0f;   // metres where fog is total
  ShadowSettings shadows;
};

}  // namespace engine::render
