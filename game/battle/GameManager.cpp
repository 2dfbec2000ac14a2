/*
 * Runs one mission from the scene's start to the settlement window: it sets the enemy count,
 * strength and clock from the level, spawns enemies in waves and decides the result. Awake finds
 * the player's parts and, in the defuse mode, plants the bombs; Start works out the wave numbers
 * and books the first wave. While the state is Gaming, Update runs the clock and then tests for a
 * win or a loss, reading the counters that SpawnEnemy, OnEnemyDeath and C4ExplosionDoDestroy keep.
 * The rest serves the player: pooled shots, reloads, pick-ups and the bomb in reach.
 */
#include "game/battle/GameManager.h"

#include <algorithm>

#include "engine/core/EnumNames.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/C4Explosion_Competitive.h"
#include "game/core/ArchiveData.h"
#include "game/core/AudioManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIMainController.h"
#include "game/core/UIWindowManager.h"
#include "game/battle/PlayerBulletScript.h"
#include "game/weapons/WeaponManager.h"
#include "platform/ai/AIAgent.h"
#include "platform/ai/AIDirector.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/FPController.h"
#include "platform/fps/Inventory.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/fps/WeaponHandler.h"
#include "platform/pool/SpawnPool.h"
#include "platform/touch/TouchControl.h"

using namespace engine;

GameManager* GameManager::Instance = nullptr;

namespace {
constexpr auto kStates = engine::MakeEnumNames<GameState>({
    {GameState::GameStart, "GameStart"},
    {GameState::Gaming, "Gaming"},
    {GameState::Pause, "Pause"},
    {GameState::GameEnd, "GameEnd"},
});
constexpr auto kResults = engine::MakeEnumNames<GameResult>({
    {GameResult::Win, "Win"},
    {GameResult::Fail, "Fail"},
    {GameResult::Draw, "Draw"},
});
}  // namespace

const char* ToString(GameState s) {
  std::string_view n = kStates.Name(s);
  return n.empty() ? "?" : n.data();  // the table's literals end in a NUL
}
const char* ToString(GameResult r) {
  std::string_view n = kResults.Name(r);
  return n.empty() ? "?" : n.data();
}

namespace {
EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }
}  // namespace

LevelRules LevelRules::ForLevel(int L, int enemyMaxCount) {
  LevelRules r;
  // Level 1 gets 2 enemies, the others L + 2 up to the cap. Level 25 gives 27 if enemyMaxCount
  // allows, health 8*2 + 2*5 + 4 = 30, and up to 5 alive at once; levels 1 to 9 keep 3 at once.
  r.enemies = std::min(L == 1 ? 2 : L + 2, enemyMaxCount);
  r.enemyHealth = static_cast<float>(8 * (L / 10) + 2 * (L % 10) + 4);
  r.eachPerEnemy = (L >= 1 && L <= 9) ? 3 : 5;
  return r;
}

int GameManager::GetC4BombNum(int L) {
  // The test for 3 comes first, so level 12, which both divide, gets 2 bombs; level 8 gets 3 and
  // level 7 gets 1.
  if (L % 3 == 0) return 2;
  if (L % 4 == 0) return 3;
  return 1;
}

// Ten more seconds per level until the cap: level 5 gives 110 s, and from level 12 on it stays at
// 180.
int GameManager::GetDefuseModeGameTime(int L) { return std::min(10 * L + 60, 180); }

void GameManager::DeclareFields(Fields<GameManager>& f) {
  f("MaxPlayerHealth", &GameManager::MaxPlayerHealth)("_weaponReloadSleep", &GameManager::_weaponReloadSleep)(
      "_c4DefusePointsTag", &GameManager::_c4DefusePointsTag)("enemiesSpwanPosition",
                                                              &GameManager::enemiesSpwanPosition);
}

// ---- creation and lifecycle ----

void GameManager::Awake() {
  Instance = this;
  GameConst::GetInstance().match.SetControllerRunning(true);
  FindSceneParts();
  StartSetGameState();
}

GameObject* GameManager::LookPad() {
  if (!_etcTouchPad)
    if (GameObject* g = GameObject::Find("LookPad")) _etcTouchPad = g;
  return _etcTouchPad.Get();
}

