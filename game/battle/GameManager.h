#pragma once
// The match controller of a battle scene: level rules, enemy waves, the clock, the end of the
// mission, and the scene's switchboard for pooled objects, player damage, look sensitivity,
// automatic reloads and weapon pick-ups. Sits on the object named "GameManager".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "game/battle/GameState.h"
#include "game/core/GameType.h"

namespace platform::fps {
class FPController;
class WeaponHandler;
class PlayerEventHub;
class DamageReceiver;
}  // namespace platform::fps
namespace platform::pool {
class SpawnPool;
}
class C4Explosion_Competitive;
class UIBaseWindow;

// The level rules, as plain functions of the level (1..40) so tables can test them.
struct LevelRules {
  int enemies = 8;
  float enemyHealth = 5.0f;
  int eachPerEnemy = 5;
  static LevelRules ForLevel(int level, int enemyMaxCount);
};

class GameManager : public engine::Component {
  VELMAR_COMPONENT(GameManager)
 public:
  static GameManager* Instance;

  // Settings (scene or template).
  int MaxPlayerHealth = 100;
  float _weaponReloadSleep = 0.8f;  // s, sniper reload step delay
  std::string _c4DefusePointsTag = "C4DefusePoint";
  std::vector<engine::Ref<engine::GameObject>> enemiesSpwanPosition;  // free spawn points of the cycle
  static void DeclareFields(engine::Fields<GameManager>& f);

  // Run-time state.
  int killEnemyNum = 0;
  int headshotNum = 0;
  int defuseBombNum = 0;
  int level = 11;
  float enemyHealth = 5.0f;
  bool isGameEnd = false;
  std::vector<std::shared_ptr<engine::Template>> enemiesObjects;
  std::vector<engine::Ref<engine::GameObject>> enemiesSpwanPosition_Used;

  // Properties.
  int KillEnemyNum() const { return killEnemyNum; }
  void SetKillEnemyNum(int v) { killEnemyNum = v; }
  int HeadShotEnemyNum() const { return headshotNum; }
  void SetHeadShotEnemyNum(int v) { headshotNum = v; }
  int DefuseBombNum() const { return defuseBombNum; }
  int EnemiesCount() const { return _enemiesCount; }
  // The mission's total, as the level set it; benchmarks raise it so a mission outlasts them.
  void SetEnemiesCount(int v) { _enemiesCount = v; }
  int EnemyLiveCount() const { return _enemyLiveCount; }
  int EnemyDeathCount() const { return _enemyDeathCount; }
  int AlreadySpawnEnemyCount() const { return _alreadySpawnEnemyCount; }
  int EachPerEnemy() const { return _eachPerEnemy; }
  int GameTimeLeft() const { return _timeLeft; }
  GameType CurrentGameType() const { return _currentGameType; }
  int C4BombNum() const { return _c4BombNum; }
  int C4BombStartNum() const { return _c4BombStartNum; }
  bool IsSniper() const { return _isSniper; }
  void SetIsSniper(bool v) { _isSniper = v; }
  bool IsSniperZoom() const { return _isSniperZoom; }
  // True also checks a second later whether the scoped rifle is empty and asks for a reload.
  void SetIsSniperZoom(bool v);
  GameResult GetGameResult() const { return _gameResult; }

  GameState GetCurrentGameState() const { return _currentGameState; }
  // Enemies still to kill; 0 once the mission has been won.
  int LivePeopleCount() const;
  void OnEnemyDeath();
  void CreatePickUpWeaponItem(glm::vec3 position, const std::string& weaponName);
  int GetPlayerHealth() const;
  void DamagePlayerHealth(float damage);
  bool IsPlayerReloadWeapon() const;
  engine::GameObject* PoolSpawn(const std::shared_ptr<engine::Template>& prefab);
  engine::GameObject* PoolSpawn(const engine::Template& prefab);
  void PoolDespawn(engine::GameObject* obj);
  // One projectile: from the pool, placed, and (for the game's bullets) started.
  engine::GameObject* CreateShootBullet(const engine::Template& bullet, glm::vec3 position, glm::quat rotation);
  void TryReload();
  void C4ExplosionDoDestroy();
  static int GetC4BombNum(int level);
  static int GetDefuseModeGameTime(int level);

  void SpawnEnemy();
  void SetCurrentGameState(GameState state);
  void SetCurrentGameResult(GameResult result);
  void StopPlayerControl();
  void OnSensitivityValueChanged(float value);
  void PickUpWeapon(engine::GameObject* pickUp, const std::string& weaponName, int weaponIndex);
  void OnPlayerEnterC4Area(bool isEnter, C4Explosion_Competitive* bomb);
  C4Explosion_Competitive* CurrentC4() const;
  const std::vector<engine::Ref<engine::GameObject>>& C4DefusePoints() const { return _c4DefusePointObjs; }

  // The player's parts, found when the controller wakes (may be null).
  platform::fps::FPController* Player() const;
  platform::fps::WeaponHandler* WeaponHandler() const;
  platform::fps::PlayerEventHub* PlayerEvents() const;
  platform::fps::DamageReceiver* PlayerDamage() const;
  platform::pool::SpawnPool* Pool() const;
  // The scene's look pad, looked up when first asked: the touch controls may come after us.
  engine::GameObject* LookPad();

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void FindSceneParts();
  void StartSetGameState();
  void EnemyCountDeal();
  void LoadAIRoleInstantiateInfos();
  void DefuseModeGame();
  void CreateDefuseModeC4Bomb(int count);
  void GameTimeCounter();
  void CheckGameState();
  void RegisterEvent();
  void UnRegisterEvent();
  void RequestReload();

  engine::Ref<engine::GameObject> _etcTouchPad;
  engine::Ref<engine::GameObject> _walkController;
  engine::Ref<platform::pool::SpawnPool> _spawnPool;
  engine::Ref<platform::fps::FPController> _Vp_FPPlayer;
  engine::Ref<platform::fps::WeaponHandler> _WeaponHandler;
  engine::Ref<platform::fps::PlayerEventHub> _vp_FPPlayer_event;
  engine::Ref<platform::fps::DamageReceiver> _vp_FPPlayer_damage;
  bool _isSniper = false;
  bool _isSniperZoom = false;
  int _enemiesCount = 8;
  int _enemyDeathCount = 0;
  int _enemyLiveCount = 0;
  int _alreadySpawnEnemyCount = 0;
  int _eachPerEnemy = 5;
  int _lastSpawnIndex = 0;
  GameType _currentGameType = GameType::Normal;
  GameState _currentGameState = GameState::Gaming;
  GameResult _gameResult = GameResult::Win;
  int _timeLeft = 600;
  float _timeTicket = 0.0f;
  std::vector<engine::Ref<engine::GameObject>> _c4DefusePointObjs;
  std::vector<engine::Ref<engine::GameObject>> _c4DefusePointObjs_Used;
  std::shared_ptr<engine::Template> _c4Explosion_CompetitivePrefab;
  engine::Ref<C4Explosion_Competitive> _currentC4_defuse;
  int _c4BombNum = 1;
  int _c4BombStartNum = 1;
  bool _listening = false;
};
