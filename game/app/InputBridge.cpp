/*
 * Forwards input to the interface by two routes. Touches are read once a frame in the Input phase
 * and become pointer events, while text and key presses arrive through listeners and go straight
 * to InputField.
 */
#include "game/app/InputBridge.h"

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"

using namespace engine;

void InstallInputBridge() {
  // The hooks are added once per process; a second AppServices would otherwise add them again and
  // deliver each tap and character twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Added after the input module's own hook, so it reads this frame's touches.
  World::Get().AddFrameSystem(FramePhase::Input, [] {
    EventSystem& events = EventSystem::current();
    for (const Touch& t : Input::touches()) {
      switch (t.phase) {
        case TouchPhase::Began: events.PointerDown(t.fingerId, t.position); break;
        case TouchPhase::Moved: events.PointerMove(t.fingerId, t.position); break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: events.PointerUp(t.fingerId, t.position); break;
        case TouchPhase::Stationary: break;
      }
    }
  });
  Input::AddTextListener([](const std::string& utf8) { InputField::OnTextInput(utf8); });
  Input::AddKeyListener([](const KeyEvent& k) {
    // Releases are ignored, so one press deletes or submits once.
    if (!k.down) return;
    if (k.scancode == SDL_SCANCODE_BACKSPACE) InputField::OnKeyBackspace();
    if (k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER) InputField::OnKeySubmit();
  });
}