void GameManager::FindSceneParts() {
  if (GameObject* g = GameObject::Find("Spawn Pool")) _spawnPool = g->GetComponent<platform::pool::SpawnPool>();
  if (!_spawnPool) _spawnPool = platform::pool::SpawnPool::Main();
  if (GameObject* p = GameObject::Find("Player")) {
    _Vp_FPPlayer = p->GetComponent<platform::fps::FPController>();
    _WeaponHandler = p->GetComponentInChildren<platform::fps::WeaponHandler>(true);
    _vp_FPPlayer_event = p->GetComponent<platform::fps::PlayerEventHub>();
    _vp_FPPlayer_damage = p->GetComponent<platform::fps::DamageReceiver>();
    if (auto* wh = _WeaponHandler.Get()) {
      wh->projectileSpawner = [](const platform::fps::ShotRequest& r) -> GameObject* {
        // The spawner captures nothing and goes through the static Instance, so a shot fired when
        // no manager exists gets null instead of reaching a destroyed one.
        if (!Instance || !r.projectile) return nullptr;
        platform::ai::AIDirector::ReportGunshot(r.position);  // enemies in earshot turn to the shot
        return Instance->CreateShootBullet(*r.projectile, r.position, r.rotation);
      };
    }
  }
}

void GameManager::StartSetGameState() {
  _currentGameType = GameConst::GetInstance().currentGameType;
  // The defuse mode sets its own clock from the level; every other mode gets a fixed 600 s.
  if (_currentGameType == GameType::Defuse)
    DefuseModeGame();
  else
    _timeLeft = 600;
}

void GameManager::OnEnable() {
  killEnemyNum = 0;
  headshotNum = 0;
  // Registering comes before the events below, because this manager is itself the listener that
  // hands the sensitivity to the player.
  RegisterEvent();
  Bus().TriggerEvent(EventStringEnum::OnVolumeChanged);
  // A stored 0 (the slider's left end) must not freeze the view: the same floor as the slider's.
  Bus().TriggerEvent(EventStringEnum::OnSensitivityValueChanged,
                     std::max(ArchiveData::GetInstance().GetSensivityValue(), 0.05f));
}

void GameManager::OnDisable() { UnRegisterEvent(); }

void GameManager::OnDestroy() {
  UnRegisterEvent();
  // Only the current manager clears the shared pointer; if another has taken Instance over, that
  // pointer and the running flag stay.
  if (Instance == this) {
    Instance = nullptr;
    GameConst::GetInstance().match.SetControllerRunning(false);
  }
}

void GameManager::RegisterEvent() {
  // OnDisable and OnDestroy both unregister, and the flag turns the second call into a no-op. A
  // listener added here needs its counterpart in UnRegisterEvent, or it stays registered after the
  // manager is gone.
  if (_listening) return;
  _listening = true;
  Bus().AddEventListener(EventStringEnum::OnPickUpWeaponItem, this, &GameManager::PickUpWeapon);
  Bus().AddEventListener(EventStringEnum::OnSensitivityValueChanged, this, &GameManager::OnSensitivityValueChanged);
  Bus().AddEventListener(EventStringEnum::OnPlayerEnterC4Area, this, &GameManager::OnPlayerEnterC4Area);
}

void GameManager::UnRegisterEvent() {
  if (!_listening) return;
  _listening = false;
  Bus().RemoveEventListener(EventStringEnum::OnPickUpWeaponItem, this, &GameManager::PickUpWeapon);
  Bus().RemoveEventListener(EventStringEnum::OnSensitivityValueChanged, this, &GameManager::OnSensitivityValueChanged);
  Bus().RemoveEventListener(EventStringEnum::OnPlayerEnterC4Area, this, &GameManager::OnPlayerEnterC4Area);
}

void GameManager::Start() {
  if (auto* p = _Vp_FPPlayer.Get()) p->SetFirstPersonView(true);
  // The wave numbers and the spawn points must be ready before the first wave, which comes 2 s
  // later.
  EnemyCountDeal();
  LoadAIRoleInstantiateInfos();
  Time::timeScale = 1.0f;
  Invoke("SpawnEnemy", 2.0, [this] { SpawnEnemy(); });
  Invoke("LetUsGo", 0.3, [] {
    if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Let_Us_Go);
  });
}

void GameManager::EnemyCountDeal() {
  GameConst& gc = GameConst::GetInstance();
  level = gc.currentMapLevel;
  LevelRules r = LevelRules::ForLevel(level, gc.enemyMaxCount);
  _enemiesCount = r.enemies;
  enemyHealth = r.enemyHealth;
  _eachPerEnemy = r.eachPerEnemy;
}

