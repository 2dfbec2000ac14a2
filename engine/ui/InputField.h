#pragma once
// A one-line text entry. A press focuses it and asks the input module for text input (the
// on-screen keyboard, the system's composition); typed text arrives through the static hooks the
// input module calls (OnTextInput with the UTF-8 of SDL's text events, OnKeyBackspace,
// OnKeySubmit) and goes to the focused field. Focus ends on submit or a press elsewhere, which
// sends onEndEdit. characterLimit counts characters (code points), not bytes.
#include <functional>
#include <string>

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

class InputField : public Selectable, public IPointerClickHandler, public ISelectHandler, public IDeselectHandler {
  VELMAR_COMPONENT(InputField)
 public:
  enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password };
  std::string text;
  int characterLimit = 0;  // 0: no limit
  ContentType contentType = ContentType::Standard;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;      // shown while the text is empty
  float caretBlinkRate = 0.85f;  // blinks per second; 0 keeps it on
  float caretWidth = 2.0f;
  Color caretColor{0.91f, 0.93f, 0.94f, 1.0f};
  bool readOnly = false;
  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;

  bool isFocused() const { return _focused; }
  void ActivateInputField();
  void DeactivateInputField();
  // Replaces the text (cut to the limit and the content type); notifies when it changed.
  void SetText(const std::string& value);
  void SetTextWithoutNotify(const std::string& value);
  // Appends what the content type and the limit allow.
  void Insert(const std::string& utf8);
  void Backspace();

  // The focused field, or nullptr.
  static InputField* focused();
  // Hooks for the input module; they do nothing while no field is focused.
  static void OnTextInput(const std::string& utf8);
  static void OnKeyBackspace();
  static void OnKeySubmit();

  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;
  void OnPointerClick(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  static void DeclareFields(Fields<InputField>& f);

 private:
  bool Accepts(char32_t cp, const std::string& current) const;
  void Filter(const std::string& in, std::string& out) const;
  void Refresh();
  bool _focused = false;
  double _blinkStart = 0;
};

}  // namespace engine
