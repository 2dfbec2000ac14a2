/*
 * Declares the components of the settings and quit screens, with pointers to their widgets and the
 * handlers for clicks and slider moves. Setting and QuitGame build on UIBaseWindow, while the
 * sensitivity slider is a plain component with its own Awake and OnEnable. The widget pointers
 * start as null, so they must be set before a handler uses them.
 */
#pragma once
// The settings screen (music, sound, crosshair, look sensitivity, version; quitting in the
// menus, reloading and the main menu in battle) and the quit screen.
#include <memory>

#include "engine/core/Reflection.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/core/UIBaseWindow.h"

class Setting : public UIBaseWindow {
  VELMAR_COMPONENT(Setting)
 public:
  std::shared_ptr<engine::Sprite> _onBgSprite, _offBgSprite;
  static void DeclareFields(engine::Fields<Setting>& f) {
    // Each pair ties a text name to the member that holds the sprite; a further sprite to be
    // reflected needs its own pair here.
    f("_onBgSprite", &Setting::_onBgSprite)("_offBgSprite", &Setting::_offBgSprite);
  }
  void Awake() override;
  void OnEnable() override;

  void OnClickCloseBtn();
  void OnClickReloadBtn();
  void OnClickMainInterFaceBtn();
  void OnClickLeaveGame();
  void OnClickMusicToggleBtn();
  void OnClickSoundToggleBtn();
  void OnClickCrossHairToggleBtn();
  void OnMusicToggleChanged(bool isOn);
  void OnSoundToggleChanged(bool isOn);
  // The caller passes the state and both images of a toggle, so the music, sound and crosshair
  // buttons can share this one routine.
  void UpdateButtonToggle(bool isOn, engine::Image* targetMark, engine::Image* targetBottomBg);
  bool IsInBattle() const;

 private:
  engine::Button* _btnClose = nullptr;
  engine::Button* _btnReloadGame = nullptr;
  engine::Button* _btnMainInterFace = nullptr;
  engine::Button* _musicToggle = nullptr;
  engine::Button* _soundToggle = nullptr;
  engine::Button* _crossHairToggle = nullptr;
  engine::Button* _moreGameBtn = nullptr;
  engine::Button* _leaveGameBtn = nullptr;
  engine::Image* _toggleBottom_Music = nullptr;
  engine::Image* _isOnToggleMark_Music = nullptr;
  engine::Image* _toggleBottom_Sound = nullptr;
  engine::Image* _isOnToggleMark_Sound = nullptr;
  engine::Image* _toggleBottom_CrossHair = nullptr;
  engine::Image* _isOnToggleMark_CrossHair = nullptr;
  engine::Text* _versionTxt = nullptr;
  // The three flags start as on and hold that value until other code assigns them.
  bool _isMusicOn = true;
  bool _isSoundOn = true;
  bool _isCrossHairOn = true;
};

class SensivitySlider : public engine::Component {
  VELMAR_COMPONENT(SensivitySlider)
 public:
  void Awake() override;
  void OnEnable() override;
  void OnSliderValueChanged(float value);

 private:
  engine::Slider* _sliderSensivity = nullptr;
  engine::Text* _textSensitivity = nullptr;
};

class QuitGame : public UIBaseWindow {
  VELMAR_COMPONENT(QuitGame)
 public:
  void Awake() override;
  void OnEnable() override;
  void QuitPlaneState();
  void OnClikNoQuitBtn();
  void OnClickQuitGameBtn();

 private:
  engine::GameObject* _middleQuitPlane = nullptr;
  engine::GameObject* _downQuitPlane = nullptr;
};

// The game's version as the build sets it.
const char* GameVersion();

void RegisterSettingsComponents();
