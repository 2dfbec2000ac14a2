/*
 * Drives the battle HUD from two directions: Update polls the match controller and the weapon
 * control each frame, while the event bus pushes one-off changes such as head shots, bomb counts
 * and the end of the mission. Awake must run first, because it caches the raw element pointers
 * that the rest relies on; an element that was not found stays null and its users skip it.
 * OnEnable then fills the labels and subscribes, and OnDisable undoes the subscriptions and the
 * hooks on the player. Values last shown are kept beside the pointers, so polling touches a label
 * when its number changes. The defuse bar, the banner and the verdict run on named Invoke timers,
 * and pausing works through the global time scale.
 */
#include "game/battle/GamePlane.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/battle/C4Explosion_Competitive.h"
#include "game/battle/GameManager.h"
#include "game/battle/HudTexts.h"
#include "game/battle/KillRewardItem.h"
#include "game/battle/WeaponChooseInGame.h"
#include "game/battle/WeaponHandleControl.h"
#include "game/core/ArchiveData.h"
#include "game/core/AudioManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIMainController.h"
#include "game/core/UIWidgets.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/FPController.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/touch/TouchControl.h"
#include "platform/tween/TweenAnimation.h"
#include "platform/tween/UiTweens.h"

using namespace engine;

GamePlane* GamePlane::instance = nullptr;

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }

// A missing element is logged and gives null, but an element that lacks the wanted component gives
// null without a log. The root is dereferenced unchecked, so callers that search below an optional
// element must test that element first.
template <class T> T* Find(GameObject* root, std::string_view name) {
  GameObject* g = root->FindDeepChild(name);
  if (!g) {
    Log::Error("GamePlane: no element '{}'", name);
    return nullptr;
  }
  if constexpr (std::is_same_v<T, GameObject>)
    return g;
  else
    return g->GetComponent<T>();
}

// Sets the text only when it differs: an unchanged label keeps its layout and allocates nothing.
void SetText(Text* t, std::string_view s) {
  if (t && t->text != s) t->text.assign(s.data(), s.size());
}

template <class... A> void SetTextF(Text* t, fmt::format_string<A...> pattern, A&&... args) {
  // The longest patterns used here are the rounds and bomb labels: 77 characters of pattern text
  // plus two ints of at most 11 characters each make 99, which fits. A longer pattern would be
  // cut, possibly in the middle of a tag.
  char buffer[128];
  auto r = fmt::format_to_n(buffer, sizeof buffer, pattern, std::forward<A>(args)...);
  // r.size is the length the whole text would have had, not what was written, so it is capped at
  // the buffer size to keep the view inside the buffer. The buffer gets no terminating zero; the
  // view carries the length.
  SetText(t, std::string_view(buffer, std::min<std::size_t>(r.size, sizeof buffer)));
}

// Compares with the object's own flag, so a repeated call with the same value costs no SetActive.
// Null is accepted, which lets callers pass optional elements straight in.
void Show(GameObject* g, bool on) {
  if (g && g->activeSelf() != on) g->SetActive(on);
}
// Switches the whole object that carries the component, including its children, not just the
// component.
void Show(Component* c, bool on) {
  if (c) Show(c->gameObject(), on);
}
}  // namespace

void GamePlane::DeclareFields(Fields<GamePlane>& f) {
  f("_c4_DefuseSliderTime", &GamePlane::_c4_DefuseSliderTime)("_hurtShowTime", &GamePlane::_hurtShowTime);
}

