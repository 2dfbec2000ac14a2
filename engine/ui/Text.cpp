/*
 * Draws a styled string into a UI mesh and keeps the laid-out glyphs between frames. Populate and
 * LayoutNow both go through Refresh, which reruns the layout when the text, size, settings, font
 * system or atlas epoch differ from the cached ones. PreferredSize measures through the same
 * cached TextLayout. Populate also records the pixel scale that the other two reuse, so before the
 * first Populate they work at 1.
 */
#include "engine/ui/Text.h"

#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {
TextSystem* gSystem = nullptr;
std::unique_ptr<TextSystem> gDefault;

// Covers the fields that Text::Settings fills; one added there but not here would leave a stale
// layout when it changes. Floats are compared exactly, so the slightest change lays the text out
// again.
bool SameSettings(const TextSettings& a, const TextSettings& b) {
  return a.style == b.style && a.fontSize == b.fontSize && a.lineSpacing == b.lineSpacing &&
         a.alignment == b.alignment && a.horizontalOverflow == b.horizontalOverflow &&
         a.verticalOverflow == b.verticalOverflow && a.richText == b.richText && a.color == b.color &&
         a.pixelsPerUnit == b.pixelsPerUnit;
}
}  // namespace

TextSystem& Text::FontSystem() {
  if (gSystem) return *gSystem;
  // gDefault is set before the fonts load, so a failed load is logged once and later calls return
  // the same system.
  if (!gDefault) {
    gDefault = std::make_unique<TextSystem>();
    if (!gDefault->LoadDefaultFonts()) Log::Error("no font found; texts will not be drawn");
  }
  return *gDefault;
}

void Text::SetFontSystem(TextSystem* system) { gSystem = system; }

TextSettings Text::Settings(float pixelsPerUnit) const {
  TextSettings s;
  s.style = fontStyle;
  s.fontSize = float(fontSize);
  s.lineSpacing = lineSpacing;
  s.alignment = alignment;
  s.horizontalOverflow = horizontalOverflow;
  s.verticalOverflow = verticalOverflow;
  s.richText = richText;
  s.color = color.ToVec4();
  s.pixelsPerUnit = pixelsPerUnit;
  return s;
}

void Text::Refresh(glm::vec2 size, float pixelsPerUnit) {
  TextSystem& sys = FontSystem();
  TextSettings s = Settings(pixelsPerUnit);
  Cache& c = _cache;
  // The mesh holds uvs and page numbers of the atlas, so it is good just for the epoch it was laid
  // out in.
  if (c.valid && c.system == &sys && c.size == size && c.text == text && SameSettings(c.settings, s) &&
      c.mesh.atlasEpoch == sys.Atlas().Epoch())
    return;
  // Must come before c.system is overwritten: the comparison needs the old pointer.
  if (!c.layout || c.system != &sys) c.layout = std::make_unique<TextLayout>(sys);
  c.system = &sys;
  c.text = text;  // reuses capacity
  c.settings = s;
  c.size = size;
  c.layout->Layout(text, s, size, c.mesh);
  c.valid = true;
}

glm::vec2 Text::PreferredSize() {
  TextSystem& sys = FontSystem();
  if (!_cache.layout || _cache.system != &sys) {
    _cache.layout = std::make_unique<TextLayout>(sys);
    _cache.system = &sys;
    // The mesh still comes from the old system while _cache.system now names the new one, so
    // Refresh could no longer tell. Clearing valid forces the relayout.
    _cache.valid = false;
  }
  // 0 means no wrap width; a wrapping text without a RectTransform is measured that way too.
  float width = 0;
  if (horizontalOverflow == HorizontalOverflow::Wrap)
    if (RectTransform* rt = rectTransform()) width = rt->rect().width;
  return _cache.layout->Measure(text, Settings(_lastPixelsPerUnit), width);
}

const TextMesh& Text::LayoutNow() {
  glm::vec2 size(0.0f);
  if (RectTransform* rt = rectTransform()) size = rt->rect().size();
  Refresh(size, _lastPixelsPerUnit);
  return _cache.mesh;
}

