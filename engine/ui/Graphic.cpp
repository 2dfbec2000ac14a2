/*
 * Builds the quads for images and alters them for effects. Image and RawImage append quads in
 * canvas units through UiMesh::AddRect, each with its own uvs, colours and texture key. Shadow and
 * VerticalGradient work on whatever the mesh already holds, so the order in which they run changes
 * the result. Colour and alpha fades are stored as start, target and time and are evaluated when
 * read, so nothing has to advance them each frame.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <glm/common.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {
// The canvas unit at which one sprite pixel per unit draws one canvas unit per pixel.
constexpr float kReferencePixelsPerUnit = 100.0f;

struct SpriteUv {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // left, top, right, bottom
};
// Texture rows count downwards, so v0 is the top edge. A 64x64 sprite at (64, 32) in a 256x128
// texture gives u 0.25 to 0.5 and v 0.25 to 0.75. Without a usable texture the full 0 to 1 range
// is returned.
SpriteUv UvOf(const Sprite& s) {
  if (!s.texture || s.texture->width <= 0 || s.texture->height <= 0) return {};
  float tw = float(s.texture->width), th = float(s.texture->height);
  return {s.rect.x / tw, s.rect.y / th, s.rect.xMax() / tw, s.rect.yMax() / th};
}
UiTextureKey KeyOf(const Sprite* s) {
  if (!s || !s->texture) return {};
  return {UiTextureKey::Kind::Image, s->texture.get(), s->texture->serial()};
}
// The largest rect of the sprite's aspect inside `r`, placed by the pivot like the rect itself.
Rect FitAspect(const Rect& r, float aspect) {
  if (aspect <= 0 || r.width <= 0 || r.height <= 0) return r;
  glm::vec2 size = r.size();
  // A rect wider than the aspect keeps its height and loses width; otherwise it keeps its width.
  if (size.x / size.y > aspect) {
    size.x = size.y * aspect;
  } else {
    size.y = size.x / aspect;
  }
  // The rect is relative to its pivot, so the pivot fraction can be read back from its corner. For
  // (-100, -50, 200, 100) it is (0.5, 0.5), and aspect 1 yields a 100x100 rect at (-50, -50).
  glm::vec2 pivot(-r.x / r.width, -r.y / r.height);
  glm::vec2 mn = r.min() + (r.size() - size) * pivot;
  return {mn.x, mn.y, size.x, size.y};
}
}  // namespace

// `a` is the uv of the top-left corner and `b` of the bottom-right. Corners run clockwise from the
// top-left; positions have y up while v grows downwards.
void UiMesh::AddRect(const Rect& r, glm::vec2 a, glm::vec2 b, glm::vec4 color, const UiTextureKey& texture) {
  UiQuad& q = quads.emplace_back();
  q.position[0] = {r.x, r.yMax()};
  q.position[1] = {r.xMax(), r.yMax()};
  q.position[2] = {r.xMax(), r.y};
  q.position[3] = {r.x, r.y};
  q.uv[0] = a;
  q.uv[1] = {b.x, a.y};
  q.uv[2] = b;
  q.uv[3] = {a.x, b.y};
  for (auto& c : q.color) c = color;
  q.texture = texture;
}

RectTransform* Graphic::rectTransform() const {
  Transform* t = transform();
  return t && t->isRect() ? static_cast<RectTransform*>(t) : nullptr;
}

glm::vec4 Graphic::Fade::At(double now) const {
  // A duration of zero or less jumps to the target and keeps the division below from seeing zero.
  if (duration <= 0 || now >= start + duration) return to;
  float t = float((now - start) / duration);
  return glm::mix(from, to, std::clamp(t, 0.0f, 1.0f));
}

void Graphic::CrossFadeColor(Color target, float duration) {
  double now = Time::unscaledTime;
  glm::vec4 current = _tint.At(now);
  // Both tests are needed. A fade from white to red that has just begun is still white, yet a
  // request for white must replace it.
  if (current == target.ToVec4() && _tint.to == target.ToVec4()) return;
  _tint = {current, target.ToVec4(), now, duration};
}

void Graphic::CrossFadeAlpha(float alpha, float duration) {
  double now = Time::unscaledTime;
  glm::vec4 current = _alpha.At(now);
  // Starting from the current value avoids a jump when a running fade is interrupted. Only the
  // alpha component is ever read.
  _alpha = {current, glm::vec4(1, 1, 1, alpha), now, duration};
}

Color Graphic::CurrentTint() const {
  double now = Time::unscaledTime;
  glm::vec4 t = _tint.At(now);
  // The two fades run independently and multiply: 0.5 from each gives 0.25.
  t.a *= _alpha.At(now).a;
  return {t.r, t.g, t.b, t.a};
}

void Image::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !sprite) return;
  // A sprite 64 pixels wide at 200 pixels per unit becomes 32 canvas units wide.
  float scale = kReferencePixelsPerUnit / sprite->pixelsPerUnit;
  rt->sizeDelta = sprite->rect.size() * scale;
  // Bringing the anchors together makes sizeDelta the full size instead of an addition to a
  // stretched span.
  rt->anchorMax = rt->anchorMin;
}

void Image::Populate(UiMesh& mesh, const Rect& rect, float /*pixelsPerUnit*/) {
  glm::vec4 col = color.ToVec4();
  const Sprite* s = sprite.get();
  UiTextureKey key = KeyOf(s);
  SpriteUv uv = s ? UvOf(*s) : SpriteUv{};
  float aspect = s && s->rect.height > 0 ? s->rect.width / s->rect.height : 0.0f;

  // A sliced image without borders falls through and is drawn as one stretched quad.
  if (type == Type::Sliced && s && s->border != glm::vec4(0.0f)) {
    // A larger multiplier thins the borders: 20 pixels at 100 per unit with multiplier 2 become 10
    // units. The floor prevents division by zero.
    float ppu = std::max(s->pixelsPerUnit * pixelsPerUnitMultiplier, 1e-4f) / kReferencePixelsPerUnit;
    glm::vec4 b = s->border / ppu;  // l, b, r, t in canvas units
    // A rect smaller than its borders shrinks them evenly instead of folding over.
    if (b.x + b.z > rect.width && b.x + b.z > 0) {
      // Borders of 30 and 30 in a width of 40 scale by 2/3 to 20 each; the middle column is then
      // empty and gets skipped.
      float k = rect.width / (b.x + b.z);
      b.x *= k;
      b.z *= k;
    }
    if (b.y + b.w > rect.height && b.y + b.w > 0) {
      float k = rect.height / (b.y + b.w);
      b.y *= k;
      b.w *= k;
    }
    float tw = float(s->texture->width), th = float(s->texture->height);
    float xs[4] = {rect.x, rect.x + b.x, rect.xMax() - b.z, rect.xMax()};
    float ys[4] = {rect.y, rect.y + b.y, rect.yMax() - b.w, rect.yMax()};  // bottom to top
    // The uv cuts use the sprite's original borders, so shrunken borders squeeze the corner art
    // rather than crop it.
    float us[4] = {uv.u0, (s->rect.x + s->border.x) / tw, (s->rect.xMax() - s->border.z) / tw, uv.u1};
    // Listed bottom to top to match ys, hence starting from v1, the bottom edge.
    float vs[4] = {uv.v1, (s->rect.yMax() - s->border.y) / th, (s->rect.y + s->border.w) / th, uv.v0};
    for (int row = 0; row < 3; ++row)
      for (int colIdx = 0; colIdx < 3; ++colIdx) {
        if (row == 1 && colIdx == 1 && !fillCenter) continue;
        Rect cell = Rect::MinMax({xs[colIdx], ys[row]}, {xs[colIdx + 1], ys[row + 1]});
        if (cell.width <= 0 || cell.height <= 0) continue;
        mesh.AddRect(cell, {us[colIdx], vs[row + 1]}, {us[colIdx + 1], vs[row]}, col, key);
      }
    return;
  }

  Rect r = rect;
  if (preserveAspect && aspect > 0 && type != Type::Sliced) r = FitAspect(rect, aspect);
  glm::vec2 a(uv.u0, uv.v0), b(uv.u1, uv.v1);
  if (type == Type::Filled) {
    float f = std::clamp(fillAmount, 0.0f, 1.0f);
    if (f <= 0) return;
    if (fillMethod == FillMethod::Horizontal) {
      // Size and uv are cut by the same fraction, so the image is revealed, not squashed. A 200
      // wide rect filled 0.25 from the right draws its last 50 units with the last quarter of the
      // u range.
      float w = r.width * f, du = (b.x - a.x) * f;
      if (fillOrigin == Origin::Right) {
        r.x = r.xMax() - w;
        a.x = b.x - du;
      } else {
        b.x = a.x + du;
      }
      r.width = w;
    } else {
      float h = r.height * f, dv = (b.y - a.y) * f;
      // Any origin other than Top fills from the bottom, just as any other than Right fills from
      // the left in the horizontal case.
      if (fillOrigin == Origin::Top) {
        r.y = r.yMax() - h;
        b.y = a.y + dv;
      } else {
        a.y = b.y - dv;
      }
      r.height = h;
    }
  }
  mesh.AddRect(r, a, b, col, key);
}

