/*
 * Runs the main menu: choosing a mode, a map and a level, and starting the match. MapLevelPlane
 * announces the saved map on the event bus, the MapChooseBtn of that name answers with its index
 * and lock state, and MapChoosePlane passes the answer back to MapLevelPlane::OnChooseMap, which
 * fills the level toggles. The play button then hands the selection to GameConst's match and loads
 * the battle. On the way back, RecordMissionEnd leaves the result in LoadingOnces, which reopens
 * the level screen and picks the level to offer. Choices and progress are kept in ArchiveData.
 */
#include "game/menus/MapChoose.h"

#include "game/core/LoadingOnces.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Sprite.h"
#include "game/core/ArchiveData.h"
#include "game/core/AudioManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConfig.h"
#include "game/core/GameConst.h"
#include "game/core/GameUtility.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIMainController.h"
#include "game/core/UIWidgets.h"
#include "game/menus/Rate.h"
#include "game/menus/Settings.h"
#include "platform/tween/Tweens.h"

using engine::GameObject;

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }

// Looks below the component's own object by name. A template without that child gives null, so the
// callers test what they get.
template <class T> T* Find(const engine::Component* c, std::string_view name) {
  return GameUtility::FindDeepChild<T>(c->transform(), name);
}
GameObject* FindObj(const engine::Component* c, std::string_view name) {
  engine::Transform* t = GameUtility::FindDeepChild(c->transform(), name);
  return t ? t->gameObject() : nullptr;
}
void SetActive(GameObject* g, bool on) {
  if (g) g->SetActive(on);
}
engine::RectTransform* RectOf(const engine::Component* c, std::string_view name) {
  return Find<engine::RectTransform>(c, name);
}
// No ad front is built yet: no rewarded video is ever loaded, so every video offer stays hidden.
bool IsRewardVideoLoaded() { return false; }
}  // namespace

// ---- labels

const std::string& LocalizedLabel::For(GameLanguage language) const {
  switch (language) {
    case GameLanguage::ChineseSimplified: return chineseSimplified;
    case GameLanguage::ChineseTraditional: return chineseTraditional;
    case GameLanguage::Japanese: return japanese;
    case GameLanguage::Portuguese: return portuguese;
    // Any language without a case of its own, English included, gets the English text.
    default: return english;
  }
}

void LocalizedLabel::OnEnable() {
  if (auto* text = GetComponent<engine::Text>()) {
    // The language is read on each enable, so a label that is already showing keeps its old text
    // until it is enabled again. A missing translation falls back to English.
    const std::string& s = For(GameLanguageSetting::Current());
    text->text = s.empty() ? english : s;
  }
}

// ---- the way into a mission and back

void MenuReturn::RecordMissionEnd(bool isWin) {
  GameConst& gc = GameConst::GetInstance();
  if (LoadingOnces* r = LoadingOnces::Instance) {
    // A win and a loss set opposite flags, so exactly one of them is true.
    // MapLevelPlane::OnChooseMap reads them to choose the level and then clears both.
    r->currentLevel = gc.currentMapLevel;
    r->isToNextLevel = isWin;
    r->isRetryCurrentLevel = !isWin;
  }
  if (!isWin || gc.CurrentMapName().empty()) return;
  ArchiveData& archive = ArchiveData::GetInstance();
  const int opened = archive.GetMapLevel(gc.CurrentMapName());
  // The next level is capped at the last one of the map. Winning level 5 with 5 open stores 6;
  // winning level 3 again gives 4, which is below 5 and leaves the save alone.
  const int next = std::min(gc.currentMapLevel + 1, GameConfig::eachMapLevelCount);
  if (next > opened) archive.SetMapLevel(gc.CurrentMapName(), next);
}

void LoadBattleScene(const std::string& sceneName) {
  LoadingScenesManager::GetInstance().LoadSceneThroughLoadingScreen(sceneName);
}

// ---- map buttons

void MapChooseBtn::Awake() {
  _mapNameImg = FindObj(this, "MapName");
  _selectedImg = FindObj(this, "Image_Selected");
  _mapbtn = GetComponent<engine::Button>();
  // The object's name is the map's key: it travels in the events and is compared with the saved
  // map name, so renaming the object in the template breaks the match with old saves.
  _mapName = gameObject()->name();
  // A click only announces the name. This button learns of its own selection through the event,
  // just like the others, which is how the earlier choice loses its mark.
  EventTriggerListener::OnClickAddListener(
      _mapbtn, [this] { Bus().TriggerEvent(EventStringEnum::OnSelectedMapChanged, _mapName); }, true);
}

void MapChooseBtn::OnEnable() {
  // Listening lasts from enable to disable, so the buttons of the hidden mode grid do not react to
  // a choice.
  Bus().AddEventListener(EventStringEnum::OnSelectedMapChanged, this, &MapChooseBtn::OnSelectedMapChanged);
  Bus().AddEventListener(EventStringEnum::OnUnlockMapByMoney, this, &MapChooseBtn::OnUnlockMapByCost);
}

