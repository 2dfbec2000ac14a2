#pragma once
// A node of a scene: name, tag, layer, active flag, ordered children and components. Objects are
// owned by their parent or by a scene; code holds GameObject* within a frame and Ref<> across
// frames (destroy is deferred to the end of the frame, so a pointer stays valid until then).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;

class GameObject : public Object {
 public:
  // Creates an active object at the root of the active scene, or under `parent`.
  static GameObject* Create(std::string name, Transform* parent = nullptr);
  ~GameObject() override;

  const std::string& name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& tag() const { return _tag; }
  void SetTag(std::string tag) { _tag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return _tag == tag; }
  int layer() const { return _layer; }
  void SetLayer(int layer);
  bool isStatic() const { return _isStatic; }
  void SetStatic(bool s) { _isStatic = s; }

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const { return _activeInHierarchy; }
  // Activation cascades: components below whose own objects are active get Awake/OnEnable;
  // deactivation sends OnDisable and ends their routines.
  void SetActive(bool value);

  Transform* transform() const { return _transform; }
  GameObject* parent() const { return _parent; }
  Scene* scene() const;
  const std::vector<std::unique_ptr<GameObject>>& children() const { return _children; }
  const std::vector<std::unique_ptr<Component>>& components() const { return _components; }
  // Changes whenever a component is added, removed or replaced, for caches of what it has.
  std::uint32_t componentsVersion() const { return _componentsVersion; }

  template <class T, class... Args> T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // Adds an already built component (the registry and templates use this).
  Component* AddComponent(std::unique_ptr<Component> c) { return Attach(std::move(c)); }
  // Replaces the plain Transform by a subclass (interface objects use a rect transform).
  void ReplaceTransform(std::unique_ptr<Transform> t);

  template <class T> T* GetComponent() const {
    for (auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T> void GetComponents(std::vector<T*>& out) const {
    for (auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  // Depth first, this object included; inactive objects only when asked.
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : _children)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !_activeInHierarchy) return;
    GetComponents(out);
    for (auto& ch : _children) ch->GetComponentsInChildren(out, includeInactive);
  }
  // This object, then its ancestors.
  template <class T> T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->_parent)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  // First active object of that name in the loaded scenes; a path "A/B/C" names a descendant.
  static GameObject* Find(std::string_view nameOrPath);
  static GameObject* FindWithTag(std::string_view tag);
  static void FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out);
  // Depth-first search of a descendant by name (inactive ones included).
  GameObject* FindDeepChild(std::string_view name) const;

  // Path from the scene root, "Root/Child/Leaf".
  std::string GetPath() const;

 private:
  friend class World;
  friend class Transform;
  friend class Scene;
  friend class Templates;
  friend struct TreeCopier;
  explicit GameObject(std::string name);
  Component* Attach(std::unique_ptr<Component> c);
  void UpdateActiveInHierarchy(bool parentActive);

  std::string _name;
  std::string _tag = "Untagged";
  int _layer = 0;
  bool _isStatic = false;
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  bool _destroying = false;
  GameObject* _parent = nullptr;
  Scene* _scene = nullptr;  // set on roots only
  Transform* _transform = nullptr;
  std::vector<std::unique_ptr<GameObject>> _children;
  std::vector<std::unique_ptr<Component>> _components;
  std::uint32_t _componentsVersion = 0;
};

template <class T> T* Component::GetComponent() const { return _gameObject ? _gameObject->GetComponent<T>() : nullptr; }

// Deferred to the end of the frame (or after `delay` seconds of scaled time).
void Destroy(Object* obj, double delay = 0.0);
// Moves a root object into the scene that survives scene changes.
void DontDestroyOnLoad(GameObject* obj);

}  // namespace engine