void GameManager::LoadAIRoleInstantiateInfos() {
  enemiesObjects = ResourceManager::GetInstance().GetEnemyObjects();
  // Points already set take precedence; the search by the Spawn tag is only the fallback when none
  // of them remains.
  std::erase_if(enemiesSpwanPosition, [](const Ref<GameObject>& r) { return !r; });
  if (enemiesSpwanPosition.empty()) {
    std::vector<GameObject*> found;
    GameObject::FindGameObjectsWithTag("Spawn", found);
    for (GameObject* g : found) enemiesSpwanPosition.emplace_back(g);
  }
  enemiesSpwanPosition_Used.reserve(enemiesSpwanPosition.size());
}

// ---- waves ----

void GameManager::SpawnEnemy() {
  int remaining = _enemiesCount - _alreadySpawnEnemyCount;
  int room = _eachPerEnemy - _enemyLiveCount;
  // Fills the free places, but not beyond the mission's total: with 7 enemies and 3 at once the
  // first wave is min(7, 3) = 3, and after one death it is min(4, 1) = 1.
  int n = std::min(remaining, room);
  if (n <= 0) return;
  int placed = 0;  // only enemies that exist count: a mission must stay winnable
  for (int i = 0; i < n; ++i) {
    // Points are drawn without repetition: each drawn one moves to the used list, and when none is
    // left the used ones come back. With 4 points the first four enemies get different places, and
    // the fifth may get any of them.
    if (enemiesSpwanPosition.empty()) {
      enemiesSpwanPosition.swap(enemiesSpwanPosition_Used);
      enemiesSpwanPosition_Used.clear();
    }
    glm::vec3 where{0.0f};
    if (!enemiesSpwanPosition.empty()) {
      int pick = Random::Range(0, static_cast<int>(enemiesSpwanPosition.size()));
      Ref<GameObject> point = enemiesSpwanPosition[pick];
      enemiesSpwanPosition.erase(enemiesSpwanPosition.begin() + pick);
      if (std::find(enemiesSpwanPosition_Used.begin(), enemiesSpwanPosition_Used.end(), point) ==
          enemiesSpwanPosition_Used.end())
        enemiesSpwanPosition_Used.push_back(point);
      if (GameObject* p = point.Get()) where = p->transform()->position();
    }
    if (enemiesObjects.empty()) {
      Log::Error("no enemy templates under Game/Enemy/");
      break;
    }
    if (_lastSpawnIndex >= static_cast<int>(enemiesObjects.size())) _lastSpawnIndex = 0;
    const Template& t = *enemiesObjects[_lastSpawnIndex];
    // The clone stays inactive until its place, health and idle behaviour are set, so it is
    // activated with its final values.
    GameObject* enemy = Templates::CloneInactive(*t.root, nullptr);
    enemy->transform()->SetPosition(where);
    if (auto* ai = enemy->GetComponentInChildren<AIPlayer>(true)) ai->SetAIPlayerHp(enemyHealth);
    if (Random::Range(0, 10) % 2 == 0)
      if (auto* agent = enemy->GetComponentInChildren<platform::ai::AIAgent>(true))
        agent->idleBehaviour = platform::ai::IdleBehaviour::Wander;
    Templates::Activate(enemy);
    ++_lastSpawnIndex;
    ++placed;
  }
  _enemyLiveCount += placed;
  _alreadySpawnEnemyCount += placed;
}

void GameManager::OnEnemyDeath() {
  ++_enemyDeathCount;
  --_enemyLiveCount;
  // The live count has to drop first, since SpawnEnemy works out the free places from it.
  if (_enemyLiveCount < _eachPerEnemy && _alreadySpawnEnemyCount < _enemiesCount) SpawnEnemy();
}

int GameManager::LivePeopleCount() const {
  if (_currentGameState == GameState::GameEnd && _gameResult == GameResult::Win) return 0;
  // Counts everyone not yet killed, including those still to spawn: 7 enemies with 2 dead give 5,
  // however many are on the field.
  return _enemiesCount - _enemyDeathCount;
}

// ---- the clock and the result ----

void GameManager::Update() {
  if (_currentGameState != GameState::Gaming) return;
  GameTimeCounter();
  CheckGameState();
}