void MapChooseBtn::OnDisable() {
  Bus().RemoveEventListener(EventStringEnum::OnSelectedMapChanged, this, &MapChooseBtn::OnSelectedMapChanged);
  Bus().RemoveEventListener(EventStringEnum::OnUnlockMapByMoney, this, &MapChooseBtn::OnUnlockMapByCost);
}

void MapChooseBtn::OnSelectedMapChanged(std::string mapName) {
  _isSelected = mapName == _mapName;
  SetActive(_selectedImg, _isSelected);
  // The scene name is handed over before CheckIsLocked, which announces the choice, so the level
  // screen already holds the right scene when it handles OnChooseMap.
  if (_isSelected && MapLevelPlane::instance) MapLevelPlane::instance->SetTargetSceneName(targetSceneName);
  CheckIsLocked();
}

void MapChooseBtn::OnUnlockMapByCost() { CheckIsLocked(); }

void MapChooseBtn::CheckIsLocked() {
  _isLocked = GameConst::GetInstance().CheckIsLocked(mapIndex);
  SetActive(_mapNameImg, !_isLocked);
  if (GameObject* lock = lockedImg ? lockedImg->gameObject() : nullptr) lock->SetActive(_isLocked);
  // Only the selected button reports, so a choice raises one OnChooseMap for the map. After an
  // unlock the same path reports the selected map once more with its new lock state.
  if (_isSelected) Bus().TriggerEvent(EventStringEnum::OnChooseMap, _mapName, mapIndex, _isLocked);
}

// ---- level toggles

void MapLevelToggle::DeclareFields(engine::Fields<MapLevelToggle>& f) {
  f("_unlockLevelTxtColor", &MapLevelToggle::_unlockLevelTxtColor)("_lockedLevelTxtColor",
                                                                   &MapLevelToggle::_lockedLevelTxtColor)(
      "_lockedBgSprite", &MapLevelToggle::_lockedBgSprite)("_unlockedBgSprite", &MapLevelToggle::_unlockedBgSprite)(
      "_lockedStarSprite", &MapLevelToggle::_lockedStarSprite)("_unlockedStarSprite",
                                                               &MapLevelToggle::_unlockedStarSprite);
}

void MapLevelToggle::Awake() {
  _mapToggle = GetComponent<engine::Toggle>();
  _toggleBg = Find<engine::Image>(this, "Image_BG");
  _starImg = Find<engine::Image>(this, "Image_Star");
  // The template's star colour is kept here because a locked toggle overwrites it, and
  // SetMapNowLevel needs it again when the level opens.
  if (_starImg) _starColor = _starImg->color;
  _mapLevel = Find<engine::Text>(this, "Text_Level");
  EventTriggerListener::OnToggleValueChangedListener(
      _mapToggle,
      [this](bool on) {
        // The toggle that is switched off reports as well; without the test for on, it could
        // overwrite the new selection with its own level.
        if (on && MapLevelPlane::instance) MapLevelPlane::instance->SetSelectedLevel(_mapLevelIndex);
      },
      false);
}

void MapLevelToggle::SetIsOn(bool on) {
  if (_mapToggle) _mapToggle->SetIsOn(on);
  // The level is passed on directly too, so the selection does not depend on the toggle reporting
  // a change when it was already on.
  if (on && MapLevelPlane::instance) MapLevelPlane::instance->SetSelectedLevel(_mapLevelIndex);
}

void MapLevelToggle::SetMapNowLevel(int nowMapIndex, int mapLevel, int levelStars) {
  (void)levelStars;
  // nowMapIndex is the highest open level of the map, while mapLevel is the map's index counted
  // from 0. With nowMapIndex 4 and mapLevel 2, the toggle of level 5 is locked and reads "3-5".
  _isLocked = _mapLevelIndex > nowMapIndex;
  if (_mapLevel) {
    _mapLevel->color = _isLocked ? _lockedLevelTxtColor : _unlockLevelTxtColor;
    _mapLevel->text = std::to_string(mapLevel + 1) + "-" + std::to_string(_mapLevelIndex);
  }
  if (_toggleBg) _toggleBg->sprite = _isLocked ? _lockedBgSprite : _unlockedBgSprite;
  if (_starImg) {
    _starImg->sprite = _isLocked ? _lockedStarSprite : _unlockedStarSprite;
    _starImg->color = _isLocked ? _lockedLevelTxtColor : _starColor;
  }
  // A locked level cannot be clicked, so the player can select open levels only.
  if (_mapToggle) _mapToggle->interactable = !_isLocked;
}

// ---- the level screen

MapLevelPlane* MapLevelPlane::instance = nullptr;