void GamePlane::Awake() {
  instance = this;
  GameObject* root = gameObject();
  _gameTimeTxt = Find<Text>(root, "Text_Time");
  _enemyInfoTxt = Find<Text>(root, "Text_EnemyInfo");
  _bulletInfoTxt = Find<Text>(root, "Text_Bullet");
  _healtInfoTxt = Find<Text>(root, "Text_Health");
  _weaponNameTxt = Find<Text>(root, "Text_WeaponName");
  _hpSliderImg = Find<Image>(root, "Image_HPSlider");
  _weaponIconImg = Find<Image>(root, "Image_Weapon");
  _hurtImg = Find<Image>(root, "Image_Hurt");
  _changeWeaponBtn = Find<Button>(root, "Button_ChangeWeapon");
  _changeWeapon2Btn = Find<Button>(root, "Button_ChangeWeapon2");
  _gamePauseBtn = Find<Button>(root, "Button_Pause");
  _crossHairBtn = Find<Button>(root, "Button_CrossHairBtn");
  _crossHairImgOn = Find<Image>(root, "Image_CrossHair");
  _headshotAnimation = Find<GameObject>(root, "Image_Headshot");
  _c4_DefuseTrans = Find<GameObject>(root, "C4Slider_Defuse");
  // The guard is needed because Find dereferences its root. The same holds for the bomb count and
  // for the two parts of the grenade button below.
  _c4_DefuseSlideImg = _c4_DefuseTrans ? Find<Image>(_c4_DefuseTrans, "Image_C4Slider_Defuse") : nullptr;
  _c4_DefuseNumTrans = Find<GameObject>(root, "Image_C4Bomb");
  _c4BombNumTxt = _c4_DefuseNumTrans ? Find<Text>(_c4_DefuseNumTrans, "Text_C4BombNum") : nullptr;
  _grenadeBtn = Find<Button>(root, "GrenadeBtn");
  if (_grenadeBtn) {
    _grenadeNumTxt = Find<Text>(_grenadeBtn->gameObject(), "Text_GrenadeNum");
    _grenadeEmptyImg = Find<GameObject>(_grenadeBtn->gameObject(), "Image_GrenadeEmpty");
  }
  _weaponChooseInGame = Find<WeaponChooseInGame>(root, "WeaponChooseInGame");
  _pausePanel = Find<GameObject>(root, "Panel_Pause");
  if (_pausePanel) {
    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // plain braces after it could not supply one.
    for (auto [name, key] : {std::pair{"Text_Paused", "paused"},
                             {"Text_Resume", "resume"},
                             {"Text_Settings", "settings"},
                             {"Text_Leave", "leave"}})
      if (GameObject* g = _pausePanel->FindDeepChild(name))
        if (auto* t = g->GetComponent<Text>()) t->text = HudTexts::Get(key);
    // Binds a click by element name within the pause panel; a name that is not there is skipped,
    // so a panel may leave out buttons.
    auto bind = [this](const char* name, std::function<void()> fn) {
      if (GameObject* g = _pausePanel->FindDeepChild(name))
        EventTriggerListener::OnClickAddListener(g->GetComponent<Button>(), std::move(fn), true);
    };
    bind("Button_Resume", [this] { Resume(); });
    bind("Button_Leave", [] {
      // The time scale is global and Pause has set it to 0, so it goes back to 1 before the next
      // scene is loaded.
      Time::timeScale = 1.0f;
      SceneManager::LoadScene("Start");
    });
    bind("Button_Settings", [] {
      if (UIGameController* ui = UIGameController::GetInstance()) ui->Push(UIType::Setting);
    });
    // The settings screen is offered only where it can be built.
    GameObject* settings = _pausePanel->FindDeepChild("Button_Settings");
    GameObject* leave = _pausePanel->FindDeepChild("Button_Leave");
    if (settings && !ResourceManager::GetInstance().GetWindowPrefab(UIType::Setting)) {
      settings->SetActive(false);
      auto* from = dynamic_cast<RectTransform*>(settings->transform());
      auto* to = leave ? dynamic_cast<RectTransform*>(leave->transform()) : nullptr;
      if (from && to) to->anchoredPosition = from->anchoredPosition;  // no gap where it would be
    }
    Show(_pausePanel, false);
  }
  _killRewardItem = Find<KillRewardItem>(root, "KillReward");

  Show(_hurtImg, false);
  Show(_headshotAnimation, false);
  // Hidden because it serves as the pattern that ShowKillReward copies for each reward.
  if (_killRewardItem) Show(_killRewardItem, false);
  EventTriggerListener::OnClickAddListener(
      _changeWeaponBtn, [this] { ShowWeaponShooseInGame(); }, true);
  EventTriggerListener::OnClickAddListener(
      _changeWeapon2Btn, [this] { ShowWeaponShooseInGame(); }, true);
  EventTriggerListener::OnClickAddListener(
      _gamePauseBtn, [this] { OnPause(); }, true);
  EventTriggerListener::OnClickAddListener(
      _crossHairBtn, [this] { OnClickCrossHairBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _grenadeBtn, [this] { OnClickGrenadeBtn(); }, true);
  // The HUD's grenade button counts the grenades; the plain touch button would bypass it.
  platform::touch::TouchControls::SetActive("Grenade", false);
  platform::touch::TouchControls::SetActive("Zoom", false);  // the HUD's scope button replaces it
}

void GamePlane::OnDestroy() {
  // A HUD destroyed during a pause would otherwise leave the global time scale at 0 for whatever
  // runs next.
  if (_paused) Time::timeScale = 1.0f;
  // Cleared only while it still points here, so a newer HUD whose Awake has already run keeps its
  // place.
  if (instance == this) instance = nullptr;
}

// Labels that normally follow events are read afresh here, since a change made while the HUD was
// not listening would have been missed. This comes before the _listening test, so the refresh
// happens on each enable while the subscription is made once.
void GamePlane::OnEnable() {
  _c4_DefuseSlideMiddleNum = 0.0f;
  if (_c4_DefuseSlideImg) _c4_DefuseSlideImg->fillAmount = 0.0f;
  Show(_c4_DefuseTrans, false);
  Show(_c4_DefuseNumTrans, GameConst::GetInstance().currentGameType == GameType::Defuse);
  if (auto* banner = _headshotAnimation ? _headshotAnimation->GetComponentInChildren<Text>(true) : nullptr)
    SetText(banner, HudTexts::Get("headshot"));
  GrenadeNumUpdate();
  UpdateCrossHairState();
  C4NumChanged();
  if (_listening) return;
  _listening = true;
  // Each subscription here needs its twin in OnDisable, with the same event and method, or the bus
  // would keep calling a HUD that is switched off.
  Bus().AddEventListener(EventStringEnum::OnHeadshotEnemy, this, &GamePlane::OnHeadshot);
  Bus().AddEventListener(EventStringEnum::OnC4BombNumChanged, this, &GamePlane::C4NumChanged);
  Bus().AddEventListener(EventStringEnum::OnGameStateChanged, this, &GamePlane::OnGameStateChanged);
  Bus().AddEventListener(EventStringEnum::OnGrenadeNumChanged, this, &GamePlane::GrenadeNumUpdate);
  Bus().AddEventListener(EventStringEnum::OnShowKillReward, this, &GamePlane::OnKillRewardEvent);
  Bus().AddEventListener(EventStringEnum::OnPlayerEnterC4Area, this, &GamePlane::OnC4Area);
  Bus().AddEventListener(EventStringEnum::OnPlayerHitFrom, this, &GamePlane::OnPlayerHitFrom);
}

void GamePlane::OnDisable() {
  // The receiver is stored as a plain Component, hence the cast; a null reference simply fails it.
  // The hooks capture this HUD, so they must come off before it goes away.
  if (auto* d = dynamic_cast<platform::fps::DamageReceiver*>(_hurtSource.Get())) {
    d->RemoveListener(_hurtHook);
    d->RemoveListener(_deathHook);
  }
  // Clearing the source is what lets HookPlayerHurt attach again after the next enable.
  _hurtSource = nullptr;
  if (!_listening) return;
  _listening = false;
  Bus().RemoveEventListener(EventStringEnum::OnHeadshotEnemy, this, &GamePlane::OnHeadshot);
  Bus().RemoveEventListener(EventStringEnum::OnC4BombNumChanged, this, &GamePlane::C4NumChanged);
  Bus().RemoveEventListener(EventStringEnum::OnGameStateChanged, this, &GamePlane::OnGameStateChanged);
  Bus().RemoveEventListener(EventStringEnum::OnGrenadeNumChanged, this, &GamePlane::GrenadeNumUpdate);
  Bus().RemoveEventListener(EventStringEnum::OnShowKillReward, this, &GamePlane::OnKillRewardEvent);
  Bus().RemoveEventListener(EventStringEnum::OnPlayerEnterC4Area, this, &GamePlane::OnC4Area);
  Bus().RemoveEventListener(EventStringEnum::OnPlayerHitFrom, this, &GamePlane::OnPlayerHitFrom);
}

// Called each frame because the controller or the player may not be there yet when the HUD wakes.
// Once a receiver is found, the first test ends the call, so the listeners are added once per
// enable.
void GamePlane::HookPlayerHurt() {
  if (_hurtSource || !GameManager::Instance) return;
  platform::fps::DamageReceiver* d = GameManager::Instance->PlayerDamage();
  if (!d) return;
  _hurtSource = d;
  _hurtHook = d->AddHurtListener([this](float) { ShowHurtImage(); });
  _deathHook = d->AddDeathListener([this] {
    // The view falls (the controller's part) and the screen darkens.
    if (GameObject* fade = gameObject()->FindDeepChild("Image_DeathFade")) {
      Show(fade, true);
      if (auto* image = fade->GetComponent<Image>()) platform::tween::DOFade(image, 0.8f, 1.6f);
    }
  });
}

void GamePlane::Update() {
  // Back works as a toggle; Pause itself refuses when the mission is no longer running.
  if (Input::GetBackKeyDown()) _paused ? Resume() : Pause();
  HookPlayerHurt();
  UpdateShowInfo();
  UpdateHurt();
}

// Works in stages, each comparing with the value last shown. The caches start at -1, so a first
// reading of 0 or more is always written.
void GamePlane::UpdateShowInfo() {
  GameManager* gm = GameManager::Instance;
  WeaponHandleControl* weapons = WeaponHandleControl::Instance;
  const int total = gm ? gm->EnemiesCount() : 0;
  // Outside play, or before the weapon control exists, the enemy count reads zero, for example "0
  // / 8" for a total of 8. The early return leaves clock, health and weapon as they last stood.
  if (!gm || gm->GetCurrentGameState() != GameState::Gaming || !weapons) {
    if (_shownLive != 0 || _shownTotal != total) SetTextF(_enemyInfoTxt, "0 / {}", total);
    _shownLive = 0, _shownTotal = total;
    return;
  }
  const int live = gm->LivePeopleCount();
  if (live != _shownLive || total != _shownTotal) SetTextF(_enemyInfoTxt, "{} / {}", live, total);
  _shownLive = live, _shownTotal = total;

  const int timeLeft = gm->GameTimeLeft();
  // 125 seconds give 125 / 60 = 2 and 125 % 60 = 5, shown as "02:05". Minutes are not wrapped into
  // hours, so 3725 shows as "62:05". A negative time empties the label.
  if (timeLeft != _shownTime) {
    // The clock as SecondToMinute writes it, without building a string each second.
    if (timeLeft >= 0)
      SetTextF(_gameTimeTxt, "{:02d}:{:02d}", timeLeft / 60, timeLeft % 60);
    else
      SetText(_gameTimeTxt, "");
    _shownTime = timeLeft;
  }
  const int health = gm->GetPlayerHealth();
  if (health != _shownHealth) {
    SetTextF(_healtInfoTxt, "{}", health);
    // Both numbers are cast to float because 37 / 100 in integers would be 0 instead of 0.37. The
    // clamp keeps the bar within 0 to 1 when health is below zero or above the maximum, and the
    // outer test avoids dividing by zero.
    if (_hpSliderImg && gm->MaxPlayerHealth > 0)
      _hpSliderImg->fillAmount = std::clamp(static_cast<float>(health) / static_cast<float>(gm->MaxPlayerHealth), 0.0f,
                                            1.0f);
    _shownHealth = health;
  }

  WeaponItem* item = weapons->GetCurrentWeaponItem();
  // Weapons are told apart by address alone, and the stored pointer is never dereferenced. It is
  // updated even when no sprite was found, so a failed load is not retried each frame; the icon,
  // name and rounds then stay hidden until the weapon changes.
  if (item != _shownWeapon) {
    // Looked up once per change of weapon: the cache answers, nothing is loaded twice.
    std::shared_ptr<Sprite> sprite = item && !item->whiteGunSprite.empty()
                                         ? Resources::Load<Sprite>(item->whiteGunSprite)
                                         : nullptr;
    _shownWeapon = item;
    _weaponShown = sprite != nullptr;
    if (_weaponIconImg) _weaponIconImg->sprite = sprite;
    SetText(_weaponNameTxt, weapons->GetCurrentWeaponName());
    _shownLoaded = -1;
  }
  Show(_weaponIconImg, _weaponShown);
  Show(_bulletInfoTxt, _weaponShown);
  Show(_weaponNameTxt, _weaponShown);
  // Without an icon the rounds label is hidden, so its numbers need not be fetched.
  if (!_weaponShown) return;
  const int loaded = weapons->GetWeaponItemAmmoCount();
  const int spare = weapons->GetCurrentWeaponItemAmmoClipCount();
  if (loaded != _shownLoaded || spare != _shownSpare)
    SetTextF(_bulletInfoTxt, "<size=26><color=yellow>{}</color></size><size=22><color=ffffff>/{}</color></size>",
             loaded, spare);
  _shownLoaded = loaded, _shownSpare = spare;
}

void GamePlane::UpdateHurt() {
  // The marker runs against a fixed deadline, while the flash below counts its own time down.
  if (_hurtDirection && Time::time >= _hurtDirectionUntil) {
    Show(_hurtDirection, false);
    _hurtDirection = nullptr;
  }
  if (!_isShowHurtImage) return;
  // The test comes before the subtraction, so a flash outlives the frame that uses it up. With 0.3
  // s and frames of 0.5 s, the first pass leaves -0.2 and the second hides it; the other order
  // could hide it before it was ever drawn.
  if (_middleHurtTime <= 0.0f) {
    Show(_hurtImg, false);
    _isShowHurtImage = false;
    return;
  }
  _middleHurtTime -= Time::deltaTime;
}

void GamePlane::OnPlayerHitFrom(glm::vec3 direction) {
  GameObject* marker = gameObject()->FindDeepChild("Image_HurtDirection");
  GameManager* gm = GameManager::Instance;
  auto* player = gm ? gm->Player() : nullptr;
  if (!marker || !player) return;
  // The angle of the shot around the player, as seen from above: 0 is straight ahead.
  const glm::vec3 f = player->ViewForward();
  // Both angles are measured from +z towards +x and ignore height. Facing +z with a direction of
  // +x gives 0 - 90 = -90 degrees. The difference needs no wrapping, because a rotation repeats
  // every full turn: 340 degrees lands where -20 does.
  const float view = std::atan2(f.x, f.z), shot = std::atan2(direction.x, direction.z);
  const float degrees = glm::degrees(view - shot);
  marker->transform()->SetLocalRotation(glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)));
  Show(marker, true);
  _hurtDirection = marker;
  // A second hit within that time turns the same marker and moves the deadline on.
  _hurtDirectionUntil = Time::time + 0.6;  // hidden by UpdateHurt: no timer made per hit
}

