#pragma once
// Templates and scenes as JSON resources, and Instantiate.
//
// An object in a template or scene file:
//   { "name": "Soldier", "tag": "Enemy", "layer": 10, "active": true, "static": false,
//     "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//     "rect": { ...fields of the rect transform... },
//     "components": [ { "type": "AIPlayer", "hp": 100 } ],
//     "children": [ ... ],
//     "template": "Game/Enemy/Soldier" }   // an instance of another template; this object's
//                                          // settings override its root's, and its components
//                                          // and children are added to it
// A template file (X.template.json) holds one such object; a scene file (X.scene.json, under
// "Scenes/") holds { "objects": [ ... ] }.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Resources.h"

namespace engine {

class GameObject;
class Transform;

// A template: its prototype lives, inactive, in the world's prototype store.
class Template : public Asset {
 public:
  ~Template() override;
  GameObject* root = nullptr;
};

class SceneAsset : public Asset {
 public:
  ~SceneAsset() override;
  std::vector<GameObject*> roots;
};

class Templates {
 public:
  // Registers the loaders of templates and scenes with Resources.
  static void RegisterLoaders();
  // Builds the prototype tree of parsed template JSON; throws AssetError on any fault.
  static GameObject* BuildPrototype(const nlohmann::json& object, const std::string& file);
  static std::vector<GameObject*> BuildScenePrototypes(const nlohmann::json& scene, const std::string& file);
  // Deep copy of `original` (a prototype or a live object); references inside the copied tree
  // point into the copy. The copy wakes up at once when its new place is active.
  static GameObject* Clone(const GameObject& original, Transform* parent);
  // Clones into the active scene's roots (parent == nullptr) without waking the copy; the
  // caller positions it and then activates it with Activate.
  static GameObject* CloneInactive(const GameObject& original, Transform* parent);
  static void Activate(GameObject* clone);
};

GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
GameObject* Instantiate(const Template& t, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);

}  // namespace engine
