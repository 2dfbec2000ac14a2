/*
 * Declares the components through which the player picks a map, a mode and a level, and the calls
 * that enter and leave a mission. A map button holds its index, scene name and lock flag, and
 * OnChooseMap on the level screen takes a map's name, index and lock state. The level screen keeps
 * the current choice in private fields and exposes it through plain getters, so code that starts
 * play reads it there. The menu screen holds a pointer to that level screen and has a choose-map
 * handler with the same three values. MenuReturn and LoadBattleScene stand outside the components,
 * so code elsewhere can call them without holding a menu object.
 */
#pragma once
// The main menu and the way into a mission: the menu screen (MapChoosePlane), the level screen
// inside it (MapLevelPlane) with its mode switch, map buttons (MapChooseBtn) and the grid of
// level toggles (MapLevelToggle).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/core/GameLanguage.h"
#include "game/core/GameType.h"
#include "game/core/UIBaseWindow.h"

namespace engine {
class RectTransform;
class Sprite;
class ScrollRect;
}  // namespace engine

// A label in the game's five languages, written when it is enabled.
class LocalizedLabel : public engine::Component {
  VELMAR_COMPONENT(LocalizedLabel)
 public:
  std::string english, chineseSimplified, chineseTraditional, japanese, portuguese;
  static void DeclareFields(engine::Fields<LocalizedLabel>& f) {
    // The quoted keys are the registered names and are independent of the C++ member names.
    // Renaming a member leaves its key alone, while changing a key breaks whatever refers to the
    // field by that name.
    f("english", &LocalizedLabel::english)("chineseSimplified", &LocalizedLabel::chineseSimplified)(
        "chineseTraditional", &LocalizedLabel::chineseTraditional)("japanese", &LocalizedLabel::japanese)(
        "portuguese", &LocalizedLabel::portuguese);
  }
  // Returns a reference, so the result must be a string that outlives the call, such as one of the
  // members above. Copy it if it has to outlast the label.
  const std::string& For(GameLanguage language) const;
  void OnEnable() override;
};

// What the menu does when the start scene comes back from a mission: select the next level or
// the same one again. Kept on the boot object (LoadingOnces), cleared when used.
struct MenuReturn {
  // A mission ended: a win opens the next level on its map (up to 40) and asks for it, a loss
  // asks for the same level again.
  static void RecordMissionEnd(bool isWin);
};

// The one place a mission's battle scene is loaded from the menus; the match is chosen first
// (MatchState::Begin).
void LoadBattleScene(const std::string& sceneName);

class MapChooseBtn : public engine::Component {
  VELMAR_COMPONENT(MapChooseBtn)
 public:
  int mapIndex = 1;
  // Not listed in DeclareFields, so a button starts unlocked and stays so until code writes this
  // flag.
  bool _isLocked = false;
  // Registered as a field, hence a Ref. The private raw pointers further down are not registered
  // and start as null.
  engine::Ref<engine::Graphic> lockedImg;
  std::string targetSceneName = "Scene1";
  static void DeclareFields(engine::Fields<MapChooseBtn>& f) {
    f("mapIndex", &MapChooseBtn::mapIndex)("targetSceneName", &MapChooseBtn::targetSceneName)("lockedImg",
                                                                                              &MapChooseBtn::lockedImg);
  }
  const std::string& Mapname() const { return _mapName; }
  bool IsSelected() const { return _isSelected; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void CheckIsLocked();
  // Takes the name by value, so the handler has its own string and does not depend on the sender's
  // copy staying alive.
  void OnSelectedMapChanged(std::string mapName);
  void OnUnlockMapByCost();

 private:
  engine::GameObject* _mapNameImg = nullptr;
  engine::GameObject* _selectedImg = nullptr;
  engine::Button* _mapbtn = nullptr;
  bool _isSelected = false;
  std::string _mapName;
};

class MapLevelToggle : public engine::Component {
  VELMAR_COMPONENT(MapLevelToggle)
 public:
  // Both text colours are opaque. The locked one is dimmer, with channels of 0.55 to 0.65 against
  // 0.91 to 0.937 for the unlocked one.
  engine::Color _unlockLevelTxtColor{0.91f, 0.925f, 0.937f, 1};
  engine::Color _lockedLevelTxtColor{0.55f, 0.6f, 0.65f, 1};
  // Shared ownership lets the toggles of a grid hold the same sprites without one of them being
  // responsible for freeing them.
  std::shared_ptr<engine::Sprite> _lockedBgSprite, _unlockedBgSprite, _lockedStarSprite, _unlockedStarSprite;
  static void DeclareFields(engine::Fields<MapLevelToggle>& f);

