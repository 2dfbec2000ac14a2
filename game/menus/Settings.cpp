/*
 * Drives the settings window, the look sensitivity slider and the quit prompt. On enable, the
 * settings window and the slider copy saved values from ArchiveData into their controls; a change
 * by the player is written back at once, with no separate save step. Volume and sensitivity
 * changes also go out on the event bus so that running systems can follow them. The settings
 * window serves both menu and battle, and the presence of a UIGameController decides which buttons
 * it shows. Its quit button hands over to the quit prompt on the second pop-up stack.
 */
#include "game/menus/Settings.h"

#include "game/core/LoadingOnces.h"

#include <algorithm>

#include "engine/core/Device.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/RectTransform.h"
#include "game/core/ArchiveData.h"
#include "game/core/AudioManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConst.h"
#include "game/core/GameUtility.h"
#include "game/core/UIMainController.h"
#include "game/core/UIWidgets.h"
#include "game/menus/MapChoose.h"

#ifndef VELMAR_GAME_VERSION
// Fallback for builds that define no version; the label then reads v0.0.0.
#define VELMAR_GAME_VERSION "0.0.0"
#endif

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
// Searches below the component's own transform. The result may be null, and code that uses it
// directly tests for that.
template <class T> T* Find(const engine::Component* c, std::string_view name) {
  return GameUtility::FindDeepChild<T>(c->transform(), name);
}
void Show(engine::Button* b, bool on) {
  if (b) b->gameObject()->SetActive(on);
}
}  // namespace

const char* GameVersion() { return VELMAR_GAME_VERSION; }

// ---- settings

void Setting::Awake() {
  _btnClose = Find<engine::Button>(this, "Button_Close");
  _btnReloadGame = Find<engine::Button>(this, "Button_Reload");
  _btnMainInterFace = Find<engine::Button>(this, "Button_BackMainIn");
  _musicToggle = Find<engine::Button>(this, "Button_Music");
  _soundToggle = Find<engine::Button>(this, "Button_Sound");
  _crossHairToggle = Find<engine::Button>(this, "Button_CrossHair");
  _moreGameBtn = Find<engine::Button>(this, "Button_MoreGame");
  _leaveGameBtn = Find<engine::Button>(this, "Button_QuitGame");
  // The background is the Image on the button's own object, while the check mark is a separate
  // object found by name. UpdateButtonToggle needs both to show one state.
  _toggleBottom_Music = _musicToggle ? _musicToggle->gameObject()->GetComponent<engine::Image>() : nullptr;
  _toggleBottom_Sound = _soundToggle ? _soundToggle->gameObject()->GetComponent<engine::Image>() : nullptr;
  _toggleBottom_CrossHair = _crossHairToggle ? _crossHairToggle->gameObject()->GetComponent<engine::Image>() : nullptr;
  _isOnToggleMark_Music = Find<engine::Image>(this, "Checkmark_Music");
  _isOnToggleMark_Sound = Find<engine::Image>(this, "Checkmark_Sound");
  _isOnToggleMark_CrossHair = Find<engine::Image>(this, "Checkmark_CrossHair");
  _versionTxt = Find<engine::Text>(this, "Text_Version");

  EventTriggerListener::OnClickAddListener(
      _btnClose, [this] { OnClickCloseBtn(); }, false);
  EventTriggerListener::OnClickAddListener(
      _btnReloadGame, [this] { OnClickReloadBtn(); }, false);
  EventTriggerListener::OnClickAddListener(
      _btnMainInterFace, [this] { OnClickMainInterFaceBtn(); }, false);
  EventTriggerListener::OnClickAddListener(
      _leaveGameBtn, [this] { OnClickLeaveGame(); }, false);
  EventTriggerListener::OnClickAddListener(
      _soundToggle, [this] { OnClickSoundToggleBtn(); }, false);
  EventTriggerListener::OnClickAddListener(
      _musicToggle, [this] { OnClickMusicToggleBtn(); }, false);
  EventTriggerListener::OnClickAddListener(
      _crossHairToggle, [this] { OnClickCrossHairToggleBtn(); }, false);
}

// Battle is recognised by its UI controller existing, not by a scene name, so a new battle scene
// needs no change here.
bool Setting::IsInBattle() const { return UIGameController::GetInstance() != nullptr; }

