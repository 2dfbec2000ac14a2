#pragma once
// Automation commands of the window system (docs/automation.md):
//   push-window TYPE / pop-window     the scene's main stack (the battle stack in a battle)
//   popup-push TYPE / popup-pop       the start scene's overlay stack
//   expect-window TYPE                the top of the main (or battle) stack; UnKnown when empty;
//                                     fails when that screen's template could not be built
//   toast TEXT                        shows a toast for 2 s
void RegisterWindowScriptCommands();