  int MapLevelIndex() const { return _mapLevelIndex; }
  // Stores the number only. Text, star, background and lock state are left as they were, so this
  // alone does not redraw the toggle.
  void SetMapLevelIndex(int level) { _mapLevelIndex = level; }
  engine::Toggle* toggle() const { return _mapToggle; }
  bool IsLocked() const { return _isLocked; }
  void Awake() override;
  void SetMapNowLevel(int nowMapIndex, int mapLevel, int levelStars);
  void SetIsOn(bool on);

 private:
  engine::Toggle* _mapToggle = nullptr;
  engine::Image* _toggleBg = nullptr;
  engine::Image* _starImg = nullptr;
  engine::Text* _mapLevel = nullptr;
  engine::Color _starColor;
  // Zero until a level is assigned, whereas the level screen's selection starts at 1, so a fresh
  // toggle does not match the default selection.
  int _mapLevelIndex = 0;
  bool _isLocked = false;
};

class MapLevelPlane : public engine::Component {
  VELMAR_COMPONENT(MapLevelPlane)
 public:
  static MapLevelPlane* instance;
  float middleLevelToRightPixelUnit = -35.0f;
  // Unlike the offset above, this is not registered in DeclareFields, so it stays 1334 unless code
  // assigns it.
  float screenWidth = 1334.0f;
  static void DeclareFields(engine::Fields<MapLevelPlane>& f) {
    f("middleLevelToRightPixelUnit", &MapLevelPlane::middleLevelToRightPixelUnit);
  }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void OnChooseMap(const std::string& mapName, int chooseMapIndex, bool isLocked);
  void UpdateMapGrid();
  void UnlockMap();
  void ChooseGameType(GameType type);
  void SetTypePlaneOpen(bool open);
  void SetMapGridPosition(int mapIndex);

  // The choice play starts: the shown map, its scene and the selected level.
  GameType CurrentGameType() const { return _currentGameType; }
  const std::string& MapName() const { return _mapName; }
  const std::string& TargetSceneName() const { return _targetSceneName; }
  int SelectedLevel() const { return _selectedLevel; }
  bool IsLocked() const { return _isLocked; }
  // This setter and the next only store their value. Neither looks at _isLocked or at the toggles,
  // so a stored choice says nothing about whether the map may be played.
  void SetTargetSceneName(const std::string& scene) { _targetSceneName = scene; }
  void SetSelectedLevel(int level) { _selectedLevel = level; }
  // Hands out the live vector, not a copy. The pointers in it carry no ownership, and later
  // changes to the list show through the reference.
  const std::vector<MapLevelToggle*>& Levels() const { return _mapLevelList; }

 private:
  void WriteModeTexts();
  void ApplyWideLayout();
  void ModeAnimation();
  void ShowLeftColumn();
  const std::vector<MapChooseBtn*>& CurrentList() const;