void GamePlane::ShowHurtImage() {
  Show(_hurtImg, true);
  _isShowHurtImage = true;
  // A new hit restarts the time instead of adding to it, so rapid hits do not pile up into a long
  // flash.
  _middleHurtTime = _hurtShowTime;
}

// The count comes from the saved data, and either the number or the empty sign is shown, never
// both.
void GamePlane::GrenadeNumUpdate() {
  const int n = ArchiveData::GetInstance().GetGrenadeNum();
  SetTextF(_grenadeNumTxt, "{}", n);
  Show(_grenadeNumTxt, n > 0);
  Show(_grenadeEmptyImg, n <= 0);
}

void GamePlane::OnClickGrenadeBtn() {
  WeaponHandleControl* weapons = WeaponHandleControl::Instance;
  if (!weapons) return;
  // The label is not touched here; it is rewritten when OnGrenadeNumChanged arrives.
  if (ArchiveData::GetInstance().GetGrenadeNum() > 0) weapons->UseGrenadeWeaponItem();
}

void GamePlane::UpdateCrossHairState() { Show(_crossHairImgOn, ArchiveData::GetInstance().GetIsNeedCrossHair()); }

void GamePlane::OnClickCrossHairBtn() {
  ArchiveData& a = ArchiveData::GetInstance();
  // The choice is stored as 0 or 1, and the picture is then set from the stored value, so the two
  // cannot drift apart.
  a.SetIsNeedCrossHair(a.GetIsNeedCrossHair() ? 0 : 1);
  UpdateCrossHairState();
}

