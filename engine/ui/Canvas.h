#pragma once
// A screen-space canvas: the root of an interface, drawn over the 3D view after every camera.
// Canvases draw in ascending sortingOrder (ties: the one enabled first below), each one's
// elements in hierarchy order, later siblings on top. A Canvas below another canvas is an
// ordinary element of it.
#include <glm/vec2.hpp>

#include "engine/core/Reflection.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class RectTransform;

class Canvas : public Component {
  VELMAR_COMPONENT(Canvas)
 public:
  int sortingOrder = 0;
  // Overlay draws above every camera; Camera mode is drawn the same today but tells screens
  // that a camera shows this canvas (the menus switch it while a window is open).
  enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;

  bool isRootCanvas() const;
  // Screen pixels per canvas unit, from the scaler (1 without one).
  float scaleFactor() const;
  // Canvas size in canvas units: the screen divided by the scale factor.
  glm::vec2 canvasSize() const;
  // Canvas space (pivot-centred) to screen pixels, y up.
  UiMatrix RootMatrix() const;
  RectTransform* rectTransform() const;

  // Lays out every canvas now instead of waiting for the render slot of the frame.
  static void ForceUpdateCanvases();

  void OnEnable() override;
  void OnDisable() override;
  static void DeclareFields(Fields<Canvas>& f);
};

// Fits a canvas to the screen: with ScaleWithScreenSize the reference resolution maps onto the
// screen, matching its width (0), its height (1) or a blend in between (log-averaged, so a
// screen twice as wide and half as high as the reference keeps scale 1 at 0.5).
class CanvasScaler : public Component {
  VELMAR_COMPONENT(CanvasScaler)
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1334.0f, 750.0f};  // canvas units
  float matchWidthOrHeight = 0.0f;                 // 0..1
  float scaleFactor = 1.0f;                        // ConstantPixelSize only

  float ComputeScaleFactor(glm::vec2 screenPixels) const;
  static void DeclareFields(Fields<CanvasScaler>& f);
};

// Fades, disables or makes click-through a whole subtree (window fades use its alpha).
class CanvasGroup : public Component {
  VELMAR_COMPONENT(CanvasGroup)
 public:
  float alpha = 1.0f;          // multiplies every graphic below
  bool interactable = true;    // false: selectables below act as disabled
  bool blocksRaycasts = true;  // false: pointers pass through everything below
  bool ignoreParentGroups = false;
  static void DeclareFields(Fields<CanvasGroup>& f);
};

}  // namespace engine