void Setting::OnEnable() {
  const bool battle = IsInBattle();
  Show(_btnReloadGame, battle);
  Show(_btnMainInterFace, battle);
  // The cross-promotion screen is not part of this game yet: its button stays hidden.
  Show(_moreGameBtn, false);
  // Quitting the program is offered only outside battle. Inside one, the reload and main menu
  // buttons take its place.
  Show(_leaveGameBtn, !battle);
  if (_versionTxt) _versionTxt->text = std::string("v") + GameVersion();
  ArchiveData& archive = ArchiveData::GetInstance();
  // The click handlers flip these cached copies, so they must be loaded before a press. Reading
  // them on each enable also picks up values changed while the window was closed.
  _isMusicOn = archive.GetMusicIsOn();
  _isSoundOn = archive.GetSoundIsOn();
  _isCrossHairOn = archive.GetIsNeedCrossHair();
  UpdateButtonToggle(_isMusicOn, _isOnToggleMark_Music, _toggleBottom_Music);
  UpdateButtonToggle(_isSoundOn, _isOnToggleMark_Sound, _toggleBottom_Sound);
  UpdateButtonToggle(_isCrossHairOn, _isOnToggleMark_CrossHair, _toggleBottom_CrossHair);
}

void Setting::UpdateButtonToggle(bool isOn, engine::Image* targetMark, engine::Image* targetBottomBg) {
  if (targetMark)
    if (auto* rt = targetMark->gameObject()->GetComponent<engine::RectTransform>())
      rt->anchoredPosition = {isOn ? -26.0f : 26.0f, 0.0f};
  // The background is handled apart from the mark, so a missing one does not stop the other from
  // updating.
  if (targetBottomBg) targetBottomBg->sprite = isOn ? _onBgSprite : _offBgSprite;
}

void Setting::OnClickMusicToggleBtn() {
  // The flip comes first because both calls after it use the new value: one saves and applies it,
  // the other draws it.
  _isMusicOn = !_isMusicOn;
  OnMusicToggleChanged(_isMusicOn);
  UpdateButtonToggle(_isMusicOn, _isOnToggleMark_Music, _toggleBottom_Music);
}

void Setting::OnClickSoundToggleBtn() {
  _isSoundOn = !_isSoundOn;
  OnSoundToggleChanged(_isSoundOn);
  UpdateButtonToggle(_isSoundOn, _isOnToggleMark_Sound, _toggleBottom_Sound);
}

void Setting::OnClickCrossHairToggleBtn() {
  _isCrossHairOn = !_isCrossHairOn;
  // The archive takes this setting as a number, 1 or 0. No event is raised here, unlike for music
  // and sound.
  ArchiveData::GetInstance().SetIsNeedCrossHair(_isCrossHairOn ? 1 : 0);
  UpdateButtonToggle(_isCrossHairOn, _isOnToggleMark_CrossHair, _toggleBottom_CrossHair);
}

void Setting::OnMusicToggleChanged(bool isOn) {
  // The order matters: the archive and the audio manager already hold the new state when the event
  // fires, so a listener that reads either sees it. Without an audio manager the choice is still
  // saved.
  ArchiveData::GetInstance().SetMusicIsOn(isOn);
  if (AudioManager::Instance) AudioManager::Instance->SetIsMusicVolumeOn(isOn);
  Bus().TriggerEvent(EventStringEnum::OnVolumeChanged);
}

void Setting::OnSoundToggleChanged(bool isOn) {
  ArchiveData::GetInstance().SetSoundIsOn(isOn);
  if (AudioManager::Instance) AudioManager::Instance->SetIsSoundVolumeOn(isOn);
  Bus().TriggerEvent(EventStringEnum::OnVolumeChanged);
}

void Setting::OnClickCloseBtn() {
  // The menu controller is tried first, and the battle controller only when there is none. With
  // neither, the press does nothing.
  if (UIMainController* ui = UIMainController::GetInstance()) {
    ui->Pop();
  } else if (UIGameController* game = UIGameController::GetInstance()) {
    game->Pop();
  }
}

// Reads the scene name from GameConst and chooses no new match, so the reload relies on the match
// chosen before this battle.
void Setting::OnClickReloadBtn() { LoadBattleScene(GameConst::GetInstance().GetSceneName()); }

void Setting::OnClickMainInterFaceBtn() { LoadingScenesManager::GetInstance().LoadStartScene(); }

