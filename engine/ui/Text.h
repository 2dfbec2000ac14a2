#pragma once
// A text element: laid out by engine/text inside the element's rect, with the rich-text tags
// <size=…> and <color=…> (names and hex). The layout is kept until the text, a setting, the rect
// or the atlas changes, so a label that stays the same costs nothing per frame.
#include <memory>
#include <string>

#include "engine/text/TextLayout.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Text : public Graphic {
  VELMAR_COMPONENT(Text)
 public:
  std::string text;
  int fontSize = 24;  // canvas units
  FontStyle fontStyle = FontStyle::Regular;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
  VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
  bool richText = true;
  float lineSpacing = 1.0f;

  // A text cursor after the last character (input fields drive it); not saved in templates.
  struct Caret {
    bool visible = false;
    float width = 2.0f;  // canvas units
    Color color = Color::White();
  };
  Caret caret;

  // The text system every Text uses. Without SetFontSystem a process-wide one with the
  // default fonts is made on first use.
  static TextSystem& FontSystem();
  // Not owned; nullptr returns to the default.
  static void SetFontSystem(TextSystem* system);

  // Size the text needs: unwrapped, or wrapped at the rect's width when wrapping.
  glm::vec2 PreferredSize();
  // The last layout (lines for caret placement), made current first.
  const TextMesh& LayoutNow();

  void Populate(UiMesh& mesh, const Rect& rect, float pixelsPerUnit) override;
  static void DeclareFields(Fields<Text>& f);

 private:
  TextSettings Settings(float pixelsPerUnit) const;
  void Refresh(glm::vec2 size, float pixelsPerUnit);
  void AddCaret(UiMesh& mesh, const Rect& rect);
  // Layout state is not copied with the component.
  struct Cache {
    Cache() = default;
    Cache(const Cache&) {}
    Cache& operator=(const Cache&) { return *this; }
    std::unique_ptr<TextLayout> layout;
    TextMesh mesh;
    std::string text;
    TextSettings settings;
    glm::vec2 size{-1.0f};
    TextSystem* system = nullptr;
    bool valid = false;
  };
  Cache _cache;
  float _lastPixelsPerUnit = 1.0f;
};

}  // namespace engine