void GamePlane::OnPause() { Pause(); }

void GamePlane::Pause() {
  GameManager* gm = GameManager::Instance;
  // Without a panel there would be no button to resume with, so the pause is refused. It is also
  // refused once the mission is out of its Gaming state, but a scene without a match controller
  // may still pause.
  if (_paused || !_pausePanel || (gm && gm->GetCurrentGameState() != GameState::Gaming)) return;
  _paused = true;
  Time::timeScale = 0.0f;
  if (gm)
    if (auto* hub = gm->PlayerEvents()) hub->SetInputEnabled(false);  // also lets the mouse go
  platform::touch::TouchControls::ReleaseAll();
  Show(_pausePanel, true);
}

void GamePlane::Resume() {
  if (!_paused) return;
  _paused = false;
  Time::timeScale = 1.0f;
  // A player who died keeps the input off; resuming must not hand control back. Time runs at 1
  // again whatever the scale was before the pause.
  if (GameManager* gm = GameManager::Instance)
    if (auto* hub = gm->PlayerEvents(); hub && !hub->IsDead()) hub->SetInputEnabled(true);
  Show(_pausePanel, false);
}

void GamePlane::OnHeadshot() {
  // The sound comes before the guard, so each head shot is heard even while an earlier banner is
  // still up and no second one starts.
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Sound_HeadShoot);
  if (_headshotShowing || !_headshotAnimation) return;
  _headshotShowing = true;
  Show(_headshotAnimation, true);
  float duration = 0.0f;
  if (auto* tween = _headshotAnimation->GetComponent<platform::tween::TweenAnimation>()) {
    tween->Restart();
    duration = tween->Duration();
  }
  // The banner stays half a second beyond its animation: 1.0 s of tween gives 1.5 s, and no tween
  // gives 0.5 s. _headshotShowing is released here, which allows the next banner.
  Invoke("HideHeadshot", duration + 0.5, [this] {
    Show(_headshotAnimation, false);
    _headshotShowing = false;
  });
}