void Text::Populate(UiMesh& mesh, const Rect& rect, float pixelsPerUnit) {
  _lastPixelsPerUnit = pixelsPerUnit;
  if (text.empty()) {
    if (caret.visible) AddCaret(mesh, rect);
    return;
  }
  Refresh(rect.size(), pixelsPerUnit);
  const TextMesh& m = _cache.mesh;
  TextSystem* sys = _cache.system;
  // Layout is y down from the rect's top-left; local space is y up.
  for (std::size_t i = m.shadowQuadCount; i < m.quads.size(); ++i) {
    const GlyphQuad& g = m.quads[i];
    // Flipping y swaps the roles of min and max: with rect.y 100 and height 50, a glyph from 10 to
    // 30 below the top spans 120 to 140 in local space.
    Rect r = Rect::MinMax({rect.x + g.min.x, rect.yMax() - g.max.y}, {rect.x + g.max.x, rect.yMax() - g.min.y});
    UiQuad& q = mesh.quads.emplace_back();
    q.position[0] = {r.x, r.yMax()};
    q.position[1] = {r.xMax(), r.yMax()};
    q.position[2] = {r.xMax(), r.y};
    q.position[3] = {r.x, r.y};
    q.uv[0] = g.uvMin;
    q.uv[1] = {g.uvMax.x, g.uvMin.y};
    q.uv[2] = g.uvMax;
    q.uv[3] = {g.uvMin.x, g.uvMax.y};
    q.color[0] = q.color[1] = g.colorTop;
    q.color[2] = q.color[3] = g.colorBottom;
    q.texture = {UiTextureKey::Kind::GlyphPage, sys, std::uint64_t(g.page)};
  }
  if (caret.visible) AddCaret(mesh, rect);
}

void Text::AddCaret(UiMesh& mesh, const Rect& rect) {
  float x, top, bottom;
  const TextMesh& m = _cache.mesh;
  if (!text.empty() && _cache.valid && !m.lines.empty()) {
    const TextLine& line = m.lines.back();
    x = line.left + line.width;
    top = line.top;
    bottom = line.bottom;
  } else {
    // Where the first character would go.
    int a = static_cast<int>(alignment);
    float h = float(fontSize) * 1.2f;
    // Relies on TextAnchor counting row by row from 0: value 4 gives column 1, row 1. In a 200 by
    // 50 rect with font size 24, h is 28.8, x is 100 and top is 10.6.
    x = rect.width * 0.5f * float(a % 3);
    top = (rect.height - h) * 0.5f * float(a / 3);
    bottom = top + h;
  }
  Rect r = Rect::MinMax({rect.x + x, rect.yMax() - bottom}, {rect.x + x + caret.width, rect.yMax() - top});
  mesh.AddRect(r, {0, 0}, {1, 1}, caret.color.ToVec4(), {});
}

void Text::DeclareFields(Fields<Text>& f) {
  DeclareGraphicFields(f);
  f("text", &Text::text)("fontSize", &Text::fontSize)("richText", &Text::richText)("lineSpacing", &Text::lineSpacing);
  f.Enum("fontStyle", &Text::fontStyle,
         {{"Normal", FontStyle::Regular}, {"Regular", FontStyle::Regular}, {"Bold", FontStyle::Bold}});
  f.Enum("alignment", &Text::alignment,
         {{"UpperLeft", TextAnchor::UpperLeft},
          {"UpperCenter", TextAnchor::UpperCenter},
          {"UpperRight", TextAnchor::UpperRight},
          {"MiddleLeft", TextAnchor::MiddleLeft},
          {"MiddleCenter", TextAnchor::MiddleCenter},
          {"MiddleRight", TextAnchor::MiddleRight},
          {"LowerLeft", TextAnchor::LowerLeft},
          {"LowerCenter", TextAnchor::LowerCenter},
          {"LowerRight", TextAnchor::LowerRight}});
  f.Enum("horizontalOverflow", &Text::horizontalOverflow,
         {{"Wrap", HorizontalOverflow::Wrap}, {"Overflow", HorizontalOverflow::Overflow}});
  f.Enum("verticalOverflow", &Text::verticalOverflow,
         {{"Truncate", VerticalOverflow::Truncate}, {"Overflow", VerticalOverflow::Overflow}});
}

}  // namespace engine