void GameManager::GameTimeCounter() {
  // Tested before the countdown, so the step that takes the last second does not end the mission;
  // the next call does.
  if (_timeLeft <= 0) {
    SetCurrentGameState(GameState::GameEnd);
    SetCurrentGameResult(GameResult::Fail);
    return;
  }
  _timeTicket += Time::deltaTime;
  // The remainder is carried over so that the clock does not drift. A ticket of 0.98 plus a frame
  // of 0.05 makes 1.03, which takes one second and leaves 0.03.
  if (_timeTicket >= 1.0f) {
    _timeLeft -= 1;
    _timeTicket -= 1.0f;
  }
}

void GameManager::CheckGameState() {
  bool result = false;
  GameResult r = GameResult::Win;
  // While enemies live or are still to spawn, this branch looks only for the player's death. Once
  // neither is left the mission is won, except that the defuse mode also waits for the bomb count
  // to reach 0.
  if (_enemyLiveCount > 0 || _alreadySpawnEnemyCount < _enemiesCount) {
    auto* hub = _vp_FPPlayer_event.Get();
    if (hub && hub->IsDead()) {
      r = GameResult::Fail;
      result = true;
    }
  } else if (!(_currentGameType == GameType::Defuse && _c4BombNum > 0)) {
    Log::Info("Success!");
    r = GameResult::Win;
    result = true;
  }
  if (result) {
    SetCurrentGameState(GameState::GameEnd);
    SetCurrentGameResult(r);
  }
}

void GameManager::SetCurrentGameState(GameState state) {
  _currentGameState = state;
  Bus().TriggerEvent(EventStringEnum::OnGameStateChanged, state);
}

void GameManager::SetCurrentGameResult(GameResult result) {
  _gameResult = result;
  // isGameEnd lets the closing sequence be booked once, however often a result arrives; a Draw
  // does not book it. The callback reads _gameResult when it runs, 2 s later, so the window shows
  // the result stored last.
  if ((result == GameResult::Win || result == GameResult::Fail) && !isGameEnd) {
    isGameEnd = true;
    Invoke("GameEnd", 2.0, [this] {
      StopPlayerControl();
      Bus().TriggerEvent(EventStringEnum::OnGameEnd);
      if (UIGameController* ui = UIGameController::GetInstance()) {
        ui->Push(UIType::Settlement);
        if (UIBaseWindow* w = UIWindowManager::GetInstance().GetWindow(UIType::Settlement))
          w->SetGameEndValue(_gameResult == GameResult::Win, _timeLeft);
      }
    });
  }
}

void GameManager::StopPlayerControl() {
  if (auto* hub = _vp_FPPlayer_event.Get()) {
    hub->StopGameplayInput();
    hub->attack.Stop();
  }
  if (GameObject* pad = LookPad()) pad->SetActive(false);
  // Every touch control stops, whenever it was made: none may move or fire after the result.
  for (const char* control : {"WalkController", "Attack", "Jump", "Grenade", "Reload", "Zoom"})
    platform::touch::TouchControls::SetActive(control, false);
  platform::touch::TouchControls::ReleaseAll();
}

// ---- the player ----

platform::fps::FPController* GameManager::Player() const { return _Vp_FPPlayer.Get(); }
platform::fps::WeaponHandler* GameManager::WeaponHandler() const { return _WeaponHandler.Get(); }
platform::fps::PlayerEventHub* GameManager::PlayerEvents() const { return _vp_FPPlayer_event.Get(); }
platform::fps::DamageReceiver* GameManager::PlayerDamage() const { return _vp_FPPlayer_damage.Get(); }
platform::pool::SpawnPool* GameManager::Pool() const { return _spawnPool.Get(); }

int GameManager::GetPlayerHealth() const {
  if (!_vp_FPPlayer_event) return 0;
  auto* d = _vp_FPPlayer_damage.Get();
  // The cast drops the fraction, so a health of 0.9 is reported as 0.
  return d ? static_cast<int>(d->health) : 0;
}

void GameManager::DamagePlayerHealth(float damage) {
  if (auto* d = _vp_FPPlayer_damage.Get()) d->Damage(damage);
}

bool GameManager::IsPlayerReloadWeapon() const {
  auto* hub = _vp_FPPlayer_event.Get();
  return hub && hub->reload.Active();
}