  int _eachMapLevel = 20;
  // Buttons are kept in one list per mode. CurrentList returns a reference to a list, so walking
  // it costs no copy.
  std::vector<MapChooseBtn*> _mapList_Normal, _mapList_Defuse;
  engine::GameObject* _lockTipsPlane = nullptr;
  engine::Image* _silderFillAmount = nullptr;
  engine::Text* _starTxtFillAmountNum = nullptr;
  engine::Button* _watchBtn = nullptr;
  std::vector<MapLevelToggle*> _mapLevelList;
  engine::RectTransform* _mapLevelGrid = nullptr;
  engine::RectTransform* _mapButtonGrid = nullptr;
  engine::RectTransform* _mapButtonGrid_Defuse = nullptr;
  engine::RectTransform* _mapContent = nullptr;
  engine::RectTransform* _leftContent = nullptr;
  engine::Button* _normalModeBtn = nullptr;
  engine::Button* _defuseModeBtn = nullptr;
  engine::GameObject* _gameTypeDownPlane = nullptr;
  engine::Text* _gameTypeTxt = nullptr;
  engine::Text* _normalModeTxt = nullptr;
  engine::Text* _defuseModeTxt = nullptr;
  engine::Transform* _gameTypeArrow = nullptr;
  engine::GameObject* _normalSelectedImg = nullptr;
  engine::GameObject* _defuseSelectedImg = nullptr;
  engine::Button* _chooseGameTypeBtn = nullptr;
  engine::GameObject* _modeAnimationImg = nullptr;
  engine::ScrollRect* _mapBtnsScrollRect = nullptr;
  // Starts equal to screenWidth, so the two widths agree until one of them is written.
  float _initScreenWidth = 1334.0f;
  // This is the four-letter text "null", not an empty string, so empty() is false here even before
  // a map is chosen. It also differs from _mapName, which starts empty.
  std::string _oldChooseMapName = "null";
  std::string _buyMapName;
  GameType _currentGameType = GameType::Normal;
  bool _isChangedWidth = false;
  std::string _mapName;
  int _choosedMapBtnIndex = 40;
  bool _isLocked = false;
  // The same default as MapChooseBtn::targetSceneName. Together with level 1 below it gives the
  // getters a complete choice before any button is pressed.
  std::string _targetSceneName = "Scene1";
  int _selectedLevel = 1;
};

class MapChoosePlane : public UIBaseWindow {
  VELMAR_COMPONENT(MapChoosePlane)
 public:
  static MapChoosePlane* Instance;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

  void ShowMapChoosePlane();
  void HideMapChoosePlane();
  void ChangeBlurryImgState(bool isShow);
  void InitSelfInfo();
  void OnChooseMapEvent(std::string mapName, int mapIndex, bool isLocked);
  void OnClickPlayBtn();
  void OnClickLobbyBtn();
  void OnClickSettingBtn();
  void OnClickRateBtn();
  void OnClickVideoRewardBtn();
  // Null until _mapLevelScr is assigned, so test the result before calling through it.
  MapLevelPlane* MapLevelScr() const { return _mapLevelScr; }
  bool IsLevelScreenOpen() const;

 private:
  void CheckVideoButton();
  void PlayMenuMusic();
  engine::Button* _playBtn = nullptr;
  engine::Button* _settingBtn = nullptr;
  engine::Button* _videoRewardBtn = nullptr;
  engine::Button* _rateBtn = nullptr;
  engine::Button* _lobbyBtn = nullptr;
  engine::GameObject* _blurryImg = nullptr;
  engine::GameObject* _topPlane = nullptr;
  engine::GameObject* _bottomPlane = nullptr;
  engine::Image* _selfHeadImg = nullptr;
  engine::Text* _selfNameTxt = nullptr;
  engine::Image* _countryBg = nullptr;
  engine::Text* _coinTxt = nullptr;
  MapLevelPlane* _mapLevelScr = nullptr;
  int _currentMapIndex = 0;
  // Kept as a member so that its value survives from one call to the next.
  bool _wasCovered = false;
};

// Called by RegisterMenuComponents, so callers of that function need not call this one as well.
void RegisterMapChooseComponents();
