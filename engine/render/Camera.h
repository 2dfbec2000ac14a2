#pragma once
// What a camera needs to draw: projection, clear, viewport, layer mask and target. The view
// matrix (world to camera) is passed separately, so whoever owns transforms owns it.
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/render/Handles.h"
#include "engine/render/MeshData.h"

namespace engine::render {

enum class Projection : std::uint8_t { Perspective, Orthographic };
enum class ClearFlags : std::uint8_t {
  Color,      // colour and depth
  DepthOnly,  // draw over what earlier cameras left (weapon view, overlays)
  None,
};

struct ViewRect {
  float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;  // fractions of the target, origin bottom-left
};

struct CameraParams {
  Projection projection = Projection::Perspective;
  float fieldOfView = 60.0f;      // vertical, degrees; the scope narrows it
  float orthographicSize = 5.0f;  // half the view height in metres
  float nearClip = 0.1f;          // metres
  float farClip = 500.0f;         // metres
  float depth = 0.0f;             // cameras draw in ascending depth
  ClearFlags clearFlags = ClearFlags::Color;
  glm::vec4 clearColor{0.66f, 0.73f, 0.80f, 1.0f};
  ViewRect viewport;
  std::uint32_t cullingMask = 0xFFFFFFFFu;  // bit i accepts items on layer i
  RenderTextureHandle target;               // null draws to the window
  bool renderShadows = true;                // only if the lighting has shadows on
};

// OpenGL clip conventions (depth -1..1). `aspect` is width / height of the viewport in pixels.
glm::mat4 ProjectionMatrix(const CameraParams& camera, float aspect);

// Stable: cameras with equal depth keep the order they were given in.
void SortByDepth(std::vector<const CameraParams*>& cameras);

// Six planes pointing inward, from a view-projection matrix.
struct Frustum {
  glm::vec4 planes[6];
  static Frustum FromMatrix(const glm::mat4& viewProjection);
  bool Intersects(const Bounds& worldBox) const;
};

}  // namespace engine::render
