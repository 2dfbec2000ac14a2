#pragma once
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

// The roots of one loaded scene. The world holds the active scene, the scene of objects that
// survive scene changes, and a hidden store of template prototypes.
class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  const std::string& name() const { return _name; }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return _roots; }
  bool IsLive() const { return _live; }

  // Ownership moves only; no lifecycle hooks run here (GameObject and World do that).
  void AddRoot(std::unique_ptr<GameObject> obj, int index = -1);
  std::unique_ptr<GameObject> TakeRoot(GameObject* obj);

 private:
  friend class World;
  friend class GameObject;
  friend class Transform;
  friend class Templates;
  friend struct TreeCopier;
  std::string _name;
  std::vector<std::unique_ptr<GameObject>> _roots;
  bool _live = true;  // false for the prototype store: nothing in it ever activates
};

}  // namespace engine
