/*
 * Runs the result screen from opening to exit. OnWindowEnable must come first: it reads the game
 * type and reward rates, picks a trial weapon and starts two repeating checks that show or hide
 * the video offers. SetGameEndValue then turns the counts held by GameManager into labels, coins,
 * level progress and statistics, while Update only animates the coin label. Coins move through
 * ArchiveData::UseMoney, where a negative amount pays the player. The next and retry buttons leave
 * a flag on LoadingOnces before the start scene loads.
 */
#include "game/battle/Settlement.h"

#include "game/core/LoadingOnces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/battle/GameManager.h"
#include "game/core/ArchiveData.h"
#include "game/core/AudioManager.h"
#include "game/core/GameConfig.h"
#include "game/core/GameConst.h"
#include "game/core/GameLanguage.h"
#include "game/core/GameUtility.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIMainController.h"
#include "game/core/UIWidgets.h"
#include "game/ads/AdIronSourcesManager.h"
#include "game/online/Analytics.h"
#include "game/online/GamePlayData.h"
#include "game/online/PlayFabManager.h"
#include "game/weapons/WeaponManager.h"

Settlement* Settlement::instance = nullptr;

namespace {

// The screen's own labels in the five languages, from "UIInterface/Settlement.texts.json":
// element name → text. Loaded once; a label without a text keeps the template's.
const std::map<std::string, LocalizedText>& Labels() {
  // The lambda runs on the first call only, so the file is read once and a failed load is logged
  // once; the empty map then stays for the rest of the run.
  static const std::map<std::string, LocalizedText> labels = [] {
    std::map<std::string, LocalizedText> out;
    const engine::ResourceFile* f = engine::Resources::FindFile("UIInterface/Settlement", "texts.json");
    if (!f) {
      engine::Log::Error("no UIInterface/Settlement.texts.json: the result screen keeps its template's labels");
      return out;
    }
    nlohmann::json j = engine::ParseJsonResource(engine::ReadResourceFile(*f), f->file.string());
    if (!j.is_object()) return out;
    // contains() answers false on anything but an object, so a malformed entry gives a
    // LocalizedText with default fields instead of throwing.
    for (auto& [name, entry] : j.items()) {
      LocalizedText t;
      for (auto& [member, field] : LocalizedText::kMembers)
        if (entry.contains(member) && entry[member].is_string()) t.*field = entry[member].get<std::string>();
      out[name] = t;
    }
    return out;
  }();
  return labels;
}

// A null element is skipped in these helpers, so a template that lacks one of the named children
// still works.
void Show(engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}
void Show(engine::Component* c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}
void SetText(engine::Text* t, const std::string& s) {
  if (t) t->text = s;
}

}  // namespace

// The table has to be static because the caller receives a reference, which a local table could
// not back.
const std::string& Settlement::ContinueText(GameLanguage language) {
  static const LocalizedText t{"下一关", "下一關", "Next", "次のステージ", "Próximo nível"};
  return t.GetDes(language);
}

const std::string& Settlement::RestartText(GameLanguage language) {
  static const LocalizedText t{"重新开始", "重新開始", "Replay", "新たに始める", "Começar de novo"};
  return t.GetDes(language);
}

// A true answer also proves that the manager exists; OnDoubleClicked relies on that when it
// dereferences the instance.
bool Settlement::IsRewardVideoLoaded() {
  return AdIronSourcesManager::instance && AdIronSourcesManager::instance->IsRewardVideoLoaded();
}

void Settlement::HideBanner() {
  if (AdIronSourcesManager* ads = AdIronSourcesManager::instance) ads->HideBanner_Banner();
}

void Settlement::Awake() {
  instance = this;
  FindElements();
}

