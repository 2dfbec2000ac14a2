/*
 * Keeps copies of templates asleep and hands them out on request, so play reuses objects instead
 * of building them. Awake turns the listed templates into pools through CreatePool, which fills
 * them with MakeInstance. The Spawn overloads only resolve a pool index and pass it to Take;
 * Despawn returns the instance to the sleeping list of the pool it came from. A PoolMember on the
 * instance carries the pool index, owner and spawned flag, which is how Despawn finds the pool and
 * turns away foreign or already returned objects.
 */
#include "platform/pool/SpawnPool.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace platform::pool {
namespace {
// Kept in the order the pools were enabled; Main falls back to the front entry.
std::vector<SpawnPool*> g_enabled;
constexpr int kDefaultPreload = 5;
}  // namespace

void SpawnPool::DeclareFields(engine::Fields<SpawnPool>& f) {
  f("templates", &SpawnPool::templates)("preloadCounts", &SpawnPool::preloadCounts);
}

void SpawnPool::Awake() {
  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (!templates[i]) continue;
    // Counts pair with templates by slot, so a skipped null still uses up its count. With three
    // templates and preloadCounts {10}, the first gets 10 instances and the other two get 5 each.
    int count = i < preloadCounts.size() ? preloadCounts[i] : kDefaultPreload;
    CreatePool(templates[i], count);
  }
}

void SpawnPool::OnEnable() { g_enabled.push_back(this); }
void SpawnPool::OnDisable() { std::erase(g_enabled, this); }

SpawnPool* SpawnPool::Main() {
  if (engine::GameObject* go = engine::GameObject::Find("Spawn Pool"))
    if (auto* p = go->GetComponent<SpawnPool>()) return p;
  return g_enabled.empty() ? nullptr : g_enabled.front();
}

// Pools are only appended, so an index found here stays valid for the component's life;
// PoolMember::poolIndex relies on that.
int SpawnPool::FindPool(std::string_view name) const {
  for (std::size_t i = 0; i < _pools.size(); ++i)
    if (_pools[i].name == name) return int(i);
  return -1;
}

bool SpawnPool::HasPool(std::string_view name) const { return FindPool(name) >= 0; }

int SpawnPool::CreatePool(std::shared_ptr<engine::Template> prefab, int prewarm) {
  if (!prefab) return -1;
  // A template without a name of its own takes the name of its root object.
  std::string name = prefab->name.empty() && prefab->root ? prefab->root->name() : prefab->name;
  return CreatePool(std::move(name), std::move(prefab), prewarm);
}

int SpawnPool::CreatePool(std::string name, std::shared_ptr<engine::Template> prefab, int prewarm) {
  if (!prefab || !prefab->root) {
    engine::Log::Error("SpawnPool '{}': pool '{}' has no template", gameObject()->name(), name);
    return -1;
  }
  int index = FindPool(name);
  // A name already in use skips this block: that pool keeps its first template and is only topped
  // up.
  if (index < 0) {
    _pools.push_back({});
    index = int(_pools.size()) - 1;
    _pools[index].name = std::move(name);
    _pools[index].prefab = std::move(prefab);
  }
  Pool& p = _pools[index];
  // A negative prewarm is raised to 0 first, since converting it to size_t would ask for a huge
  // block.
  p.all.reserve(std::max<std::size_t>(p.all.size(), std::size_t(std::max(0, prewarm))));
  p.sleeping.reserve(p.all.capacity());
  // prewarm is a total that includes spawned instances: a pool of 5 asked for 8 makes 3 more, and
  // asked for 3 makes none.
  while (int(p.all.size()) < prewarm) {
    engine::GameObject* g = MakeInstance(index);
    _pools[index].sleeping.push_back(g);
  }
  return index;
}

engine::GameObject* SpawnPool::MakeInstance(int poolIndex) {
  Pool& p = _pools[poolIndex];
  // Built asleep under the pool: its components wake only when it is first spawned.
  engine::GameObject* g = engine::Templates::CloneInactive(*p.prefab->root, transform());
  g->SetActive(false);
  engine::Templates::Activate(g);
  auto* m = g->AddComponent<PoolMember>();
  m->poolIndex = poolIndex;
  m->owner = this;
  p.all.push_back(g);
  // Keeps room for every instance to be asleep at once, so the push_back in Despawn needs no
  // reallocation.
  if (p.sleeping.capacity() < p.all.size()) p.sleeping.reserve(p.all.capacity());
  return g;
}

