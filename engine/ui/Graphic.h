#pragma once
// Drawable interface elements. A Graphic fills a mesh of quads in its own local space (canvas
// units, y up); the canvas maps them to the screen, applies tints, group alpha and clipping, and
// batches them. Components on the same object that implement IMeshModifier (Shadow,
// VerticalGradient) rework the mesh afterwards, in component order.
#include <memory>
#include <vector>

#include <glm/ext/vector_uint4_sized.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Color.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiBatch.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class RectTransform;

struct UiQuad {
  glm::vec2 position[4];  // local space, clockwise from the top-left corner
  glm::vec2 uv[4];
  glm::vec4 color[4];  // linear 0..1, straight alpha
  UiTextureKey texture;
};

struct UiMesh {
  std::vector<UiQuad> quads;
  // An axis-aligned quad; uv is given as top-left and bottom-right.
  void AddRect(const Rect& r, glm::vec2 uvTopLeft, glm::vec2 uvBottomRight, glm::vec4 color,
               const UiTextureKey& texture);
  void Clear() { quads.clear(); }
};

class IMeshModifier {
 public:
  virtual ~IMeshModifier() = default;
  // `rect` is the graphic's local rect.
  virtual void ModifyMesh(UiMesh& mesh, const Rect& rect) = 0;
};

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;  // false: pointers pass through it

  RectTransform* rectTransform() const;
  // Fills `mesh` (already cleared) for the element's local rect. `pixelsPerUnit` is the canvas
  // scale, for text rasterised at screen resolution.
  virtual void Populate(UiMesh& mesh, const Rect& rect, float pixelsPerUnit) = 0;
  // Whether a point (local space) inside the rect counts as a hit.
  virtual bool IsRaycastLocationValid(glm::vec2 /*local*/) const { return true; }

  // Tint multiplied over the colour (button transitions), reaching `target` after `duration`
  // seconds of real time; 0 jumps.
  void CrossFadeColor(Color target, float duration);
  // Alpha multiplied over the colour (toggle checkmarks), same timing.
  void CrossFadeAlpha(float alpha, float duration);
  Color CurrentTint() const;  // tint and fade alpha together
  // Alpha as drawn by the graphic itself (colour and fades, not canvas groups).
  float EffectiveAlpha() const { return color.a * CurrentTint().a; }

 protected:
  static void DeclareGraphicFields(auto& f) { f("color", &Graphic::color)("raycastTarget", &Graphic::raycastTarget); }

 private:
  struct Fade {
    glm::vec4 from{1.0f}, to{1.0f};
    double start = 0;
    float duration = 0;
    glm::vec4 At(double now) const;
  };
  Fade _tint;
  Fade _alpha;  // only .a used
};

class Image : public Graphic {
  VELMAR_COMPONENT(Image)
 public:
  enum class Type { Simple, Sliced, Filled };
  enum class FillMethod { Horizontal, Vertical };
  enum class Origin { Left, Right, Bottom, Top };  // Left/Right for horizontal, Bottom/Top for vertical

  std::shared_ptr<Sprite> sprite;  // none: a plain coloured rectangle
  Type type = Type::Simple;        // "imageType" in templates ("type" names the component there)
  bool preserveAspect = false;     // Simple and Filled: fit the sprite inside the rect
  bool fillCenter = true;          // Sliced: draw the middle
  FillMethod fillMethod = FillMethod::Horizontal;
  Origin fillOrigin = Origin::Left;
  float fillAmount = 1.0f;               // 0..1
  float pixelsPerUnitMultiplier = 1.0f;  // Sliced: larger values draw thinner borders

  // Sizes the rect to the sprite's pixels (at the sprite's pixels per unit).
  void SetNativeSize();
  void Populate(UiMesh& mesh, const Rect& rect, float pixelsPerUnit) override;
  static void DeclareFields(Fields<Image>& f);
};

// A texture without sprite settings: any image, or a renderer texture such as a render target.
class RawImage : public Graphic {
  VELMAR_COMPONENT(RawImage)
 public:
  std::shared_ptr<Texture2D> texture;
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};  // x, y (from the top-left), width, height

  // A renderer texture (Renderer::ColorTexture of a render texture) instead of `texture`.
  void SetExternalTexture(std::uint32_t index, std::uint32_t generation);
  void ClearExternalTexture() { _external = 0; }
  void Populate(UiMesh& mesh, const Rect& rect, float pixelsPerUnit) override;
  static void DeclareFields(Fields<RawImage>& f);

 private:
  std::uint64_t _external = 0;
};

// A copy of the graphic's quads drawn beneath it, offset and recoloured.
class Shadow : public Component, public IMeshModifier {
  VELMAR_COMPONENT(Shadow)
 public:
  Color effectColor{0.0f, 0.0f, 0.0f, 0.5f};  // its alpha multiplies each quad's own
  glm::vec2 effectDistance{1.0f, -1.0f};      // canvas units, y up: (1, -1) is right and down
  void ModifyMesh(UiMesh& mesh, const Rect& rect) override;
  static void DeclareFields(Fields<Shadow>& f);
};

// Recolours a graphic from `topColor` at the top to `bottomColor` at the bottom, multiplied
// with the colours it already has. perQuad shades every quad (each glyph of a text) on its own.
class VerticalGradient : public Component, public IMeshModifier {
  VELMAR_COMPONENT(VerticalGradient)
 public:
  Color topColor = Color::White();
  Color bottomColor = Color::White();
  bool perQuad = false;
  void ModifyMesh(UiMesh& mesh, const Rect& rect) override;
  static void DeclareFields(Fields<VerticalGradient>& f);
};

}  // namespace engine