void GamePlane::C4NumChanged() {
  GameManager* gm = GameManager::Instance;
  if (!gm) return;
  SetTextF(_c4BombNumTxt, "<size=22><color=yellow>{}</color></size><size=18><color=ffffff>/{}</color></size>",
           gm->C4BombNum(), gm->C4BombStartNum());
}

void GamePlane::OnGameStateChanged(GameState state) {
  // A running defuse is stopped first; otherwise its timer could still finish and destroy the bomb
  // after the mission has ended.
  if (state == GameState::GameEnd && isPlayingC4TimeReduce) OnPlayerExitC4Area();
  if (state != GameState::GameEnd) return;
  UpdateShowInfo();
  // The controller gives its result right after the state: show the verdict a frame later.
  Invoke("ShowResult", 0.0, [this] { ShowResult(); });
  // The result is in: the HUD's own buttons stop with the touch controls.
  if (_weaponChooseInGame) _weaponChooseInGame->Close();
  // The pause button needs no entry, since Pause refuses outside the Gaming state. This class does
  // not switch these buttons on again, so the change lasts for the rest of this HUD's life.
  for (Button* b : {_grenadeBtn, _changeWeaponBtn, _changeWeapon2Btn, _crossHairBtn})
    if (b) b->interactable = false;
}

