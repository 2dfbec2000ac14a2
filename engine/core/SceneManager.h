#pragma once
// Scenes by name: "Scenes/<Name>.scene.json". A switch replaces the active scene at the end of
// the frame; a background load reads and parses on a worker and activates when allowed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Progress of a background load: 0 to 0.9 while loading, held at 0.9 until activation is
// allowed, then 1 with isDone once the scene is active.
class AsyncOperation {
 public:
  float progress() const { return _progress; }
  bool isDone() const { return _done; }
  bool allowSceneActivation = true;
  // Written by the scene manager only.
  void SetProgress(float p, bool done) {
    _progress = p;
    _done = done;
  }

 private:
  float _progress = 0.0f;
  bool _done = false;
};

class SceneManager {
 public:
  // Hooks the scene-switch slot of the frame; the application calls it once.
  static void Install();
  // Replaces the active scene at the end of the current frame (at once outside a frame).
  static void LoadScene(const std::string& name);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  static const std::string& GetActiveSceneName();
  static bool SceneExists(const std::string& name);
  // Every scene of the resources, by name, sorted.
  static std::vector<std::string> SceneNames();
  // A switch or a background load is pending.
  static bool IsLoading();
  // Called after each scene switch with the new scene's name.
  static int AddSceneLoaded(std::function<void(const std::string&)> fn);
  static void RemoveSceneLoaded(int id);
};

}  // namespace engine