void MapLevelPlane::Awake() {
  instance = this;
  _eachMapLevel = GameConfig::eachMapLevelCount;
  _lockTipsPlane = FindObj(this, "LevelLockedTips");
  _silderFillAmount = Find<engine::Image>(this, "Image_SilderFillAmount");
  _starTxtFillAmountNum = Find<engine::Text>(this, "Text_FillAmount");
  _watchBtn = Find<engine::Button>(this, "Button_WatchAds");
  _mapLevelGrid = RectOf(this, "MapLevelGrid");
  _mapButtonGrid = RectOf(this, "MapGrid");
  _mapButtonGrid_Defuse = RectOf(this, "MapGrid_Defuse");
  _mapContent = RectOf(this, "MapLevelContent");
  _leftContent = RectOf(this, "LeftContent");
  _normalModeBtn = Find<engine::Button>(this, "Button_NormalMode");
  _defuseModeBtn = Find<engine::Button>(this, "Button_DefuseMode");
  _gameTypeDownPlane = FindObj(this, "TypePlane");
  _gameTypeTxt = Find<engine::Text>(this, "Text_ChoosedType");
  _normalModeTxt = Find<engine::Text>(this, "Text_NormalMode");
  _defuseModeTxt = Find<engine::Text>(this, "Text_DefuseMode");
  _gameTypeArrow = GameUtility::FindDeepChild(transform(), "Image_GameTypeArrow");
  // Both buttons have a child named Image_Selected, so the search starts at the button and not at
  // the screen, where it would find the same one twice.
  if (_normalModeBtn) _normalSelectedImg = FindObj(_normalModeBtn, "Image_Selected");
  if (_defuseModeBtn) _defuseSelectedImg = FindObj(_defuseModeBtn, "Image_Selected");
  _chooseGameTypeBtn = Find<engine::Button>(this, "Button_OpenType");
  _modeAnimationImg = FindObj(this, "Image_ModeBg");
  _mapBtnsScrollRect = Find<engine::ScrollRect>(this, "MapScrollect");

  EventTriggerListener::OnClickAddListener(
      _watchBtn,
      [this] {
        // The map is noted only when a video can be played, and UnlockMap prefers the noted map
        // over the one on show.
        if (!IsRewardVideoLoaded()) return;
        _buyMapName = GameConst::GetInstance().CurrentMapName();
      },
      true);
  EventTriggerListener::OnClickAddListener(
      _normalModeBtn, [this] { ChooseGameType(GameType::Normal); }, true);
  EventTriggerListener::OnClickAddListener(
      _defuseModeBtn, [this] { ChooseGameType(GameType::Defuse); }, true);
  EventTriggerListener::OnClickAddListener(
      _chooseGameTypeBtn, [this] { SetTypePlaneOpen(!(_gameTypeDownPlane && _gameTypeDownPlane->activeSelf())); },
      true);

  // The level grid is built from its template once per screen object.
  auto tpl = ResourceManager::GetInstance().GetMapLevelToggle();
  auto* group = _mapLevelGrid ? _mapLevelGrid->gameObject()->GetComponent<engine::ToggleGroup>() : nullptr;
  if (tpl && _mapLevelGrid) {
    // Levels count from 1, and this number is what the toggles compare, display and pass on as the
    // selected level.
    for (int i = 1; i <= _eachMapLevel; ++i) {
      GameObject* g = engine::Templates::Clone(*tpl->root, _mapLevelGrid);
      g->SetName("Toggle_Map" + std::to_string(i));
      g->transform()->SetLocalScale({1, 1, 1});
      auto* toggle = g->GetComponent<MapLevelToggle>();
      // A clone without the component stays out of _mapLevelList, so the loops over that list need
      // no null test.
      if (!toggle) continue;
      toggle->SetMapLevelIndex(i);
      // Sharing one group makes the toggles exclude each other, so one level is selected at a
      // time.
      if (group && toggle->toggle()) toggle->toggle()->SetGroup(group);
      _mapLevelList.push_back(toggle);
    }
  }
  // Takes direct children only and keeps their order. The first button found is the map that
  // UpdateMapGrid falls back to.
  auto collect = [](engine::RectTransform* grid, std::vector<MapChooseBtn*>& out) {
    if (!grid) return;
    for (int i = 0; i < grid->childCount(); ++i)
      if (auto* b = grid->GetChild(i)->gameObject()->GetComponent<MapChooseBtn>()) out.push_back(b);
  };
  collect(_mapButtonGrid, _mapList_Normal);
  collect(_mapButtonGrid_Defuse, _mapList_Defuse);
}

void MapLevelPlane::OnDestroy() {
  // The pointer is cleared only by its current owner, so a screen destroyed late does not wipe out
  // its successor.
  if (instance == this) instance = nullptr;
}

const std::vector<MapChooseBtn*>& MapLevelPlane::CurrentList() const {
  return _currentGameType == GameType::Defuse ? _mapList_Defuse : _mapList_Normal;
}

void MapLevelPlane::OnEnable() {
  _currentGameType = ArchiveData::GetInstance().GetGameType();
  // Any saved mode other than Defuse is shown as Normal, since there are just these two map grids.
  if (_currentGameType != GameType::Defuse) _currentGameType = GameType::Normal;
  SetActive(_gameTypeDownPlane, false);
  WriteModeTexts();
  if (_gameTypeArrow) _gameTypeArrow->SetLocalScale({1, -1, 1});
  // The opening work waits 0.02 s. The layout comes first, then the intro, and last the map
  // choice, whose event leads back into OnChooseMap. OnDisable cancels the wait, so a screen
  // closed at once does none of it.
  Invoke(
      "Open", 0.02,
      [this] {
        ApplyWideLayout();
        ModeAnimation();
        UpdateMapGrid();
      },
      true);
}