void GamePlane::ShowResult() {
  GameObject* banner = gameObject()->FindDeepChild("Image_Result");
  GameManager* gm = GameManager::Instance;
  if (!banner || !gm) return;
  // Anything other than Win counts as a failure. The result is read at this moment, which is why
  // the call is put off until the controller has set it.
  const bool won = gm->GetGameResult() == GameResult::Win;
  if (GameObject* t = banner->FindDeepChild("Text_Result"))
    if (auto* text = t->GetComponent<Text>()) {
      SetText(text, HudTexts::Get(won ? "missionWon" : "missionFailed"));
      text->color = won ? Color{1.0f, 0.77f, 0.42f, 1.0f} : Color{0.85f, 0.27f, 0.23f, 1.0f};
    }
  // Shown after the text and colour are set, so the banner does not appear with its old words.
  Show(banner, true);
  if (auto* tween = banner->GetComponent<platform::tween::TweenAnimation>()) tween->Restart();
}

// The bomb is ignored because a finished defuse goes through the match controller, whose
// C4ExplosionDoDestroy takes no argument.
void GamePlane::OnC4Area(bool isEnter, C4Explosion_Competitive*) {
  if (isEnter)
    OnPlayerEnterC4Area();
  else
    OnPlayerExitC4Area();
}

