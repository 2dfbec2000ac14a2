#pragma once
// A held button ("Attack", "Reload", "Jump" ...). It is held while its finger is down, even after
// the finger slid off it; a tap shorter than a frame still reads as held for its frame, so the
// player sees every press. The pressed look is a tint on the object's own graphic.
#include "platform/touch/TouchControl.h"

namespace platform::touch {

class TouchButton : public TouchControl,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler,
                    public engine::IInitializePotentialDragHandler,
                    public engine::IDragHandler {
  VELMAR_COMPONENT(TouchButton)
 public:
  std::string buttonName;  // the input button it drives; empty: the object's name
  engine::Color pressedTint{0.72f, 0.72f, 0.72f, 1.0f};

  const std::string& button() const { return buttonName.empty() ? name() : buttonName; }
  bool IsHeld() const;
  bool WasPressedThisFrame() const { return _downFrame == InputFrame(); }
  bool WasReleasedThisFrame() const { return _upFrame == InputFrame(); }

  bool ButtonHeld(std::string_view b) const override { return b == button() && IsHeld(); }
  bool ButtonDown(std::string_view b) const override { return b == button() && WasPressedThisFrame(); }
  bool ButtonUp(std::string_view b) const override { return b == button() && WasReleasedThisFrame(); }

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  // Owning the drag keeps a scroll view or pad above from taking the finger away.
  void OnInitializePotentialDrag(engine::PointerEventData& e) override { e.useDragThreshold = false; }
  void OnDrag(engine::PointerEventData&) override {}

  static void DeclareFields(engine::Fields<TouchButton>& f);

 protected:
  void OnCaptured(const engine::PointerEventData& e) override;
  void OnReleased() override;

 private:
  long long _downFrame = -1;
  long long _upFrame = -1;
};

}  // namespace platform::touch