void MapLevelPlane::OnDisable() { CancelInvoke(); }

void MapLevelPlane::WriteModeTexts() {
  const GameConst& gc = GameConst::GetInstance();
  if (_gameTypeTxt) _gameTypeTxt->text = std::string(gc.GetGameTypeStringDes(_currentGameType));
  if (_normalModeTxt) _normalModeTxt->text = std::string(gc.GetGameTypeStringDes(GameType::Normal));
  if (_defuseModeTxt) _defuseModeTxt->text = std::string(gc.GetGameTypeStringDes(GameType::Defuse));
}

void MapLevelPlane::SetTypePlaneOpen(bool open) {
  SetActive(_gameTypeDownPlane, open);
  // The arrow is flipped vertically: scale 1 means the mode list is open, -1 closed.
  if (_gameTypeArrow) _gameTypeArrow->SetLocalScale({1, open ? 1.0f : -1.0f, 1});
  SetActive(_normalSelectedImg, _currentGameType == GameType::Normal);
  SetActive(_defuseSelectedImg, _currentGameType == GameType::Defuse);
}

void MapLevelPlane::ChooseGameType(GameType type) {
  // A mode change is ignored until a first map has been chosen. Picking the current mode again
  // just closes the list.
  if (type != _currentGameType && !_mapName.empty()) {
    // Forgetting the last map gets UpdateMapGrid past its early return, even when both modes have
    // the same map name saved. The mode has to be set before that call, which reads it to choose
    // the grid and the saved name.
    _oldChooseMapName.clear();
    _currentGameType = type;
    ArchiveData::GetInstance().SetGameType(type);
    UpdateMapGrid();
    WriteModeTexts();
  }
  SetTypePlaneOpen(false);
}

void MapLevelPlane::UpdateMapGrid() {
  const bool defuse = _currentGameType == GameType::Defuse;
  // The grids are switched before the event is sent, because a button listens only while it is
  // enabled.
  if (_mapButtonGrid) _mapButtonGrid->gameObject()->SetActive(!defuse);
  if (_mapButtonGrid_Defuse) _mapButtonGrid_Defuse->gameObject()->SetActive(defuse);
  if (_mapBtnsScrollRect) _mapBtnsScrollRect->content = defuse ? _mapButtonGrid_Defuse : _mapButtonGrid;
  const std::string saved = ArchiveData::GetInstance().GetChooseMapName(_currentGameType);
  // The saved map is already announced, so reopening the screen keeps the level that was selected.
  // An empty name means nothing is saved yet and goes on to the default.
  if (saved == _oldChooseMapName && !saved.empty()) return;
  _oldChooseMapName = saved;
  const auto& list = CurrentList();
  if (list.empty()) return;
  // The first map of the grid is the default. The saved name replaces it only if a button here
  // carries it, so an unknown name in the save still leads to a valid choice.
  std::string name = list.front()->Mapname();
  for (MapChooseBtn* b : list)
    if (b->Mapname() == saved) name = saved;
  Bus().TriggerEvent(EventStringEnum::OnSelectedMapChanged, name);
}