void GamePlane::OnPlayerEnterC4Area() {
  // A repeated enter event during a defuse must not refill the remaining value or start a second
  // timer chain.
  if (isPlayingC4TimeReduce) return;
  isPlayingC4TimeReduce = true;
  Show(_c4_DefuseTrans, true);
  if (_c4_DefuseSlideImg) _c4_DefuseSlideImg->fillAmount = 0.0f;
  _c4_DefuseSlideMiddleNum = _c4_DefuseSliderTime;
  Invoke("ReduceC4Time", 0.01, [this] { ReduceC4Time(); });
}

// Each call takes one step and books the next. The default 5.0 needs about 500 steps, nominally 5
// s; at 60 frames a second, with one step a frame, that becomes about 8.3 s.
void GamePlane::ReduceC4Time() {
  _c4_DefuseSlideMiddleNum -= 0.01f;
  // The bar fills as the value falls: with 3.75 of 5 left, (5 - 3.75) / 5 = 0.25. A start value of
  // 0 skips the division and ends the defuse on the first step.
  if (_c4_DefuseSlideImg && _c4_DefuseSliderTime > 0.0f)
    _c4_DefuseSlideImg->fillAmount = (_c4_DefuseSliderTime - _c4_DefuseSlideMiddleNum) / _c4_DefuseSliderTime;
  if (_c4_DefuseSlideMiddleNum <= 0.0f) {
    if (GameManager::Instance) GameManager::Instance->C4ExplosionDoDestroy();
    OnPlayerExitC4Area();
    // Returning here matters, because the line below would book another step after the exit has
    // cancelled the timer.
    return;
  }
  Invoke("ReduceC4Time", 0.01, [this] { ReduceC4Time(); });
}

// Leaving the area throws away the progress, and coming back starts from the full value. Calling
// it twice does no harm, since it sets the same state again.
void GamePlane::OnPlayerExitC4Area() {
  _c4_DefuseSlideMiddleNum = 0.0f;
  isPlayingC4TimeReduce = false;
  if (_c4_DefuseSlideImg) _c4_DefuseSlideImg->fillAmount = 0.0f;
  Show(_c4_DefuseTrans, false);
  // The name must match the one given to Invoke, or a step already booked would still run.
  CancelInvoke("ReduceC4Time");
}

void GamePlane::ShowWeaponShooseInGame() {
  if (!_weaponChooseInGame) return;
  Show(_weaponChooseInGame, true);
  // The list is filled after the window is shown, so each opening refreshes its contents.
  _weaponChooseInGame->UpdateWeaponListInfos();
}

void GamePlane::OnKillRewardEvent(int rewardNum) { ShowKillReward(rewardNum); }

void GamePlane::ShowKillReward(int rewardNum) {
  if (!_killRewardItem) return;
  Transform* parent = _killRewardItem->transform()->parent();
  // The copy goes under the same parent as its pattern, and the pattern stays for the next reward,
  // so several rewards can be on screen together. The HUD keeps no pointer to the copy.
  GameObject* copy = Instantiate(*_killRewardItem->gameObject(), parent);
  if (auto* item = copy->GetComponent<KillRewardItem>()) item->InitReward(rewardNum);
}