void GameManager::OnSensitivityValueChanged(float value) {
  Log::Info("sensitivity {}", value);
  if (auto* p = _Vp_FPPlayer.Get()) p->SetLookSensitivity(value);
}

void GameManager::RequestReload() {
  if (auto* hub = _vp_FPPlayer_event.Get()) hub->RequestAutoReload();
}

void GameManager::TryReload() {
  // With _isSniper off the reload follows after 0.3 s. Otherwise two waits of _weaponReloadSleep
  // run in turn: the first ends by stopping the zoom, the second by asking for the reload. The
  // flag is tested again after each wait, because it may have changed meanwhile.
  if (!_isSniper) {
    Invoke("TryReload", 0.3, [this] { RequestReload(); });
    return;
  }
  Invoke("TryReload", _weaponReloadSleep, [this] {
    if (!_isSniper) return;
    if (_isSniperZoom)
      if (auto* hub = _vp_FPPlayer_event.Get()) hub->zoom.Stop();
    Invoke("TryReload", _weaponReloadSleep, [this] {
      if (_isSniper) RequestReload();
    });
  });
}

void GameManager::SetIsSniperZoom(bool v) {
  _isSniperZoom = v;
  if (!v) return;
  // Checks a second after zooming in, not at once: an empty weapon then asks for a reload, unless
  // the player has died or _isSniper has been turned off.
  Invoke("ZoomEmptyCheck", 1.0, [this] {
    if (!_isSniper) return;
    auto* hub = _vp_FPPlayer_event.Get();
    auto* wh = _WeaponHandler.Get();
    if (hub && !hub->IsDead() && wh && wh->LoadedRounds() <= 0) RequestReload();
  });
}

// ---- the pool and projectiles ----

