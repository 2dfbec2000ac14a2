/*
 * Queues scene switches and carries out at most one queued switch per frame, in the SceneSwitch
 * phase. LoadScene and LoadSceneAsync append to one shared list; the async form also starts a
 * worker that reads and parses the file. Pump looks at the front entry, builds prototypes from a
 * finished parse and hands the name to Activate, which clones the prototypes into a fresh active
 * scene and tells the listeners. Install must have run before queued requests can be served.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/AssetError.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/World.h"

namespace engine {
namespace {
struct PendingLoad {
  std::string name;
  std::shared_ptr<AsyncOperation> op;                  // null for a plain LoadScene
  std::future<std::shared_ptr<nlohmann::json>> parse;  // read and parsed off the main thread
};
struct State {
  std::vector<PendingLoad> pending;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> loaded;
  int nextId = 1;
  bool installed = false;
};
State& S() {
  static State s;
  return s;
}

std::string PathOf(const std::string& name) { return "Scenes/" + name; }

// A scene that cannot be loaded leaves the current one in place, and no listener is called.
void Activate(const std::string& name) {
  auto asset = Resources::Load<SceneAsset>(PathOf(name));
  if (!asset) {
    Log::Error("scene '{}' cannot be loaded", name);
    return;
  }
  World& w = World::Get();
  w.ReplaceActiveScene(name);
  std::vector<GameObject*> clones;
  for (GameObject* proto : asset->roots) clones.push_back(Templates::CloneInactive(*proto, nullptr));
  // Woken in a second pass, so that all the roots are in the scene before the first becomes
  // active.
  for (GameObject* c : clones) Templates::Activate(c);
  // A copy, since a listener may add or remove listeners while the loop runs.
  auto callbacks = S().loaded;
  for (auto& [id, fn] : callbacks) fn(name);
}

// Prototypes must be built on the main thread; the parse result saves reading the file again.
void BuildFromParsed(const std::string& name, std::shared_ptr<nlohmann::json> parsed) {
  std::string path = PathOf(name);
  // With no parse result, or with the asset already cached, there is nothing to build; Activate
  // then goes through Resources::Load.
  if (!parsed || Resources::IsCached(typeid(SceneAsset), path)) return;
  const ResourceFile* f = Resources::FindFile(path, "scene.json");
  if (!f) return;
  try {
    auto asset = std::make_shared<SceneAsset>();
    asset->roots = Templates::BuildScenePrototypes(*parsed, f->file.string());
    asset->path = path;
    asset->name = name;
    Resources::Store(asset);
  } catch (const std::exception& e) {
    Log::Error("{}", e.what());
  }
}

void Pump() {
  State& s = S();
  // One switch per frame, in request order.
  while (!s.pending.empty()) {
    // A load held back by allowSceneActivation stays at the front, and later requests wait behind
    // it.
    PendingLoad& p = s.pending.front();
    if (p.op) {
      if (p.parse.valid() && p.parse.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        p.op->SetProgress(0.45f, false);
        return;
      }
      p.op->SetProgress(0.9f, false);
      if (!p.op->allowSceneActivation) return;
    }
    // Taken off the list before activation: code that runs there may queue another scene, and the
    // growing vector would leave p dangling.
    PendingLoad load = std::move(p);
    s.pending.erase(s.pending.begin());
    if (load.parse.valid()) BuildFromParsed(load.name, load.parse.get());
    Activate(load.name);
    if (load.op) {
      load.op->SetProgress(1.0f, true);
    }
    return;
  }
}
}  // namespace

void SceneManager::Install() {
  // A second Pump in the slot would make two switches possible in one frame.
  if (S().installed) return;
  S().installed = true;
  World::Get().AddFrameSystem(FramePhase::SceneSwitch, Pump);
}

void SceneManager::LoadScene(const std::string& name) {
  if (!World::Get().InFrame()) {
    Activate(name);
    return;
  }
  S().pending.push_back({name, nullptr, {}});
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  PendingLoad p{name, op, {}};
  // Reading and parsing the file is the slow part and touches no engine object.
  std::string path = PathOf(name);
  const ResourceFile* file = Resources::FindFile(path, "scene.json");
  if (file && !Resources::IsCached(typeid(SceneAsset), path)) {
    // The worker gets its own copy of the file record, so it holds no pointer into the resource
    // index.
    ResourceFile copy = *file;
    p.parse = std::async(std::launch::async, [copy]() -> std::shared_ptr<nlohmann::json> {
      try {
        return std::make_shared<nlohmann::json>(ParseJsonResource(ReadResourceFile(copy), copy.file.string()));
      } catch (const std::exception&) {
        return nullptr;  // reported, with its place, when the main thread loads it the usual way
      }
    });
  }
  S().pending.push_back(std::move(p));
  return op;
}

const std::string& SceneManager::GetActiveSceneName() { return World::Get().activeScene().name(); }

bool SceneManager::SceneExists(const std::string& name) { return Resources::Exists(PathOf(name)); }

std::vector<std::string> SceneManager::SceneNames() {
  std::vector<std::string> names;
  // The prefix is cut off again below: "Scenes/Menu/Main" is listed as "Menu/Main".
  const std::string prefix = PathOf("");
  for (const ResourceFile& f : Resources::Files())
    if (f.extension == "scene.json" && f.logicalPath.rfind(prefix, 0) == 0)
      names.push_back(f.logicalPath.substr(prefix.size()));
  std::sort(names.begin(), names.end());
  return names;
}

bool SceneManager::IsLoading() { return !S().pending.empty(); }

int SceneManager::AddSceneLoaded(std::function<void(const std::string&)> fn) {
  int id = S().nextId++;
  S().loaded.emplace_back(id, std::move(fn));
  return id;
}

void SceneManager::RemoveSceneLoaded(int id) {
  std::erase_if(S().loaded, [&](auto& p) { return p.first == id; });
}

}  // namespace engine
