/*
 * Tracks which finger holds each on-screen control and answers axis and button queries for the
 * controls as a group. Controls join a shared list in Awake and leave it in OnDestroy; the list
 * holds engine refs, so each entry is resolved before use. Derived pointer handlers go through
 * Capture and Release, which change the pointer id first and then call the derived hook. Group
 * queries walk the list and skip disabled controls, and a static input source passes the button
 * state on to the first-person input.
 */
#include "platform/touch/TouchControl.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/fps/FpsInput.h"

namespace platform::touch {
namespace {

std::vector<engine::Ref<TouchControl>>& Known() {
  static std::vector<engine::Ref<TouchControl>> known;
  return known;
}

// Hands the buttons to the first-person input as one more source. The stick's and the pad's axes
// go through the input's mobile callbacks instead, which the game attaches while it wants them.
class TouchButtonSource : public fps::InputSource {
 public:
  float GetAxis(std::string_view) const override { return 0.0f; }
  bool GetButton(std::string_view name) const override { return TouchControls::GetButton(name); }
};

// Depth first, parent before children. An object with the right name but no control on it does not
// end the search; its children are still tried.
TouchControl* SearchTree(engine::GameObject* o, std::string_view name) {
  if (o->name() == name)
    if (auto* c = o->GetComponent<TouchControl>()) return c;
  for (auto& child : o->children())
    if (auto* c = SearchTree(child.get(), name)) return c;
  return nullptr;
}

template <class F> bool AnyActive(F&& test) {
  for (auto& ref : Known())
    if (TouchControl* c = ref.Get(); c && c->IsActiveAndEnabled() && test(*c)) return true;
  return false;
}

}  // namespace

// With frameCount at 41, an event during the frame is stamped 41 and one between frames 42, so the
// coming frame sees it.
long long TouchControl::InputFrame() { return engine::Time::frameCount + (engine::World::Get().InFrame() ? 0 : 1); }

void TouchControl::Awake() { TouchControls::Add(this); }
void TouchControl::OnDestroy() { TouchControls::Remove(this); }

void TouchControl::OnEnable() {
  TouchControls::ConnectInput();
  SetGraphicsAlpha(1.0f);
}

void TouchControl::OnDisable() {
  Release();
  // Only the component was switched off: the control stays on screen, dimmed.
  if (gameObject()->activeInHierarchy()) SetGraphicsAlpha(disabledAlpha);
}

// The id is cleared before the hook runs, so OnReleased sees a free control and a second Release
// does nothing.
void TouchControl::Release() {
  if (_pointerId == kNoPointer) return;
  _pointerId = kNoPointer;
  OnReleased();
}

// A repeated call from the holding pointer returns true without running OnCaptured again; another
// finger gets false and changes nothing.
bool TouchControl::Capture(const engine::PointerEventData& e) {
  if (_pointerId != kNoPointer) return _pointerId == e.pointerId;
  _pointerId = e.pointerId;
  OnCaptured(e);
  return true;
}

// At a scale factor of 2, a 30 pixel drag is 15 units. Without a canvas, or with a scale of 0 or
// less, pixels pass through unchanged, which also avoids dividing by zero.
glm::vec2 TouchControl::ToCanvasUnits(glm::vec2 pixels) const {
  auto* rt = dynamic_cast<engine::RectTransform*>(transform());
  engine::Canvas* canvas = rt ? rt->rootCanvas() : nullptr;
  float scale = canvas ? canvas->scaleFactor() : 1.0f;
  return scale > 0.0f ? pixels / scale : pixels;
}

void TouchControl::SetGraphicsAlpha(float alpha) {
  std::vector<engine::Graphic*> graphics;
  gameObject()->GetComponentsInChildren(graphics, true);
  for (engine::Graphic* g : graphics) g->CrossFadeAlpha(alpha, 0.0f);
}

TouchControl* TouchControls::Get(std::string_view name) {
  for (auto& ref : Known())
    if (TouchControl* c = ref.Get(); c && c->name() == name) return c;
  // Hidden from the start, so never awake: look through the loaded scenes.
  engine::World& w = engine::World::Get();
  for (engine::Scene* scene : {&w.activeScene(), &w.persistentScene()})
    for (auto& root : scene->roots())
      if (TouchControl* c = SearchTree(root.get(), name)) return c;
  return nullptr;
}

bool TouchControls::SetActive(std::string_view name, bool active) {
  TouchControl* c = Get(name);
  if (!c) return false;
  c->gameObject()->SetActive(active);
  return true;
}

bool TouchControls::SetEnabled(std::string_view name, bool enabled) {
  TouchControl* c = Get(name);
  if (!c) return false;
  c->SetEnabled(enabled);
  return true;
}

float TouchControls::GetAxis(std::string_view axis) {
  float sum = 0.0f;
  for (auto& ref : Known())
    if (TouchControl* c = ref.Get(); c && c->IsActiveAndEnabled()) sum += c->AxisValue(axis);
  return sum;
}

bool TouchControls::GetButton(std::string_view button) {
  return AnyActive([&](const TouchControl& c) { return c.ButtonHeld(button); });
}
bool TouchControls::GetButtonDown(std::string_view button) {
  return AnyActive([&](const TouchControl& c) { return c.ButtonDown(button); });
}
bool TouchControls::GetButtonUp(std::string_view button) {
  return AnyActive([&](const TouchControl& c) { return c.ButtonUp(button); });
}

// Disabled controls are included here, unlike in the queries; those without a finger return early
// from Release.
void TouchControls::ReleaseAll() {
  for (auto& ref : Known())
    if (TouchControl* c = ref.Get()) c->Release();
}

void TouchControls::Add(TouchControl* control) {
  auto& k = Known();
  std::erase_if(k, [](const engine::Ref<TouchControl>& r) { return !r; });
  k.emplace_back(control);
}

void TouchControls::Remove(TouchControl* control) {
  std::erase_if(Known(), [&](const engine::Ref<TouchControl>& r) { return !r || r.Get() == control; });
}

void TouchControls::ConnectInput() {
  // Static, because the input is handed its address and needs it to outlive any single control.
  static TouchButtonSource source;
  fps::FpsInput::AddSource(&source);
}

}  // namespace platform::touch