GameObject* GameManager::PoolSpawn(const std::shared_ptr<Template>& prefab) {
  auto* pool = _spawnPool.Get();
  if (!pool || !prefab) return nullptr;
  return pool->Spawn(prefab, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
}

GameObject* GameManager::PoolSpawn(const Template& prefab) {
  auto* pool = _spawnPool.Get();
  if (!pool) return nullptr;
  // Pools are keyed by template name, so two templates of the same name would share the pool made
  // for the first.
  if (!pool->HasPool(prefab.name)) {
    // The pool keeps the template alive; the cache hands out the shared copy of this one.
    auto shared = Resources::Load<Template>(prefab.path);
    if (!shared) return nullptr;
    pool->CreatePool(prefab.name, shared, 8);
  }
  return pool->Spawn(prefab.name, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
}

void GameManager::PoolDespawn(GameObject* obj) {
  if (auto* pool = _spawnPool.Get(); pool && obj) pool->Despawn(obj);
}

GameObject* GameManager::CreateShootBullet(const Template& bullet, glm::vec3 position, glm::quat rotation) {
  GameObject* b = PoolSpawn(bullet);
  if (!b) return nullptr;
  // The pool hands the bullet out at the origin, so it has to be turned and placed before
  // DoTryHit, which runs at once as part of the shot.
  b->transform()->SetRotation(rotation);
  b->transform()->SetPosition(position);
  if (auto* script = b->GetComponent<PlayerBulletScript>()) {
    if (script->isAWM) Bus().TriggerEvent(EventStringEnum::OnWeaponFired);
    script->DoTryHit();
  }
  return b;
}

// ---- pick-ups ----

void GameManager::CreatePickUpWeaponItem(glm::vec3 position, const std::string& weaponName) {
  // Nothing is dropped once the mission is won or the last enemy is dead.
  if ((_currentGameState == GameState::GameEnd && _gameResult == GameResult::Win) || LivePeopleCount() <= 0) return;
  auto prefab = ResourceManager::GetInstance().GetPickUpWeaponItem(weaponName);
  GameObject* item = PoolSpawn(prefab);
  if (!item) return;
  item->transform()->SetLocalScale(glm::vec3(1.0f));
  item->transform()->SetPosition(position + glm::vec3(0, 0.7f, 0));
  item->transform()->SetRotation(glm::quat(1, 0, 0, 0));
}

void GameManager::PickUpWeapon(GameObject* pickUp, const std::string& weaponName, int weaponIndex) {
  WeaponManager* wm = WeaponManager::Instance;
  // weaponIndex arrives with the event, so its range is checked before the lookup. The item goes
  // back to the pool below even when no weapon was granted.
  if (wm && weaponIndex >= 0 && weaponIndex < static_cast<int>(wm->weapons.size())) {
    const auto& record = wm->weapons[weaponIndex];
    auto* wh = _WeaponHandler.Get();
    if (wh && record && record->type) {
      // The weapon is found by its record's DisplayName but selected by the weaponName from the
      // event, so both have to mean the same weapon.
      if (platform::fps::Weapon* w = wh->FindWeapon(record->type->DisplayName); w && w->itemType)
        if (auto* inv = wh->GetComponent<platform::fps::Inventory>())
          // A copy of a weapon already carried still brings its rounds.
          if (!inv->AddItem(w->itemType, 1) && w->unitType) inv->AddUnits(w->unitType, w->unitsWithItem);
      wh->SelectWeapon(weaponName);
    }
  }
  PoolDespawn(pickUp);
}

// ---- the defuse mode ----

void GameManager::DefuseModeGame() {
  std::vector<GameObject*> found;
  GameObject::FindGameObjectsWithTag(_c4DefusePointsTag, found);
  _c4DefusePointObjs.clear();
  for (GameObject* g : found) _c4DefusePointObjs.emplace_back(g);
  _c4Explosion_CompetitivePrefab = ResourceManager::GetInstance().GetC4DefuseExplosion();
  int L = GameConst::GetInstance().currentMapLevel;
  _timeLeft = GetDefuseModeGameTime(L);
  _c4BombStartNum = GetC4BombNum(L);
  _c4BombNum = _c4BombStartNum;
  CreateDefuseModeC4Bomb(_c4BombNum);
  // Sent a moment later because this runs during Awake: listeners that register after it would
  // miss an event sent now.
  Invoke("C4NumChanged", 0.01, [] { Bus().TriggerEvent(EventStringEnum::OnC4BombNumChanged); });
}

void GameManager::CreateDefuseModeC4Bomb(int count) {
  // One point in either list is enough, since the swap below brings used points back. There may be
  // more bombs than points: with 2 points and 3 bombs, the third reuses a place.
  if ((_c4DefusePointObjs.empty() && _c4DefusePointObjs_Used.empty()) || !_c4Explosion_CompetitivePrefab) return;
  for (int i = 0; i < count; ++i) {
    if (_c4DefusePointObjs.empty()) {
      _c4DefusePointObjs.swap(_c4DefusePointObjs_Used);
      _c4DefusePointObjs_Used.clear();
    }
    int pick = Random::Range(0, static_cast<int>(_c4DefusePointObjs.size()));
    Ref<GameObject> place = _c4DefusePointObjs[pick];
    _c4DefusePointObjs.erase(_c4DefusePointObjs.begin() + pick);
    _c4DefusePointObjs_Used.push_back(place);
    GameObject* p = place.Get();
    if (!p) continue;
    GameObject* bomb = Instantiate(*_c4Explosion_CompetitivePrefab, p->transform());
    bomb->transform()->SetLocalScale(glm::vec3(4.0f));
    bomb->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    bomb->transform()->SetLocalPosition(glm::vec3(0.0f));
  }
}

// Leaving clears the current bomb, and C4ExplosionDoDestroy then does nothing.
void GameManager::OnPlayerEnterC4Area(bool isEnter, C4Explosion_Competitive* bomb) {
  // The HUD hears the same event for its defuse button.
  _currentC4_defuse = isEnter ? bomb : nullptr;
}

C4Explosion_Competitive* GameManager::CurrentC4() const { return _currentC4_defuse.Get(); }

void GameManager::C4ExplosionDoDestroy() {
  C4Explosion_Competitive* bomb = _currentC4_defuse.Get();
  if (!bomb) return;
  // The counters change and the current bomb is cleared before the closing events, so listeners
  // see the new values. With no enemies left, bringing the count to 0 is what lets CheckGameState
  // declare the win.
  --_c4BombNum;
  ++defuseBombNum;
  if (AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Sound_BombBeDefused);
  bomb->DestroyC4Bomb();
  _currentC4_defuse = nullptr;
  Bus().TriggerEvent(EventStringEnum::OnShowKillReward, GameConst::GetInstance().defuseRewardNum);
  Bus().TriggerEvent(EventStringEnum::OnC4BombNumChanged);
}
