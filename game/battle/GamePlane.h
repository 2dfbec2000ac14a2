#pragma once
// The battle HUD: clock, enemies left, health, the weapon in hand and its rounds, grenades, the
// defuse bar and bomb count, the hurt flash, the head-shot banner and the coin pop-ups. Every
// number is formatted into a fixed buffer and a text is only touched when it changes, so a
// steady frame allocates nothing.
#include <array>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/Reflection.h"
#include "game/battle/GameState.h"
#include "game/core/UIBaseWindow.h"

namespace engine {
class Text;
class Image;
class Button;
}  // namespace engine
class KillRewardItem;
class WeaponChooseInGame;
class C4Explosion_Competitive;

class GamePlane : public UIBaseWindow {
  VELMAR_COMPONENT(GamePlane)
 public:
  static GamePlane* instance;

  float _c4_DefuseSliderTime = 5.0f;  // defuse value a bar starts from
  float _hurtShowTime = 0.3f;         // s the hurt flash shows after a hit
  static void DeclareFields(engine::Fields<GamePlane>& f);

  bool isPlayingC4TimeReduce = false;  // a defuse is running

  void ShowKillReward(int rewardNum);
  void ShowHurtImage();
  void OnPlayerEnterC4Area();
  void OnPlayerExitC4Area();
  void ShowWeaponShooseInGame();
  // The pause screen over the mission: time stands still and the mouse is free until Resume.
  void Pause();
  void Resume();
  bool IsPaused() const { return _paused; }
  // One defuse step of 0.01 of the value; the next is scheduled 0.01 s later (at most one a frame).
  void ReduceC4Time();
  float DefuseRemaining() const { return _c4_DefuseSlideMiddleNum; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;
  void OnWindowEnable() override {}

  // The per-frame refresh alone (the benchmark drives it).
  void UpdateShowInfo();

 private:
  void OnHeadshot();
  void C4NumChanged();
  void OnGameStateChanged(GameState state);
  void GrenadeNumUpdate();
  void UpdateCrossHairState();
  void OnClickCrossHairBtn();
  void OnClickGrenadeBtn();
  void OnPause();
  void OnC4Area(bool isEnter, C4Explosion_Competitive* bomb);
  void ShowResult();
  void OnPlayerHitFrom(glm::vec3 direction);
  void OnKillRewardEvent(int rewardNum);
  void HookPlayerHurt();
  void UpdateHurt();

  engine::Text* _gameTimeTxt = nullptr;
  engine::Text* _enemyInfoTxt = nullptr;
  engine::Text* _bulletInfoTxt = nullptr;
  engine::Text* _healtInfoTxt = nullptr;
  engine::Text* _weaponNameTxt = nullptr;
  engine::Image* _hpSliderImg = nullptr;
  engine::Image* _weaponIconImg = nullptr;
  engine::Image* _hurtImg = nullptr;
  engine::Button* _changeWeaponBtn = nullptr;
  engine::Button* _changeWeapon2Btn = nullptr;
  engine::Button* _gamePauseBtn = nullptr;
  engine::Button* _crossHairBtn = nullptr;
  engine::Image* _crossHairImgOn = nullptr;
  engine::GameObject* _headshotAnimation = nullptr;
  engine::GameObject* _c4_DefuseTrans = nullptr;
  engine::Image* _c4_DefuseSlideImg = nullptr;
  engine::GameObject* _c4_DefuseNumTrans = nullptr;
  engine::Text* _c4BombNumTxt = nullptr;
  engine::Button* _grenadeBtn = nullptr;
  engine::Text* _grenadeNumTxt = nullptr;
  engine::GameObject* _grenadeEmptyImg = nullptr;
  WeaponChooseInGame* _weaponChooseInGame = nullptr;
  KillRewardItem* _killRewardItem = nullptr;

  float _c4_DefuseSlideMiddleNum = 0.0f;
  float _middleHurtTime = 0.0f;
  bool _isShowHurtImage = false;
  bool _headshotShowing = false;
  bool _listening = false;
  int _hurtHook = 0;
  int _deathHook = 0;
  engine::Ref<engine::Component> _hurtSource;  // the damage receiver the hook sits on
  // Last values shown, so unchanged numbers cost nothing.
  int _shownTime = -1, _shownLive = -1, _shownTotal = -1, _shownHealth = -1, _shownLoaded = -1, _shownSpare = -1;
  const void* _shownWeapon = nullptr;
  bool _weaponShown = false;
  bool _paused = false;
  engine::GameObject* _pausePanel = nullptr;
  engine::GameObject* _hurtDirection = nullptr;  // the marker while it shows
  double _hurtDirectionUntil = 0.0;
};
