/*
 * Moves root objects in and out of a scene, setting or clearing their back pointer to it as
 * ownership passes.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

Scene::Scene(std::string name) : _name(std::move(name)) {}
Scene::~Scene() = default;

void Scene::AddRoot(std::unique_ptr<GameObject> obj, int index) {
  obj->_parent = nullptr;
  obj->_scene = this;
  // Index 0 puts the object first; a negative index, or one at or past the end, appends it.
  if (index < 0 || index >= static_cast<int>(_roots.size()))
    _roots.push_back(std::move(obj));
  else
    _roots.insert(_roots.begin() + index, std::move(obj));
}

std::unique_ptr<GameObject> Scene::TakeRoot(GameObject* obj) {
  auto it = std::find_if(_roots.begin(), _roots.end(), [&](auto& p) { return p.get() == obj; });
  if (it == _roots.end()) return nullptr;
  std::unique_ptr<GameObject> out = std::move(*it);
  _roots.erase(it);
  out->_scene = nullptr;
  return out;
}

}  // namespace engine
