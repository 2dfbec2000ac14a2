#pragma once
// Automation commands for the interface (docs/automation.md), all working headless:
//   tap PATH                      press and release at the element's centre
//   drag PATH DX DY [SECONDS]     press at the centre, move by DX, DY screen pixels (+DY is down)
//                                 over SECONDS of real time (default 0.25), release
//   expect-text PATH "TEXT"       the element's text (its Text, or an input field's) equals TEXT
//   expect-shown PATH             active, under a canvas, not faded out, not clipped away
//   expect-hidden PATH            the opposite
// Taps and drags use pointer id 9 so they never mix with the mouse (0) or real fingers.
namespace engine {
void RegisterUiScriptCommands();
}
