/*
 * Derives what layout needs from a canvas: whether it is a root, its scale, its size in canvas
 * units and the matrix to screen pixels. The scale comes from an enabled CanvasScaler on the same
 * object, and size and matrix are both computed from it. Nothing is cached: each call reads the
 * screen size again. Enabling and disabling only add the canvas to UiSystem and remove it.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

bool Canvas::isRootCanvas() const {
  if (!gameObject()) return false;
  // The walk starts at the parent, and a disabled canvas above does not count.
  for (GameObject* o = gameObject()->parent(); o; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>(); c && c->enabled()) return false;
  return true;
}

float Canvas::scaleFactor() const {
  auto* scaler = GetComponent<CanvasScaler>();
  if (!scaler || !scaler->enabled()) return 1.0f;
  return scaler->ComputeScaleFactor({float(Device::screenWidth()), float(Device::screenHeight())});
}

// With the default scaler, a 2668x1500 screen gives scale 2 and a size of 1334x750.
glm::vec2 Canvas::canvasSize() const {
  return glm::vec2(float(Device::screenWidth()), float(Device::screenHeight())) / scaleFactor();
}

// Canvas origin lands on the screen centre: at scale 2 on a 2668x1500 screen, (100, 0) maps to
// (1434, 750).
UiMatrix Canvas::RootMatrix() const {
  float s = scaleFactor();
  return {{s, 0}, {0, s}, {Device::screenWidth() * 0.5f, Device::screenHeight() * 0.5f}};
}

RectTransform* Canvas::rectTransform() const {
  Transform* t = transform();
  return t && t->isRect() ? static_cast<RectTransform*>(t) : nullptr;
}

void Canvas::ForceUpdateCanvases() { UiSystem::Get().Update(); }

void Canvas::OnEnable() {
  UiSystem::Get().Install();
  UiSystem::Get().AddCanvas(this);
}

void Canvas::OnDisable() { UiSystem::Get().RemoveCanvas(this); }

void Canvas::DeclareFields(Fields<Canvas>& f) {
  f("sortingOrder", &Canvas::sortingOrder);
  f.Enum(
      "renderMode", &Canvas::renderMode,
      {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay}, {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera}});
}

float CanvasScaler::ComputeScaleFactor(glm::vec2 screen) const {
  // A scale of zero or less becomes 1, because canvasSize divides by the result.
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending logarithms makes doubling and halving cancel out. With width ratio 2, height ratio 1
  // and a match of 0.5, the scale is 2^0.5, about 1.41.
  float logW = std::log2(screen.x / referenceResolution.x);
  float logH = std::log2(screen.y / referenceResolution.y);
  return std::exp2(logW + (logH - logW) * m);
}

void CanvasScaler::DeclareFields(Fields<CanvasScaler>& f) {
  f.Enum(
      "uiScaleMode", &CanvasScaler::uiScaleMode,
      {{"ConstantPixelSize", ScaleMode::ConstantPixelSize}, {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}});
  f("referenceResolution", &CanvasScaler::referenceResolution)("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)(
      "scaleFactor", &CanvasScaler::scaleFactor);
}

void CanvasGroup::DeclareFields(Fields<CanvasGroup>& f) {
  f("alpha", &CanvasGroup::alpha)("interactable", &CanvasGroup::interactable)(
      "blocksRaycasts", &CanvasGroup::blocksRaycasts)("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

}  // namespace engine