void MapLevelPlane::OnChooseMap(const std::string& mapName, int chooseMapIndex, bool isLocked) {
  // A repeat of the shown map is dropped, which keeps the selected level. The one exception is a
  // map that was locked and now is not, whose lock panel and toggles have to be renewed.
  if (mapName == _mapName && !(_isLocked && !isLocked)) return;
  SetTypePlaneOpen(false);
  _mapName = mapName;
  _choosedMapBtnIndex = chooseMapIndex;
  _isLocked = isLocked;
  SetActive(_lockTipsPlane, false);
  ArchiveData& archive = ArchiveData::GetInstance();
  archive.SetChooseMapName(mapName, _currentGameType);

  const int count = static_cast<int>(_mapLevelList.size());
  const int L = archive.GetMapLevel(mapName);
  // With 30 toggles and a saved level of 7, the levels 1 to 7 are open. A saved value above 31
  // counts as 31, which still leaves the 30 open.
  const int n = std::min(L, count + 1);
  int toSelect = 0;
  if (LoadingOnces* back = LoadingOnces::Instance) {
    // Coming back from a lost level 4 offers level 4 again, from a won one level 5. toSelect stays
    // 0 when there is no mission to return from.
    if (back->isRetryCurrentLevel) {
      toSelect = back->currentLevel;
    } else if (back->isToNextLevel) {
      toSelect = std::min(back->currentLevel + 1, count + 1);
    }
    // The flags are used up here, so the next map chosen by hand opens at its own saved progress.
    back->isToNextLevel = back->isRetryCurrentLevel = false;
  }
  if (_mapLevelGrid) {
    // Moves the grid up to its lower rows from level 21 on: level 20 stays at the top, level 21
    // shifts it by 494. Without a mission result the highest open level decides.
    const bool lower = toSelect > 20 || (toSelect == 0 && n >= 21);
    _mapLevelGrid->anchoredPosition = {0.0f, lower ? 494.0f : 0.0f};
  }
  const int pick = toSelect != 0 ? toSelect : std::min(L, count + 1);
  // The old selection is cleared before the loop, so the level chosen for the previous map does
  // not stay on beside the new one.
  if (auto* group = _mapLevelGrid ? _mapLevelGrid->gameObject()->GetComponent<engine::ToggleGroup>() : nullptr)
    group->SetAllTogglesOff(false);
  for (MapLevelToggle* t : _mapLevelList) {
    // The lock state is set before the toggle is switched on, so the picked level already has its
    // final look and can be clicked.
    t->SetMapNowLevel(n, chooseMapIndex, 0);
    if (t->MapLevelIndex() == pick) t->SetIsOn(true);
  }
  if (isLocked) {
    SetActive(_lockTipsPlane, true);
    if (_watchBtn) _watchBtn->gameObject()->SetActive(IsRewardVideoLoaded());
    const int d = GameConst::GetInstance().DownMapIndexUnlockLevelNum(chooseMapIndex);
    // A map asks for half of the levels of the maps before it. With 30 levels per map, index 3
    // needs 30 * 2 / 2 = 30. Index 1 needs 0, and the test below then avoids a division by zero.
    const int need = (GameConfig::eachMapLevelCount * (chooseMapIndex - 1)) / 2;
    if (_silderFillAmount && need > 0) _silderFillAmount->fillAmount = static_cast<float>(d) / static_cast<float>(need);
    if (_starTxtFillAmountNum) _starTxtFillAmountNum->text = std::to_string(d) + "/" + std::to_string(need);
  }
  SetMapGridPosition(chooseMapIndex);
}

void MapLevelPlane::SetMapGridPosition(int mapIndex) {
  Invoke(
      "MapGridPosition", 0.02,
      [this, mapIndex] {
        engine::RectTransform* content = _currentGameType == GameType::Defuse ? _mapButtonGrid_Defuse : _mapButtonGrid;
        if (!content) return;
        // Rows are 90 apart. Index 2 scrolls to 150, index 0 would give -30 and is held at 0, and
        // the content's height is the upper limit. The grid is looked up when the timer fires, so
        // it belongs to the mode in force then.
        float y = std::max(0.0f, mapIndex * 90.0f - 30.0f);
        y = std::min(y, content->rect().height);
        content->anchoredPosition = {0.0f, y};
      },
      true);
}

void MapLevelPlane::UnlockMap() {
  // The unlock is stored before the event goes out, because the buttons check their lock as soon
  // as they hear it. The selected one then reports its map again, and OnChooseMap removes the lock
  // panel.
  ArchiveData::GetInstance().SetIsUnLockedNum(_buyMapName.empty() ? _mapName : _buyMapName, 1);
  Bus().TriggerEvent(EventStringEnum::OnUnlockMapByMoney);
}

void MapLevelPlane::ApplyWideLayout() {
  if (_isChangedWidth || !_leftContent || !_mapContent) return;
  // The columns are changed once per screen object. A second pass would measure the widened left
  // column and shift things again.
  _isChangedWidth = true;
  if (screenWidth <= _initScreenWidth) return;
  const float margin = std::fabs(middleLevelToRightPixelUnit);
  // Half of the spare width widens the left column and half goes to the right of the levels. With
  // a width of 1600, columns of 400 and 800 and an offset of -40, a is 180: the left column
  // becomes 580 and the level column moves to -220.
  const float a = (screenWidth - _leftContent->rect().width - _mapContent->rect().width - margin) * 0.5f;
  _leftContent->sizeDelta.x = screenWidth - _mapContent->rect().width - a - margin;
  _mapContent->anchoredPosition = {middleLevelToRightPixelUnit - a, 0.0f};
}

void MapLevelPlane::ShowLeftColumn() {
  SetActive(_modeAnimationImg, false);
  if (_leftContent) _leftContent->gameObject()->SetActive(true);
}

