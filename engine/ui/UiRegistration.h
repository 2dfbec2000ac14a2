#pragma once
// Makes the toolkit available to templates and scenes: every component type, the sprite and
// texture loaders. Safe to call more than once.
namespace engine {
void RegisterUiComponents();
// Creates an interface element (an object with a RectTransform) under `parent`, or at the root
// of the active scene. It is awake and active at once when its place is active.
class GameObject;
class Transform;
GameObject* CreateUiObject(const char* name, Transform* parent = nullptr);
}  // namespace engine