// The pointer is cleared only if it is still this screen's, since a newer screen may have
// registered itself in Awake before the old one is destroyed.
void Settlement::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// Awake, OnWindowEnable and SetGameEndValue all call this, so whichever runs first does the
// lookup. The flag stops a second pass, which would attach the click listeners again. Elements
// that are not found stay null, and the later code checks for that.
void Settlement::FindElements() {
  if (_found) return;
  _found = true;
  engine::Transform* t = transform();
  auto text = [t](const char* n) { return GameUtility::FindDeepChild<engine::Text>(t, n); };
  auto button = [t](const char* n) { return GameUtility::FindDeepChild<engine::Button>(t, n); };
  auto object = [t](const char* n) {
    engine::Transform* c = GameUtility::FindDeepChild(t, n);
    return c ? c->gameObject() : nullptr;
  };
  _txtReward = text("Text_Reward");
  _gameTimeTxt = text("Text_GameTime");
  _killNum = text("Text_KillNum");
  _headShotsNum = text("Text_HeadshotNum");
  _textPlayContinue = text("Text_Continue");
  _textRestart = text("Text_Restart");
  _title_Win = object("Title_Win");
  _title_Lose = object("Title_Lose");
  _buyBtn = button("Button_Upgrade");
  _btnDoubleReward = button("Button_DoubleReward");
  _replayBtn = button("Button_Replay");
  _nextBtn = button("Button_Next");
  _leftBtn = button("Button_Left");
  tryWeaponPlane = object("TryWeaponPlane");
  _defuseRewardTrans = object("Image_Defuse");
  if (_defuseRewardTrans) {
    _defuseNumTxt = GameUtility::FindDeepChild<engine::Text>(_defuseRewardTrans->transform(), "Text_DefuseNum");
    _defuseRewardTxt = GameUtility::FindDeepChild<engine::Text>(_defuseRewardTrans->transform(), "Text_DefuseReward");
  }
  // Both titles start hidden; SetGameEndValue shows the one that fits the result.
  Show(_title_Win, false);
  Show(_title_Lose, false);
  // The listeners capture this, so they must not be called after the screen is destroyed.
  EventTriggerListener::OnClickAddListener(
      _nextBtn, [this] { OnClickNextBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _replayBtn, [this] { OnClickRetryBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _leftBtn, [this] { OnClickLeftBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _buyBtn, [this] { OnClickBuyBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _btnDoubleReward, [this] { OnDoubleClicked(); }, true);
  // The shop opens from here only where its screen exists.
  Show(_buyBtn, ResourceManager::GetInstance().GetWindowPrefab(UIType::ShopPlane) != nullptr);
  // Runs before SetGameEndValue writes its own texts, so where both set the same label the result
  // text wins.
  ApplyLabels();
}

// The loop follows the names in the file, not the elements of the template: a new label needs only
// a new entry, and a name without a matching Text is skipped.
void Settlement::ApplyLabels() {
  const GameLanguage language = GameLanguageSetting::Current();
  for (const auto& [name, text] : Labels())
    if (auto* label = GameUtility::FindDeepChild<engine::Text>(transform(), name)) label->text = text.GetDes(language);
}

void Settlement::OnWindowEnable() {
  FindElements();
  const GameConst& gc = GameConst::GetInstance();
  // The rates are copied here and used by SetGameEndValue. If that ran without this step, the
  // defaults in the class, 150 and 300, would apply.
  _currentGameType = gc.currentGameType;
  _killPerEnemyReward = gc.killPerEnemyReward;
  _headshotPerEnemyReward = gc.headShotPerEnemyReward;
  if (LoadingOnces* once = LoadingOnces::Instance) once->isShowAdsFromSettlement = true;
  // Rearms the upload: the statistics go out once per opening, and a second SetGameEndValue in the
  // same opening posts nothing.
  isUploadNum = false;
  Show(tryWeaponPlane, false);
  Show(_btnDoubleReward, false);
  // Chosen before the checks start, because CheckTryWeaponRewardVideoState reads tryWeapon.
  ChooseTryWeapon();
  // A video can become available or run out while the screen is open, so the offers are polled.
  // The names are the keys for CancelInvoke and must match the ones used there.
  InvokeRepeating(
      "CheckRewardVideoState", 0.1, 0.5, [this] { CheckRewardVideoState(); }, true);
  InvokeRepeating(
      "CheckTryWeaponRewardVideoState", 0.1, 0.5, [this] { CheckTryWeaponRewardVideoState(); }, true);
}

// Clearing _isDoubleReward lets the next opening offer the doubling again; without it, the first
// check would cancel itself and hide the button.
void Settlement::OnWindwoDisable() {
  _isDoubleReward = false;
  HideBanner();
  CancelInvoke("CheckRewardVideoState");
  CancelInvoke("CheckTryWeaponRewardVideoState");
}

// Applies the result of a mission, with gameTime in seconds. Each call pays the coins and raises
// the play counters again; only the statistics and the banner are guarded against a repeat.
void Settlement::SetGameEndValue(bool isSuccess, int gameTime) {
  FindElements();
  GameConst& gc = GameConst::GetInstance();
  ArchiveData& archive = ArchiveData::GetInstance();
  GameManager* gm = GameManager::Instance;
  // Without a GameManager the counts are zero, so the screen still fills in and pays nothing.
  const int kills = gm ? gm->KillEnemyNum() : 0;
  const int headshots = gm ? gm->HeadShotEnemyNum() : 0;
  const int defused = gm ? gm->DefuseBombNum() : 0;

  // Kept now because Begin may move the current level; LoadingOnces receives this value further
  // down.
  const int playedLevel = gc.currentMapLevel;
  // Level progress: the next level of the map on a win, never past the last.
  const int level = std::min(GameConfig::eachMapLevelCount, gc.currentMapLevel + (isSuccess ? 1 : 0));
  // The level differs only after a win below the last level. A win on level 4 begins level 5,
  // while a loss, or a win on the last level, skips this step. A refusal is logged and the rest of
  // the result still goes through.
  if (level != gc.currentMapLevel) {
    if (auto refused = gc.match.Begin(gc.GetSceneName(), gc.currentGameType, level, gc.CurrentMapName()))
      engine::Log::Error("the next level was not chosen: {}", *refused);
  }
  // The stored level only rises: winning level 2 again gives 3, which leaves a stored 7 untouched.
  if (!gc.CurrentMapName().empty() && archive.GetMapLevel(gc.CurrentMapName()) < level)
    archive.SetMapLevel(gc.CurrentMapName(), level);

  if (AudioManager* audio = AudioManager::Instance)
    audio->PlayEffect(isSuccess ? SoundType::WinSound : SoundType::LoseSound);
  Show(_replayBtn, !isSuccess);
  Show(_nextBtn, isSuccess);
  const GameLanguage language = GameLanguageSetting::Current();
  if (isSuccess) {
    Show(_title_Win, true);
    SetText(_textPlayContinue, ContinueText(language));
  } else {
    Show(_title_Lose, true);
    SetText(_textRestart, RestartText(language));
  }
  SetText(_gameTimeTxt, GameUtility::SecondToMinute(gameTime));
  SetText(_killNum, std::to_string(kills));
  SetText(_headShotsNum, std::to_string(headshots));

  // Head shots are part of the kill count, so they are taken out before the plain rate applies.
  // With 10 kills, 4 of them head shots, and rates of 150 and 300, the reward is 300 * 4 + 150 * 6
  // = 2100.
  _reward = _headshotPerEnemyReward * headshots + _killPerEnemyReward * (kills - headshots);
  SetReward(_reward);

  // Kills are posted even when zero, head shots only above zero, and defused bombs only in that
  // game type. The record version rises even without PlayFab.
  if (!isUploadNum) {
    if (PlayFabManager* pf = PlayFabManager::instance) {
      if (headshots > 0) pf->UpdateCurrentGameLeaderboard(headshots, LeaderBoardType::HeadShot);
      pf->UpdateCurrentGameLeaderboard(kills, LeaderBoardType::Kill);
      if (_currentGameType == GameType::Defuse) pf->UpdateCurrentGameLeaderboard(defused, LeaderBoardType::Defuse);
    }
    GamePlayData::AddLocalDataVersion();
    isUploadNum = true;
  }
  // The flag is not reset on closing, so a screen object asks for the banner once, even if it is
  // opened again.
  if (!_isShownBanner) {
    _isShownBanner = true;
    AdIronSourcesManager* ads = AdIronSourcesManager::instance;
    if (ads && ads->IsBanner_Banner_Ready())
      ads->ShowBanner_Banner();
    else
      HideBanner();
  }
  LoadingOnces* once = LoadingOnces::Instance;
  if (once) {
    // Both counters go up before IsCanShowRatePlane is asked, so the mission just finished is
    // already counted.
    ++once->alreadyPlayTimes_AdHighly;
    ++once->InGamePlayTimes;
    // The hub reopens on the level just played (retry) or the one after it (next).
    once->currentLevel = playedLevel;
  }
  if (once && once->IsCanShowRatePlane())
    if (UIGameController* ui = UIGameController::GetInstance()) ui->Push(UIType::RatePlane);

  const bool defuse = _currentGameType == GameType::Defuse;
  Show(_defuseRewardTrans, defuse);
  if (defuse) {
    // Paid apart from _reward, so the doubled reward and the running coin count leave it out.
    // Three bombs at a rate of 200 would pay 600 here.
    const int defuseReward = defused * gc.defuseRewardNum;
    SetText(_defuseNumTxt, "X" + std::to_string(defused));
    SetText(_defuseRewardTxt, std::to_string(defuseReward));
    archive.UseMoney(-defuseReward, true);
  }
}

// The coins are paid at once and the label catches up afterwards, so closing the screen during the
// count loses nothing.
void Settlement::SetReward(int rw) {
  ArchiveData::GetInstance().UseMoney(-rw, true);
  StartCount(rw);
}

void Settlement::StartCount(int to) {
  rewardCount = to;
  dynamicMoneyDisplay = false;  // a running count stops; the new one starts where it was
  if (!_txtReward) return;
  // The step is a fiftieth of the distance, rounded up, so a rise takes at most 50 frames. From 0
  // to 2100 it is 42; for a distance of 130 it is 3. Dividing by 50.0 avoids integer division,
  // which would give 0 for short distances.
  _countStep = static_cast<int>(std::ceil((to - currentReward) / 50.0));
  dynamicMoneyDisplay = true;
}

void Settlement::Update() {
  if (!dynamicMoneyDisplay) return;
  if (!_txtReward || currentReward == rewardCount) {
    dynamicMoneyDisplay = false;
    return;
  }
  // The last, shorter step lands exactly on the target. With a distance of 130 and a step of 3, 43
  // frames reach 129, and the remaining 1 is less than the step, so the count jumps to 130. A zero
  // step, as from a fall of less than 50, also jumps, or the count would never end.
  if (std::abs(rewardCount - currentReward) < std::abs(_countStep) || _countStep == 0)
    currentReward = rewardCount;
  else
    currentReward += _countStep;
  _txtReward->text = std::to_string(currentReward);
}

// The button follows the availability of a video until the reward has been doubled; then the check
// hides it and cancels itself.
void Settlement::CheckRewardVideoState() {
  if (_isDoubleReward) {
    CancelInvoke("CheckRewardVideoState");
    Show(_btnDoubleReward, false);
    return;
  }
  Show(_btnDoubleReward, IsRewardVideoLoaded());
}

void Settlement::CheckTryWeaponRewardVideoState() {
  if (hadGotTryWeapon) {
    CancelInvoke("CheckTryWeaponRewardVideoState");
    return;
  }
  // An offer nobody can take is not shown: the panel's own video flow and grant belong to the
  // shop, and until the shop gives the panel its button the trial stays hidden.
  const bool canTake = tryWeaponPlane && tryWeaponPlane->GetComponent<engine::Button>();
  Show(tryWeaponPlane, tryWeapon && canTake && IsRewardVideoLoaded());
}

void Settlement::OnDoubleClicked() {
  // Asked again because the button can be up to half a second behind the real state.
  if (!IsRewardVideoLoaded()) return;
  if (PlayFabManager* pf = PlayFabManager::instance)
    pf->TriggerCustomEvent(std::string(Analytics::watchRewardVideoAds) + "_Settlement");
  // The screen may be gone by the time the video ends: answer whichever one is loaded then.
  AdIronSourcesManager::instance->ShowRewardVideo([](bool success) {
    if (Settlement* s = Settlement::instance) s->OnDoubleRewardVideoClosed(success);
  });
}

// Only the first successful answer pays; a repeated one stops at the flag.
void Settlement::OnDoubleRewardVideoClosed(bool success) {
  if (!success || _isDoubleReward) return;
  _isDoubleReward = true;
  if (PlayFabManager* pf = PlayFabManager::instance)
    pf->TriggerCustomEvent(std::string(Analytics::watchVideoAdsSuccess) + "_Settlement");
  // The first payment is already made, so the same sum is added before _reward doubles: 2100 more
  // coins, then a count from 2100 to 4200. Paying after the doubling would give 6300 in all.
  // StartCount is used because SetReward would pay again.
  ArchiveData::GetInstance().UseMoney(-_reward, true);
  _reward *= 2;
  StartCount(_reward);
}

void Settlement::ChooseTryWeapon() {
  tryWeapon.reset();
  tryWeaponIsKept = false;
  WeaponManager* wm = WeaponManager::Instance;
  if (!wm) return;
  std::vector<std::shared_ptr<WeaponItem>> candidates;
  // The first three weapons of the list are never offered. If no other unowned weapon allows a
  // trial, the grenades become the candidates.
  for (std::size_t i = 3; i < wm->weapons.size(); ++i)
    if (!wm->weapons[i]->owned && wm->weapons[i]->isCanTryWeapon) candidates.push_back(wm->weapons[i]);
  if (candidates.empty())
    for (const auto& w : wm->weapons)
      if (w->isGrenade) candidates.push_back(w);
  if (candidates.empty()) return;
  const std::string lent = ArchiveData::GetInstance().GetPlayerTryWeaponName();
  // The size is passed as the upper bound, so the index is valid because Range excludes it.
  tryWeapon = candidates[engine::Random::Range(0, static_cast<int>(candidates.size()))];
  // A weapon that is already lent replaces the random pick, so the offer does not change between
  // missions while the loan is on record.
  for (const auto& c : candidates)
    if (c->type && c->type->DisplayName == lent) {
      tryWeapon = c;
      tryWeaponIsKept = true;
    }
  if (auto* name = tryWeaponPlane
                       ? GameUtility::FindDeepChild<engine::Text>(tryWeaponPlane->transform(), "Text_TryWeaponName")
                       : nullptr)
    name->text = tryWeapon->type ? tryWeapon->type->DisplayName : "";
}

void Settlement::LoadStartScene() { LoadingScenesManager::GetInstance().LoadStartScene(); }

void Settlement::OnClickNextBtn() {
  if (LoadingOnces* once = LoadingOnces::Instance) once->isToNextLevel = true;
  LoadStartScene();
}

void Settlement::OnClickRetryBtn() {
  if (LoadingOnces* once = LoadingOnces::Instance) once->isRetryCurrentLevel = true;
  LoadStartScene();
}

// Sets no flag, which is what sets leaving apart from next and retry.
void Settlement::OnClickLeftBtn() { LoadStartScene(); }

void Settlement::OnClickBuyBtn() {
  HideBanner();
  // The shop screen does not exist yet (the button stays hidden): refreshing its item waits for it.
  if (UIGameController* ui = UIGameController::GetInstance()) ui->Push(UIType::ShopPlane);
}

void RegisterSettlementComponents() { engine::ComponentRegistry::Get().Register<Settlement>(); }
