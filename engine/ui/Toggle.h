#pragma once
// On/off switches; in a group at most one is on (exactly one unless allowSwitchOff).
#include <vector>

#include "engine/ui/Selectable.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
  VELMAR_COMPONENT(Toggle)
 public:
  enum class ToggleTransition { None, Fade };
  bool isOn = true;  // set it through SetIsOn so the group and listeners hear of it
  Ref<ToggleGroup> group;
  Ref<Graphic> graphic;  // the checkmark, faded in when on
  ToggleTransition toggleTransition = ToggleTransition::Fade;
  UiEvent<bool> onValueChanged;

  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);
  void SetGroup(ToggleGroup* g);

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnPointerClick(PointerEventData& e) override;
  static void DeclareFields(Fields<Toggle>& f);

 private:
  friend class ToggleGroup;
  void Set(bool value, bool notify);
  void PlayEffect(bool instant);
  ToggleGroup* _registered = nullptr;
  bool _shownOn = false;
  bool _hasShown = false;
};

class ToggleGroup : public Component {
  VELMAR_COMPONENT(ToggleGroup)
 public:
  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  void ActiveToggles(std::vector<Toggle*>& out) const;
  void SetAllTogglesOff(bool notify = true);
  // Turns the others off (a group with no switch-off starts with its first toggle on).
  void NotifyToggleOn(Toggle* toggle, bool notify = true);
  void EnsureValidState();

  void Start() override;
  static void DeclareFields(Fields<ToggleGroup>& f) { f("allowSwitchOff", &ToggleGroup::allowSwitchOff); }

 private:
  friend class Toggle;
  std::vector<Toggle*> _toggles;  // enabled members, in enabling order
};

}  // namespace engine