engine::GameObject* SpawnPool::Take(int poolIndex, const glm::vec3& position, const glm::quat& rotation) {
  Pool& p = _pools[poolIndex];
  engine::GameObject* g = nullptr;
  // Someone may have destroyed a sleeping instance; those ids read absent and are dropped.
  while (!p.sleeping.empty() && !g) {
    g = p.sleeping.back().Get();
    p.sleeping.pop_back();
  }
  if (!g) {
    if (!p.warnedGrow) {
      engine::Log::Warning("pool '{}' ran dry at {} instances; growing", p.name, p.all.size());
      p.warnedGrow = true;
    }
    // Drops entries for destroyed instances before growing, so dead references do not pile up in
    // the list.
    std::erase_if(p.all, [](const engine::Ref<engine::GameObject>& r) { return !r; });
    g = MakeInstance(poolIndex);
  }
  auto* m = g->GetComponent<PoolMember>();
  m->spawned = true;
  ++p.spawned;
  g->transform()->SetParent(nullptr, false);
  // The pose is set before SetActive, so components wake with the instance already in place.
  g->transform()->SetPosition(position);
  g->transform()->SetRotation(rotation);
  g->SetActive(true);
  return g;
}

engine::GameObject* SpawnPool::Spawn(std::string_view name, const glm::vec3& position, const glm::quat& rotation) {
  int index = FindPool(name);
  if (index < 0) {
    engine::Log::Warning("no pool named '{}'", name);
    return nullptr;
  }
  return Take(index, position, rotation);
}

engine::GameObject* SpawnPool::Spawn(std::string_view name) {
  int index = FindPool(name);
  if (index < 0) {
    engine::Log::Warning("no pool named '{}'", name);
    return nullptr;
  }
  const engine::Transform* root = _pools[index].prefab->root->transform();
  return Take(index, root->localPosition(), root->localRotation());
}

engine::GameObject* SpawnPool::Spawn(const std::shared_ptr<engine::Template>& prefab, const glm::vec3& position,
                                     const glm::quat& rotation) {
  if (!prefab) return nullptr;
  int index = -1;
  // Matches by template pointer, not by name.
  for (std::size_t i = 0; i < _pools.size() && index < 0; ++i)
    if (_pools[i].prefab == prefab) index = int(i);
  if (index < 0) index = CreatePool(prefab, 1);
  if (index < 0) return nullptr;
  return Take(index, position, rotation);
}

bool SpawnPool::IsSpawned(const engine::GameObject* instance) const {
  if (!instance) return false;
  auto* m = instance->GetComponent<PoolMember>();
  return m && m->spawned && m->owner.Get() == this;
}

bool SpawnPool::Despawn(engine::GameObject* instance) {
  // The spawned flag also stops a second Despawn of the same instance, which would otherwise list
  // it as sleeping twice and let two callers share it.
  if (!IsSpawned(instance)) {
    if (instance) engine::Log::Warning("'{}' is not a spawned instance of this pool", instance->name());
    return false;
  }
  auto* m = instance->GetComponent<PoolMember>();
  Pool& p = _pools[m->poolIndex];
  m->spawned = false;
  --p.spawned;
  instance->SetActive(false);
  instance->transform()->SetParent(transform(), false);
  p.sleeping.push_back(instance);
  return true;
}

// Walks the full list rather than the sleeping one, because Despawn itself appends to sleeping and
// leaves this list alone.
void SpawnPool::DespawnAll() {
  for (Pool& p : _pools)
    for (auto& r : p.all)
      if (engine::GameObject* g = r.Get(); g && IsSpawned(g)) Despawn(g);
}

int SpawnPool::CountSpawned(std::string_view name) const {
  int i = FindPool(name);
  return i < 0 ? 0 : _pools[i].spawned;
}

int SpawnPool::CountAvailable(std::string_view name) const {
  int i = FindPool(name);
  if (i < 0) return 0;
  int n = 0;
  // Destroyed sleepers stay listed until Take pops them, so only live references are counted.
  for (auto& r : _pools[i].sleeping)
    if (r) ++n;
  return n;
}

int SpawnPool::CountTotal(std::string_view name) const {
  int i = FindPool(name);
  if (i < 0) return 0;
  int n = 0;
  for (auto& r : _pools[i].all)
    if (r) ++n;
  return n;
}

void RegisterComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& r = engine::ComponentRegistry::Get();
  r.Register<SpawnPool>();
  r.Register<PoolMember>();
}

}  // namespace platform::pool
