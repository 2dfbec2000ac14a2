/*
 * Keeps one global focused field and sends it the text, backspace and submit events that arrive
 * through the static hooks. New text is filtered character by character against the content type
 * and limit, stored in `text`, shown by Refresh and only then announced through onValueChanged.
 * Activating a field first ends the focus of the previous one, and losing focus by submit,
 * deselect or disable sends onEndEdit. Refresh also runs every LateUpdate, so the caret blinks and
 * direct writes to `text` reach the display.
 */
#include "engine/ui/InputField.h"

#include "engine/input/Input.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/text/Utf8.h"

namespace engine {
namespace {
InputField* gFocused = nullptr;

// The lead byte carries the top bits and each following byte six more: U+00E9 (233) gives 0xC0 | 3
// and 0x80 | 41, the bytes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::size_t CountCodePoints(const std::string& s) {
  std::size_t n = 0, pos = 0;
  while (pos < s.size()) {
    Utf8::Next(s, pos);
    ++n;
  }
  return n;
}

bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

InputField* InputField::focused() { return gFocused; }

void InputField::OnTextInput(const std::string& utf8) {
  if (gFocused) gFocused->Insert(utf8);
}
void InputField::OnKeyBackspace() {
  if (gFocused) gFocused->Backspace();
}
void InputField::OnKeySubmit() {
  if (gFocused) gFocused->DeactivateInputField();
}

// `current` is the text accepted so far, so every rule treats `cp` as an append at its end. For
// DecimalNumber "-1.5.2" comes out as "-1.52": the second point is refused and the digit after it
// still fits.
bool InputField::Accepts(char32_t cp, const std::string& current) const {
  if (cp < 0x20 || cp == 0x7F || cp == Utf8::kReplacement) return false;  // controls and broken bytes
  switch (contentType) {
    case ContentType::IntegerNumber: return IsAsciiDigit(cp) || (cp == '-' && current.empty());
    case ContentType::DecimalNumber:
      return IsAsciiDigit(cp) || (cp == '-' && current.empty()) ||
             (cp == '.' && current.find('.') == std::string::npos);
    case ContentType::Alphanumeric: return IsAsciiDigit(cp) || IsAsciiLetter(cp);
    // No space at the start or after another space: "  Ann  Lee" becomes "Ann Lee". A single
    // trailing space stays, since the next word may follow.
    case ContentType::Name: return cp != ' ' || (!current.empty() && current.back() != ' ');
    case ContentType::EmailAddress: return cp > ' ' && cp < 0x7F;
    default: return true;
  }
}

// Appends to `out`, and what it already holds counts towards the limit and the position rules.
// Refused characters use up none of the limit: IntegerNumber with limit 4, `out` "12" and input
// "a345" gives "1234".
void InputField::Filter(const std::string& in, std::string& out) const {
  std::size_t count = CountCodePoints(out);
  std::size_t pos = 0;
  while (pos < in.size()) {
    if (characterLimit > 0 && count >= std::size_t(characterLimit)) break;
    char32_t cp = Utf8::Next(in, pos);
    if (!Accepts(cp, out)) continue;
    AppendUtf8(out, cp);
    ++count;
  }
}

void InputField::SetTextWithoutNotify(const std::string& value) {
  std::string filtered;
  Filter(value, filtered);
  text = std::move(filtered);
  Refresh();
}

void InputField::SetText(const std::string& value) {
  // Compared after filtering, so setting "12a" on an IntegerNumber field that already holds "12"
  // sends no event.
  std::string before = text;
  SetTextWithoutNotify(value);
  if (text != before) onValueChanged.Invoke(text);
}

void InputField::Insert(const std::string& utf8) {
  if (readOnly || !IsInteractable()) return;
  std::string next = text;
  Filter(utf8, next);
  // Restarts the blink even when nothing was accepted, so the caret shows solid right after a key.
  _blinkStart = Time::unscaledTime;
  if (next == text) return;
  text = std::move(next);
  Refresh();
  onValueChanged.Invoke(text);
}

void InputField::Backspace() {
  if (readOnly || !IsInteractable() || text.empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to remove a whole code point. "aé" is 61 C3 A9:
  // `cut` goes from 2 to 1 and "a" remains.
  std::size_t cut = text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.erase(cut);
  _blinkStart = Time::unscaledTime;
  Refresh();
  onValueChanged.Invoke(text);
}

void InputField::ActivateInputField() {
  if (_focused || !IsActiveAndEnabled() || !IsInteractable()) return;
  // Must come before StartTextInput: the old field's deactivation calls StopTextInput, which would
  // otherwise end the input just started for this one.
  if (gFocused && gFocused != this) gFocused->DeactivateInputField();
  gFocused = this;
  _focused = true;
  _blinkStart = Time::unscaledTime;
  Input::StartTextInput();
  Refresh();
}

void InputField::DeactivateInputField() {
  // Makes repeated calls harmless, so a deselect followed by a disable sends onEndEdit once.
  if (!_focused) return;
  _focused = false;
  if (gFocused == this) gFocused = nullptr;
  Input::StopTextInput();
  Refresh();
  onEndEdit.Invoke(text);
}

void InputField::Refresh() {
  // A limit or content type given in a template applies to the text it came with too.
  if (characterLimit > 0 && CountCodePoints(text) > std::size_t(characterLimit)) {
    std::string cut;
    Filter(text, cut);
    text = std::move(cut);
  }
  if (Text* t = textComponent.Get()) {
    if (contentType == ContentType::Password) {
      // One star per code point, not per byte, so the mask does not reveal how many bytes a
      // character takes.
      t->text.assign(CountCodePoints(text), '*');
    } else if (t->text != text) {
      t->text = text;
    }
    t->richText = false;  // typed '<' must stay a character
    // The caret shows for the first half of each period: at 0.85 blinks per second, about 0.59 s
    // of every 1.18 s. A rate of 0 or less is caught before the division.
    bool on = _focused && (caretBlinkRate <= 0 ||
                           std::fmod(Time::unscaledTime - _blinkStart, 1.0 / caretBlinkRate) < 0.5 / caretBlinkRate);
    t->caret.visible = on;
    t->caret.width = caretWidth;
    t->caret.color = caretColor;
  }
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty());
}

void InputField::LateUpdate() {
  Selectable::LateUpdate();
  Refresh();
}

void InputField::OnDisable() {
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::OnDestroy() {
  // Keeps the static hooks from calling into a destroyed field.
  if (gFocused == this) gFocused = nullptr;
}

// A press may bring both a click and a select; the `_focused` test in ActivateInputField makes the
// second call do nothing.
void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }
void InputField::OnSelect() { ActivateInputField(); }
void InputField::OnDeselect() { DeactivateInputField(); }

void InputField::DeclareFields(Fields<InputField>& f) {
  DeclareSelectableFields(f);
  f("text", &InputField::text)("characterLimit", &InputField::characterLimit)(
      "textComponent", &InputField::textComponent)("placeholder", &InputField::placeholder)(
      "caretBlinkRate", &InputField::caretBlinkRate)("caretWidth", &InputField::caretWidth)(
      "caretColor", &InputField::caretColor)("readOnly", &InputField::readOnly);
  f.Enum("contentType", &InputField::contentType,
         {{"Standard", ContentType::Standard},
          {"IntegerNumber", ContentType::IntegerNumber},
          {"DecimalNumber", ContentType::DecimalNumber},
          {"Alphanumeric", ContentType::Alphanumeric},
          {"Name", ContentType::Name},
          {"EmailAddress", ContentType::EmailAddress},
          {"Password", ContentType::Password}});
}

}  // namespace engine