void Setting::OnClickLeaveGame() {
  UIMainController* ui = UIMainController::GetInstance();
  if (!ui) return;
  // The settings window leaves the main stack before the quit prompt goes onto the other one.
  // Cancelling the prompt therefore returns to what lay beneath the settings, not to the settings.
  ui->Pop();
  ui->HttpPush(UIType::QuitGame);
}

// ---- look sensitivity

void SensivitySlider::Awake() {
  _sliderSensivity = GetComponent<engine::Slider>();
  _textSensitivity = Find<engine::Text>(this, "Text_SetValue");
  if (_sliderSensivity) _sliderSensivity->onValueChanged.AddListener([this](float v) { OnSliderValueChanged(v); });
}

void SensivitySlider::OnEnable() {
  const float stored = ArchiveData::GetInstance().GetSensivityValue();
  // Setting the value silently keeps OnSliderValueChanged from running, which would raise the
  // event and write the archive just because the window opened.
  if (_sliderSensivity) _sliderSensivity->SetValueWithoutNotify(stored);
  // The cast drops the fraction rather than rounding: 0.375 shows as 37.
  if (_textSensitivity) _textSensitivity->text = std::to_string(static_cast<int>(stored * 100.0f));
}

void SensivitySlider::OnSliderValueChanged(float value) {
  // A look that does not move at all would leave the player stuck facing one way.
  Bus().TriggerEvent(EventStringEnum::OnSensitivityValueChanged, std::max(value, 0.05f));
  // Only the event carries the lower limit. At 0 the listeners receive 0.05, while the label shows
  // 0 and the archive stores 0, so the handle returns to where the player left it.
  if (_textSensitivity) _textSensitivity->text = std::to_string(static_cast<int>(value * 100.0f));
  ArchiveData::GetInstance().SetSensivityValue(value);
}

// ---- quit

void QuitGame::Awake() {
  _middleQuitPlane = GameUtility::FindDeepChild(transform(), "Image_MiddleContent")
                         ? GameUtility::FindDeepChild(transform(), "Image_MiddleContent")->gameObject()
                         : nullptr;
  _downQuitPlane = GameUtility::FindDeepChild(transform(), "Image_DownContent")
                       ? GameUtility::FindDeepChild(transform(), "Image_DownContent")->gameObject()
                       : nullptr;
  // Both layouts have their own pair of buttons, and all four are wired here, so the handlers work
  // whichever layout is shown.
  for (const char* name : {"Button_ContinuePlay", "Button_DownContinuePlay"})
    EventTriggerListener::OnClickAddListener(
        Find<engine::Button>(this, name), [this] { OnClikNoQuitBtn(); }, true);
  for (const char* name : {"Button_LeaveGame", "Button_DownLeaveGame"})
    EventTriggerListener::OnClickAddListener(
        Find<engine::Button>(this, name), [this] { OnClickQuitGameBtn(); }, true);
}

void QuitGame::OnEnable() { QuitPlaneState(); }

void QuitGame::QuitPlaneState() {
  // No ad front, so no banner: the middle layout.
  if (_middleQuitPlane) _middleQuitPlane->SetActive(true);
  if (_downQuitPlane) _downQuitPlane->SetActive(false);
}

void QuitGame::OnClikNoQuitBtn() {
  UIMainController* ui = UIMainController::GetInstance();
  // The prompt can sit on either stack, so its type is compared with the top of each. If another
  // window is on top of both, nothing is popped.
  if (!ui) return;
  // Opened over the pop-up stack from the settings, or on the main stack by the back key.
  if (ui->GetCurrentHTTPUIType() == UIType::QuitGame) {
    ui->HttpPop();
  } else if (ui->GetCurrentUIType() == UIType::QuitGame) {
    ui->Pop();
  }
}

void QuitGame::OnClickQuitGameBtn() {
  // The program ends a tenth of a second after the press rather than inside the click handler. The
  // callback captures nothing, so it does not depend on this object's fields.
  Invoke(
      "Quit", 0.1, [] { engine::Device::Quit(0); }, true);
}

// These three types are registered here and not by RegisterMenuComponents, so this function needs
// its own call.
void RegisterSettingsComponents() {
  auto& r = engine::ComponentRegistry::Get();
  r.Register<Setting>();
  r.Register<SensivitySlider>();
  r.Register<QuitGame>();
}
