#pragma once
// Named pools of template instances. A pool is filled ahead of play (pre-warmed); Spawn takes a
// sleeping instance, places and wakes it; Despawn puts it back to sleep under the pool object.
// Once warm, spawning makes no new objects; an empty pool grows by one (logged once per pool).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"

namespace platform::pool {

// Marks an instance that belongs to a pool; added by the pool, never by hand.
class PoolMember : public engine::Component {
  VELMAR_COMPONENT(PoolMember)
 public:
  int poolIndex = -1;
  bool spawned = false;
  engine::Ref<engine::Component> owner;  // the SpawnPool
};

class SpawnPool : public engine::Component {
  VELMAR_COMPONENT(SpawnPool)
 public:
  // Pools made at wake: templates[i] pre-warmed with preloadCounts[i] instances (default 5).
  // A pool is named by its template's name (the last part of its path).
  std::vector<std::shared_ptr<engine::Template>> templates;
  std::vector<int> preloadCounts;
  static void DeclareFields(engine::Fields<SpawnPool>& f);

  // Adds (or tops up) the pool `name` with at least `prewarm` instances. Returns its index.
  int CreatePool(std::string name, std::shared_ptr<engine::Template> prefab, int prewarm);
  int CreatePool(std::shared_ptr<engine::Template> prefab, int prewarm);
  bool HasPool(std::string_view name) const;

  // Wakes an instance at the scene root with that pose; nullptr for an unknown pool.
  engine::GameObject* Spawn(std::string_view name, const glm::vec3& position, const glm::quat& rotation);
  engine::GameObject* Spawn(std::string_view name);
  // By template: its pool, made on first use (pre-warmed with one) when there is none.
  engine::GameObject* Spawn(const std::shared_ptr<engine::Template>& prefab, const glm::vec3& position,
                            const glm::quat& rotation);
  // Deactivates the instance and puts it under the pool. False (and nothing done) for an
  // object that is not a spawned instance of this pool.
  bool Despawn(engine::GameObject* instance);
  // Returns every spawned instance.
  void DespawnAll();
  bool IsSpawned(const engine::GameObject* instance) const;

  int CountSpawned(std::string_view name) const;
  int CountAvailable(std::string_view name) const;
  int CountTotal(std::string_view name) const;

  // The pool component on the scene object named "Spawn Pool", or the first one enabled.
  static SpawnPool* Main();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Pool {
    std::string name;
    std::shared_ptr<engine::Template> prefab;
    std::vector<engine::Ref<engine::GameObject>> sleeping;  // reserved ahead: Despawn never allocates
    std::vector<engine::Ref<engine::GameObject>> all;
    int spawned = 0;
    bool warnedGrow = false;
  };
  int FindPool(std::string_view name) const;
  engine::GameObject* MakeInstance(int poolIndex);
  engine::GameObject* Take(int poolIndex, const glm::vec3& position, const glm::quat& rotation);
  std::vector<Pool> _pools;
};

// Registers SpawnPool and PoolMember. Safe to call more than once.
void RegisterComponents();

}  // namespace platform::pool