void MapLevelPlane::ModeAnimation() {
  // The intro plays until it has been seen to its end once. Without the mode button there is
  // nothing to point at, so the left column appears at once.
  if (ArchiveData::GetInstance().GetHadShowModeAnimation() || !_chooseGameTypeBtn) {
    ShowLeftColumn();
    return;
  }
  SetActive(_modeAnimationImg, true);
  engine::Transform* frame = _chooseGameTypeBtn->transform()->parent();
  if (!frame) frame = _chooseGameTypeBtn->transform();
  using platform::tween::DOScale;
  using platform::tween::Ease;
  // The steps run later, when the screen may be gone, so they hold a Ref and test it before they
  // touch the screen.
  engine::Ref<MapLevelPlane> self(this);
  // Two pulses of the mode button: 0.6 s for the first, then the mode list opens, 1 s for the
  // second, then it closes. Each step starts the next from OnComplete, which keeps the order.
  DOScale(frame, 1.15f, 0.3f).SetEase(Ease::Linear).OnComplete([self, frame] {
    DOScale(frame, 1.0f, 0.3f).SetEase(Ease::Linear).OnComplete([self, frame] {
      if (MapLevelPlane* p = self.Get()) p->SetTypePlaneOpen(true);
      DOScale(frame, 1.1f, 0.5f).SetEase(Ease::Linear).OnComplete([self, frame] {
        DOScale(frame, 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([self] {
          MapLevelPlane* p = self.Get();
          if (!p) return;
          p->SetTypePlaneOpen(false);
          // Marked as seen only at the end, so an intro cut short by leaving the scene plays again
          // next time.
          ArchiveData::GetInstance().SetHadShownModeAnimation();
          p->ShowLeftColumn();
        });
      });
    });
  });
}

// ---- the menu screen

MapChoosePlane* MapChoosePlane::Instance = nullptr;

void MapChoosePlane::Awake() {
  Instance = this;
  _blurryImg = FindObj(this, "Image_LevelBG");
  if (auto* levels = FindObj(this, "MapLevelChoose")) {
    // The component is fetched before its object is switched off. The level screen then stays
    // closed until ShowMapChoosePlane or a map event opens it.
    _mapLevelScr = levels->GetComponent<MapLevelPlane>();
    levels->SetActive(false);
  }
  SetActive(_blurryImg, false);
  _topPlane = FindObj(this, "Top");
  _bottomPlane = FindObj(this, "Bottom");
  _playBtn = Find<engine::Button>(this, "Button_Play");
  _settingBtn = Find<engine::Button>(this, "Button_Setting");
  _videoRewardBtn = Find<engine::Button>(this, "Button_VideoReward");
  _rateBtn = Find<engine::Button>(this, "Button_Rate");
  _lobbyBtn = Find<engine::Button>(this, "Button_Lobby");
  _selfHeadImg = Find<engine::Image>(this, "Image_Head");
  _selfNameTxt = Find<engine::Text>(this, "Text_SelfName");
  _countryBg = Find<engine::Image>(this, "Image_Country");
  _coinTxt = Find<engine::Text>(this, "Text_Coin");
  if (_videoRewardBtn) _videoRewardBtn->gameObject()->SetActive(false);
  if (_lobbyBtn) _lobbyBtn->gameObject()->SetActive(false);

  EventTriggerListener::OnClickAddListener(
      _playBtn, [this] { OnClickPlayBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _settingBtn, [this] { OnClickSettingBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _videoRewardBtn, [this] { OnClickVideoRewardBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _rateBtn, [this] { OnClickRateBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _lobbyBtn, [this] { OnClickLobbyBtn(); }, true);
}

void MapChoosePlane::Start() {
  CheckVideoButton();
  // The offer is checked again every 2 s, so the button follows the video's state without an
  // event.
  InvokeRepeating(
      "VideoButton", 2.0, 2.0, [this] { CheckVideoButton(); }, true);
  InitSelfInfo();
}

void MapChoosePlane::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void MapChoosePlane::OnEnable() {
  SetActive(_bottomPlane, false);
  Invoke(
      "Bottom", 0.01, [this] { SetActive(_bottomPlane, true); }, true);
  Invoke(
      "Music", 0.5, [this] { PlayMenuMusic(); }, true);
  // The listeners are added before ShowMapChoosePlane, because opening the level screen leads to
  // an OnChooseMap that this object has to pass on.
  Bus().AddEventListener(EventStringEnum::OnChooseMap, this, &MapChoosePlane::OnChooseMapEvent);
  Bus().AddEventListener(EventStringEnum::OnSelfInfoChanged, this, &MapChoosePlane::InitSelfInfo);
  // The mission flags are only read here. They must survive until MapLevelPlane::OnChooseMap,
  // which picks the level from them and clears them.
  if (const LoadingOnces* back = LoadingOnces::Instance; back && (back->isToNextLevel || back->isRetryCurrentLevel))
    ShowMapChoosePlane();
}

void MapChoosePlane::OnDisable() {
  Bus().RemoveEventListener(EventStringEnum::OnChooseMap, this, &MapChoosePlane::OnChooseMapEvent);
  Bus().RemoveEventListener(EventStringEnum::OnSelfInfoChanged, this, &MapChoosePlane::InitSelfInfo);
}

void MapChoosePlane::PlayMenuMusic() {
  if (AudioManager::Instance) AudioManager::Instance->PlayBackGroundMusic(MusicType::Music_MainInterface, true);
}

void MapChoosePlane::Update() {
  // The canvas width in reference units: wider than 1334 on phones longer than 16:9.
  if (auto* rt = GetComponent<engine::RectTransform>()) GameConfig::realScreenWidth = rt->rect().width;
  if (_coinTxt) {
    // The coins are polled each frame, but the text is assigned only when the number has changed.
    std::string coins = std::to_string(ArchiveData::GetInstance().GetPlayerMoney());
    if (_coinTxt->text != coins) _coinTxt->text = std::move(coins);
  }
  // The menu is the top window again once the last screen over it closed: its music resumes.
  if (UIMainController* ui = UIMainController::GetInstance()) {
    // Compares this frame with the last one, so the music restarts once at the moment the stack
    // empties. _wasCovered is therefore updated after the test.
    const bool covered = !ui->MainStack().empty();
    if (_wasCovered && !covered) PlayMenuMusic();
    _wasCovered = covered;
  }
  // The back key asks whether to leave; a second quick press leaves at once (UIMainController).
  if (engine::Input::GetBackKeyDown()) {
    UIMainController* ui = UIMainController::GetInstance();
    // The key does nothing during loading, while the top screen forbids closing, or when the quit
    // question is already open on either stack.
    if (ui && ui->GetCurrentUIType() != UIType::Loading && ui->CanBackKeyClose() &&
        ui->GetCurrentUIType() != UIType::QuitGame && ui->GetCurrentHTTPUIType() != UIType::QuitGame) {
      ui->Clear();
      ui->Push(UIType::QuitGame);
    }
  }
}

bool MapChoosePlane::IsLevelScreenOpen() const { return _mapLevelScr && _mapLevelScr->gameObject()->activeSelf(); }

void MapChoosePlane::InitSelfInfo() {
  ArchiveData& archive = ArchiveData::GetInstance();
  ResourceManager& res = ResourceManager::GetInstance();
  if (_selfHeadImg) {
    const int head = archive.GetSelfHeadSpriteIndex();
    // A negative index means no head was chosen and skips the lookup. A missing sprite ends up at
    // the same placeholder.
    auto sprite = head >= 0 ? res.GetHeadSprite(head) : nullptr;
    if (!sprite) sprite = engine::Resources::Load<engine::Sprite>("HeadSprite/UnKnown/Unknown");
    _selfHeadImg->sprite = sprite;
  }
  if (_selfNameTxt) {
    std::string name = archive.GetSelfName();
    if (name.empty()) name = "PLAYER";
    _selfNameTxt->text = name;
    // A long name is cut with an ellipsis rather than spilling out of its panel.
    auto* box = _selfNameTxt->gameObject()->GetComponent<engine::RectTransform>();
    const auto horizontal = _selfNameTxt->horizontalOverflow;
    // Overflow is set so that the name is measured on a single line without wrapping. The
    // template's own mode is put back afterwards.
    _selfNameTxt->horizontalOverflow = engine::HorizontalOverflow::Overflow;
    // Cuts one whole UTF-8 character per turn: continuation bytes, which start with the bits 10,
    // go first, then the lead byte. For "é", stored as C3 A9, A9 and then C3 are removed. The
    // ellipsis is added to the text and not to name, so it does not pile up. The size test ends
    // the loop even if the box has no width.
    while (box && name.size() > 1 && _selfNameTxt->PreferredSize().x > box->rect().width) {
      while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
      if (!name.empty()) name.pop_back();
      _selfNameTxt->text = name + "…";
    }
    _selfNameTxt->horizontalOverflow = horizontal;
  }
  if (_countryBg) {
    const std::string code = archive.GetSelfCountryCode();
    const auto& codes = res.GetCountryCodeList();
    // A code outside the list has no flag to show, so the image is hidden rather than left with
    // the previous country's flag.
    const bool known = std::find(codes.begin(), codes.end(), code) != codes.end();
    if (known) _countryBg->sprite = res.GetPlayerCountryImg(code);
    _countryBg->gameObject()->SetActive(known);
  }
}

void MapChoosePlane::CheckVideoButton() {
  if (_videoRewardBtn) _videoRewardBtn->gameObject()->SetActive(IsRewardVideoLoaded());
}

void MapChoosePlane::ShowMapChoosePlane() {
  if (UIMainController* ui = UIMainController::GetInstance()) ui->Clear();
  if (_mapLevelScr && !_mapLevelScr->gameObject()->activeSelf()) {
    // The width is handed over before the screen is activated, since enabling it schedules
    // ApplyWideLayout, which uses the value a single time.
    _mapLevelScr->screenWidth = GameConfig::realScreenWidth;
    _mapLevelScr->gameObject()->SetActive(true);
  }
  ChangeBlurryImgState(true);
  if (_lobbyBtn) _lobbyBtn->gameObject()->SetActive(true);
}

void MapChoosePlane::HideMapChoosePlane() {
  // The blurred background is left as it is; OnClickLobbyBtn turns it off itself.
  if (_mapLevelScr) _mapLevelScr->gameObject()->SetActive(false);
  if (_lobbyBtn) _lobbyBtn->gameObject()->SetActive(false);
}

void MapChoosePlane::ChangeBlurryImgState(bool isShow) { SetActive(_blurryImg, isShow); }

void MapChoosePlane::OnChooseMapEvent(std::string mapName, int mapIndex, bool isLocked) {
  if (!_mapLevelScr) return;
  _mapLevelScr->screenWidth = GameConfig::realScreenWidth;
  _mapLevelScr->gameObject()->SetActive(true);
  // The screen is activated before the call, so that on its first use Awake has already built the
  // level toggles that OnChooseMap fills.
  _mapLevelScr->OnChooseMap(mapName, mapIndex, isLocked);
  _currentMapIndex = mapIndex;
}

void MapChoosePlane::OnClickPlayBtn() {
  // The play button has two roles: the first press opens the level screen, and a press while it is
  // open starts the match.
  if (!IsLevelScreenOpen()) {
    ShowMapChoosePlane();
    return;
  }
  MapLevelPlane& levels = *_mapLevelScr;
  // Checks both the lock state from the last map event and the present one, so a locked map cannot
  // be started through either.
  if (levels.IsLocked() || GameConst::GetInstance().CheckIsLocked(_currentMapIndex)) return;
  GameConst& gc = GameConst::GetInstance();
  // Begin returns a reason when it refuses the match and nothing when it accepts. The bars are
  // hidden only after that, so a refusal leaves the menu usable.
  if (auto refused = gc.match.Begin(levels.TargetSceneName(), levels.CurrentGameType(), levels.SelectedLevel(),
                                    levels.MapName())) {
    engine::Log::Warning("cannot start {} level {}: {}", levels.MapName(), levels.SelectedLevel(), *refused);
    return;
  }
  SetActive(_topPlane, false);
  SetActive(_bottomPlane, false);
  LoadBattleScene(gc.GetSceneName());
}

void MapChoosePlane::OnClickLobbyBtn() {
  ChangeBlurryImgState(false);
  HideMapChoosePlane();
  if (UIMainController* ui = UIMainController::GetInstance()) ui->Clear();
}

void MapChoosePlane::OnClickSettingBtn() {
  UIMainController* ui = UIMainController::GetInstance();
  if (!ui) return;
  ui->Clear();
  ui->Push(UIType::Setting);
}

void MapChoosePlane::OnClickRateBtn() { engine::Device::OpenURL(GameConfig::RateGameAndroidUrl()); }

void MapChoosePlane::OnClickVideoRewardBtn() {
  // Paid only for a video watched to the end; without an ad front none is loaded.
  if (!IsRewardVideoLoaded()) return;
}

void RegisterMapChooseComponents() {
  using engine::ScriptDriver;
  ScriptDriver::Get().RegisterCommand(
      "expect-match", 3, 4, "expect-match SCENE LEVEL Normal|Defuse [MAP]", [](const ScriptDriver::Args& a) {
        const MatchState& m = GameConst::GetInstance().match;
        const std::string now = fmt::format("{} {} {} {}", m.Scene(), m.Level(), GameTypeMemberName(m.Mode()),
                                            m.MapName());
        // Without a MAP argument the current map name is put into the expected text, so the map is
        // not compared. The level is compared as text: "5" matches level 5, "05" does not.
        const std::string want = fmt::format("{} {} {} {}", a[0], a[1], a[2], a.size() > 3 ? a[3] : m.MapName());
        if (now != want) return ScriptDriver::Step::Failed(fmt::format("expected the match {}, found {}", want, now));
        return ScriptDriver::Step::Ok();
      });
  // Screens are checked in every language and aspect: a text that needs more room than its box
  // is clipped or spills over its neighbours.
  ScriptDriver::Get().RegisterCommand(
      "expect-texts-fit", 1, 1, "expect-texts-fit PATH", [](const ScriptDriver::Args& a) {
        GameObject* root = GameObject::Find(a[0]);
        if (!root) return ScriptDriver::Step::Failed("no object '" + a[0] + "'");
        std::vector<engine::Text*> texts;
        root->GetComponentsInChildren(texts, false);
        std::string faults;
        for (engine::Text* t : texts) {
          auto* rt = t->gameObject()->GetComponent<engine::RectTransform>();
          // An empty text needs no room, and one without a rectangle has no box to compare with.
          if (!rt || t->text.empty()) continue;
          const glm::vec2 need = t->PreferredSize();
          const engine::Rect box = rt->rect();
          // One unit of tolerance absorbs rounding: a box 100 wide accepts 101 and reports 101.5.
          // The faults are gathered first, so one run lists every text that is too large.
          if (need.x > box.width + 1.0f || need.y > box.height + 1.0f)
            faults += fmt::format("\n  '{}' ({}) needs {:.0f}x{:.0f}, its box is {:.0f}x{:.0f}", t->text,
                                  t->gameObject()->name(), need.x, need.y, box.width, box.height);
        }
        if (!faults.empty()) return ScriptDriver::Step::Failed("texts that do not fit their boxes:" + faults);
        return ScriptDriver::Step::Ok();
      });
  // The settings and rate screens register through this function too, so one call at startup
  // covers the three menus.
  RegisterSettingsComponents();
  RegisterRateComponents();
  auto& r = engine::ComponentRegistry::Get();
  r.Register<LocalizedLabel>();
  r.Register<MapChooseBtn>();
  r.Register<MapLevelToggle>();
  r.Register<MapLevelPlane>();
  r.Register<MapChoosePlane>();
}
