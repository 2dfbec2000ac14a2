/*
 * Switches a toggle on or off and keeps its group consistent. A click or SetIsOn ends in Set,
 * which has the group turn the others off through NotifyToggleOn, then fades the mark and tells
 * listeners. OnEnable and SetGroup list a toggle in its group's _toggles by raw pointer, and
 * OnDisable takes it out again. LateUpdate catches writes made straight to isOn, but updates the
 * picture alone.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

namespace engine {

void Toggle::SetGroup(ToggleGroup* g) {
  if (_registered && _registered != g) std::erase(_registered->_toggles, this);
  _registered = nullptr;
  group = g;
  if (g && IsActiveAndEnabled()) {
    g->_toggles.push_back(this);
    _registered = g;
    if (isOn) g->NotifyToggleOn(this);
  }
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* g = group.Get(); g && !_registered) {
    g->_toggles.push_back(this);
    _registered = g;
  }
  _hasShown = false;
  PlayEffect(true);
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (_registered) std::erase(_registered->_toggles, this);
  _registered = nullptr;
}

void Toggle::LateUpdate() {
  Selectable::LateUpdate();
  if (!_hasShown || _shownOn != isOn) PlayEffect(false);
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
  if (isOn == value) return;
  isOn = value;
  ToggleGroup* g = _registered;
  if (g && IsActiveAndEnabled()) {
    // The last toggle of a group without switch-off stays on.
    if (isOn || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
      // True when switching off was asked for. isOn is already false here, so AnyTogglesOn found
      // no other lit toggle and isOn goes back to true; listeners are not called, as the value
      // ends where it began.
      bool wasOff = !value;
      isOn = true;
      g->NotifyToggleOn(this, notify);
      if (wasOff) {
        PlayEffect(false);
        return;  // nothing changed
      }
    }
  }
  PlayEffect(false);
  if (notify) onValueChanged.Invoke(isOn);
}

void Toggle::PlayEffect(bool instant) {
  _shownOn = isOn;
  _hasShown = true;
  Graphic* g = graphic.Get();
  if (!g) return;
  float duration = instant || toggleTransition == ToggleTransition::None ? 0.0f : 0.1f;
  g->CrossFadeAlpha(isOn ? 1.0f : 0.0f, duration);
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!isOn);
}

void Toggle::DeclareFields(Fields<Toggle>& f) {
  DeclareSelectableFields(f);
  f("isOn", &Toggle::isOn)("group", &Toggle::group)("graphic", &Toggle::graphic);
  f.Enum("toggleTransition", &Toggle::toggleTransition,
         {{"None", ToggleTransition::None}, {"Fade", ToggleTransition::Fade}});
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(_toggles.begin(), _toggles.end(), [](Toggle* t) { return t->isOn; });
}

void ToggleGroup::ActiveToggles(std::vector<Toggle*>& out) const {
  out.clear();
  for (Toggle* t : _toggles)
    if (t->isOn) out.push_back(t);
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  bool keep = allowSwitchOff;
  allowSwitchOff = true;
  // With allowSwitchOff false, Set would turn the last lit toggle back on, so the flag is raised
  // for the loop and then restored.
  for (std::size_t i = 0; i < _toggles.size(); ++i) _toggles[i]->Set(false, notify);
  allowSwitchOff = keep;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool notify) {
  for (std::size_t i = 0; i < _toggles.size(); ++i) {
    Toggle* t = _toggles[i];
    if (t == toggle || !t->isOn) continue;
    // Written directly, since Set would consult the group again in the middle of the switch.
    t->isOn = false;
    t->PlayEffect(false);
    if (notify) t->onValueChanged.Invoke(false);
  }
}

void ToggleGroup::EnsureValidState() {
  Toggle* firstOn = nullptr;
  for (Toggle* t : _toggles)
    if (t->isOn) {
      firstOn = t;
      break;
    }
  // With several on, the first in list order wins and the rest go off silently. With none on, the
  // first toggle is lit and its listeners are told.
  if (firstOn) {
    NotifyToggleOn(firstOn, false);
  } else if (!allowSwitchOff && !_toggles.empty()) {
    _toggles.front()->isOn = true;
    _toggles.front()->PlayEffect(true);
    _toggles.front()->onValueChanged.Invoke(true);
  }
}

void ToggleGroup::Start() { EnsureValidState(); }

}  // namespace engine