void Image::DeclareFields(Fields<Image>& f) {
  DeclareGraphicFields(f);
  f("sprite", &Image::sprite)("preserveAspect", &Image::preserveAspect)("fillCenter", &Image::fillCenter)(
      "fillAmount", &Image::fillAmount)("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
  f.Enum("imageType", &Image::type, {{"Simple", Type::Simple}, {"Sliced", Type::Sliced}, {"Filled", Type::Filled}});
  f.Enum("fillMethod", &Image::fillMethod,
         {{"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}});
  f.Enum("fillOrigin", &Image::fillOrigin,
         {{"Left", Origin::Left}, {"Right", Origin::Right}, {"Bottom", Origin::Bottom}, {"Top", Origin::Top}});
}

void RawImage::SetExternalTexture(std::uint32_t index, std::uint32_t generation) {
  // Index and generation both zero pack to 0, which Populate reads as no external texture.
  _external = (std::uint64_t(generation) << 32) | index;
}

void RawImage::Populate(UiMesh& mesh, const Rect& rect, float) {
  UiTextureKey key;
  // An external texture wins over `texture`. With neither, the quad is still added, with a default
  // key.
  if (_external) {
    key = {UiTextureKey::Kind::External, nullptr, _external};
  } else if (texture) {
    key = {UiTextureKey::Kind::Image, texture.get(), texture->serial()};
  }
  // uvRect holds a corner in x, y and a size in z, w; the corner maps to the top-left of the rect.
  mesh.AddRect(rect, {uvRect.x, uvRect.y}, {uvRect.x + uvRect.z, uvRect.y + uvRect.w}, color.ToVec4(), key);
}

void RawImage::DeclareFields(Fields<RawImage>& f) {
  DeclareGraphicFields(f);
  f("texture", &RawImage::texture)("uvRect", &RawImage::uvRect);
}

void Shadow::ModifyMesh(UiMesh& mesh, const Rect&) {
  if (!IsActiveAndEnabled()) return;
  std::size_t n = mesh.quads.size();
  // Doubles the mesh, so a second Shadow also shadows the first one's quads: one quad becomes two,
  // then four.
  mesh.quads.resize(n * 2);
  // Shadows go first so the originals draw over them.
  std::copy_backward(mesh.quads.begin(), mesh.quads.begin() + std::ptrdiff_t(n), mesh.quads.end());
  glm::vec4 ec = effectColor.ToVec4();
  for (std::size_t i = 0; i < n; ++i) {
    UiQuad& q = mesh.quads[i];
    for (int k = 0; k < 4; ++k) {
      q.position[k] += effectDistance;
      // The quad's own alpha is kept as a factor, so a half-transparent quad casts a half-strength
      // shadow.
      q.color[k] = glm::vec4(ec.r, ec.g, ec.b, ec.a * q.color[k].a);
    }
  }
}

void Shadow::DeclareFields(Fields<Shadow>& f) {
  f("effectColor", &Shadow::effectColor)("effectDistance", &Shadow::effectDistance);
}

void VerticalGradient::ModifyMesh(UiMesh& mesh, const Rect&) {
  if (!IsActiveAndEnabled() || mesh.quads.empty()) return;
  glm::vec4 top = topColor.ToVec4(), bottom = bottomColor.ToVec4();
  float lo = mesh.quads[0].position[0].y, hi = lo;
  // The range spans all quads present, including any a Shadow added earlier; perQuad measures each
  // one separately below.
  if (!perQuad)
    for (auto& q : mesh.quads)
      for (auto& p : q.position) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
  for (auto& q : mesh.quads) {
    if (perQuad) {
      lo = hi = q.position[0].y;
      for (auto& p : q.position) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
    }
    float span = hi - lo;
    for (int k = 0; k < 4; ++k) {
      // A flat span takes the top colour instead of dividing by zero. Otherwise, y 25 in a range
      // of 0 to 100 gives 0.25, a quarter of the way from bottom to top.
      float t = span > 0 ? (q.position[k].y - lo) / span : 1.0f;
      // Multiplies rather than replaces, so the existing colour and alpha still show through.
      q.color[k] *= glm::mix(bottom, top, t);
    }
  }
}

void VerticalGradient::DeclareFields(Fields<VerticalGradient>& f) {
  f("topColor", &VerticalGradient::topColor)("bottomColor", &VerticalGradient::bottomColor)("perQuad",
                                                                                            &VerticalGradient::perQuad);
}

}  // namespace engine
