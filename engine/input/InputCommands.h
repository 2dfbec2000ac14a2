#pragma once
// Automation commands for keys and the mouse (docs/automation.md):
//   key NAME [SECONDS]   press, hold for SECONDS of game time (default: one frame), release
//   key-down NAME        press and keep holding
//   key-up NAME          release
//   mouse-move DX DY     relative mouse motion in pixels, as a look drag
namespace engine {
void RegisterInputCommands();
}
