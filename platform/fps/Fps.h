#pragma once
// Entry point of the first-person package.
namespace platform::fps {
// Registers every component of the package, the item and unit type loaders, and the automation
// commands (docs in platform/fps/README.md):
//   aim-at PATH          turn the player's view to the object's position
//   hold BUTTON SECONDS  hold a named button ("Attack", "Jump", ...) for game seconds
//   look DX DY           turn the view by DX degrees right and DY degrees up
// Safe to call more than once.
void RegisterComponents();
}  // namespace platform::fps
