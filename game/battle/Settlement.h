#pragma once
// The result screen of a mission: pays the kill, head-shot and defuse coins (won or lost),
// opens the next level on a win, posts the three statistics, raises the record version, offers
// a doubled reward and a weapon trial for a rewarded video, and leads back to the start scene.
#include <memory>
#include <string>

#include "engine/core/Reflection.h"
#include "game/core/GameType.h"
#include "game/core/LocalizedText.h"
#include "game/core/UIBaseWindow.h"

namespace engine {
class Text;
class Button;
class GameObject;
}  // namespace engine
class WeaponItem;

class Settlement : public UIBaseWindow {
  VELMAR_COMPONENT(Settlement)
 public:
  static Settlement* instance;

  int _killPerEnemyReward = 150;
  int _headshotPerEnemyReward = 300;
  int _reward = 0;
  int rewardCount = 0;
  int currentReward = 0;
  bool dynamicMoneyDisplay = false;  // a count is running
  bool isUploadNum = false;
  bool hadGotTryWeapon = false;
  bool _isDoubleReward = false;
  GameType _currentGameType = GameType::Normal;
  bool _isShownBanner = false;
  // The weapon the trial panel offers (null: none) and whether it is the one already lent.
  std::shared_ptr<WeaponItem> tryWeapon;
  bool tryWeaponIsKept = false;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void OnWindowEnable() override;
  void OnWindwoDisable() override;
  void SetGameEndValue(bool isSuccess, int gameTime) override;

  void SetReward(int rw);
  void OnClickNextBtn();
  void OnClickRetryBtn();
  void OnClickLeftBtn();
  void OnClickBuyBtn();
  void OnDoubleClicked();
  // The rewarded video's answer to the double-reward offer.
  void OnDoubleRewardVideoClosed(bool success);
  void CheckRewardVideoState();
  void CheckTryWeaponRewardVideoState();
  // A rewarded video can be shown now (never without the ad front).
  static bool IsRewardVideoLoaded();

  // The button texts of the result, by language.
  static const std::string& ContinueText(GameLanguage language);
  static const std::string& RestartText(GameLanguage language);

 private:
  void FindElements();
  void ChooseTryWeapon();
  void StartCount(int to);
  void ApplyLabels();
  static void LoadStartScene();
  static void HideBanner();

  engine::Text* _txtReward = nullptr;
  engine::Text* _gameTimeTxt = nullptr;
  engine::Text* _killNum = nullptr;
  engine::Text* _headShotsNum = nullptr;
  engine::Text* _textPlayContinue = nullptr;
  engine::Text* _textRestart = nullptr;
  engine::GameObject* _title_Win = nullptr;
  engine::GameObject* _title_Lose = nullptr;
  engine::Button* _buyBtn = nullptr;
  engine::Button* _btnDoubleReward = nullptr;
  engine::Button* _replayBtn = nullptr;
  engine::Button* _nextBtn = nullptr;
  engine::Button* _leftBtn = nullptr;
  engine::GameObject* tryWeaponPlane = nullptr;
  engine::GameObject* _defuseRewardTrans = nullptr;
  engine::Text* _defuseNumTxt = nullptr;
  engine::Text* _defuseRewardTxt = nullptr;
  bool _found = false;
  int _countStep = 0;
};

void RegisterSettlementComponents();
