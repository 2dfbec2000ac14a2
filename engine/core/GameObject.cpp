/*
 * Builds the object tree, spreads activation through it and searches it. Create and SetActive go
 * through UpdateActiveInHierarchy, which sends the lifecycle hooks and tells World which
 * components are enabled; Attach and ReplaceTransform do the same for a single component on an
 * object that is already active. Hooks can call back into this code halfway through a walk, so the
 * flags change before the hook they belong to runs.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <exception>

#include "engine/core/HookGuard.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

namespace engine {
using detail::Guard;

GameObject::GameObject(std::string name) : _name(std::move(name)) {}

GameObject::~GameObject() {
  // Children first, then components, so a component's destructor still sees its object.
  _children.clear();
  _components.clear();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
  std::unique_ptr<GameObject> obj(new GameObject(std::move(name)));
  // The Transform is installed by hand while the object is still inactive, so no hook runs yet. It
  // wakes in the activation call below, once the object has its place in the tree.
  auto t = std::make_unique<Transform>();
  obj->_transform = t.get();
  t->_gameObject = obj.get();
  obj->_components.push_back(std::move(t));
  ++obj->_componentsVersion;
  GameObject* raw = obj.get();
  if (parent) {
    GameObject* p = parent->gameObject();
    raw->_parent = p;
    p->_children.push_back(std::move(obj));
    raw->UpdateActiveInHierarchy(p->_activeInHierarchy);
  } else {
    Scene& s = World::Get().activeScene();
    s.AddRoot(std::move(obj));
    raw->UpdateActiveInHierarchy(s.IsLive());
  }
  return raw;
}

// Keeps the layer within the 32 that LayerMask knows: 40 becomes 31 and -1 becomes 0.
void GameObject::SetLayer(int layer) { _layer = std::clamp(layer, 0, 31); }

// Only roots store their scene, so this climbs to the root first. The result is null if the root
// belongs to no scene.
Scene* GameObject::scene() const {
  const GameObject* o = this;
  while (o->_parent) o = o->_parent;
  return o->_scene;
}

void GameObject::SetActive(bool value) {
  if (_activeSelf == value) return;
  _activeSelf = value;
  // Under an inactive parent only _activeSelf changes; the hooks wait until the parent becomes
  // active.
  bool parentActive = _parent ? _parent->_activeInHierarchy : (_scene && _scene->IsLive());
  UpdateActiveInHierarchy(parentActive);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && _activeSelf && !_destroying;
  // No change here means none below, so the walk skips the subtree. A child with _activeSelf false
  // stops its parent's activation at this line.
  if (now == _activeInHierarchy) return;
  _activeInHierarchy = now;
  World& w = World::Get();
  if (now) {
    // Index loops: a hook may add components or children while we walk.
    for (std::size_t i = 0; i < _components.size(); ++i) {
      // A component added by a hook during this loop was already woken by Attach, as
      // _activeInHierarchy is true by now; its flags make the loop pass over it.
      Component* c = _components[i].get();
      if (!c->_awakened) {
        c->_awakened = true;
        Guard(c, "Awake", [&] { c->Awake(); });
        if (!_activeInHierarchy) return;  // Awake deactivated us; the deactivation ran already
      }
      // Awake may have switched the component off and on again through SetEnabled, which then ran
      // OnEnable itself; _enableCalled prevents a second run.
      if (c->_enabled && !c->_enableCalled && !c->_destroying) {
        c->_enableCalled = true;
        w.OnComponentEnabled(c);
        Guard(c, "OnEnable", [&] { c->OnEnable(); });
        if (!c->_started && !c->_pendingStart) w.QueueStart(c);
        if (!_activeInHierarchy) return;
      }
    }
    for (std::size_t i = 0; i < _children.size(); ++i) {
      _children[i]->UpdateActiveInHierarchy(true);
      if (!_activeInHierarchy) return;
    }
  } else {
    for (std::size_t i = 0; i < _components.size(); ++i) {
      Component* c = _components[i].get();
      if (c->_enableCalled) {
        c->_enableCalled = false;
        w.OnComponentDisabled(c);
        Guard(c, "OnDisable", [&] { c->OnDisable(); });
      }
      // Outside the test above on purpose: a disabled component can still own routines, and these
      // end too. Pending invokes are left running.
      w.StopRoutinesOf(c);
    }
    for (std::size_t i = 0; i < _children.size(); ++i) _children[i]->UpdateActiveInHierarchy(false);
  }
}

// Links and stores the component before any hook, so Awake can already find its object and
// siblings. On an inactive object nothing more happens until UpdateActiveInHierarchy wakes it.
Component* GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->_gameObject = this;
  _components.push_back(std::move(c));
  ++_componentsVersion;
  if (_activeInHierarchy) {
    World& w = World::Get();
    raw->_awakened = true;
    Guard(raw, "Awake", [&] { raw->Awake(); });
    // Awake can deactivate the object, or disable or destroy this component, so each condition is
    // read again.
    if (_activeInHierarchy && raw->_enabled && !raw->_enableCalled && !raw->_destroying) {
      raw->_enableCalled = true;
      w.OnComponentEnabled(raw);
      Guard(raw, "OnEnable", [&] { raw->OnEnable(); });
      if (!raw->_started && !raw->_pendingStart) w.QueueStart(raw);
    }
  }
  return raw;
}

// Swaps in the new transform with the old local position, rotation and scale. Parent and children
// are held by GameObject, so the tree is unaffected, but Transform pointers taken before the call
// become invalid.
void GameObject::ReplaceTransform(std::unique_ptr<Transform> t) {
  Transform* old = _transform;
  World& w = World::Get();
  // The old transform leaves every list of the world before it is freed.
  if (old->_enableCalled) {
    old->_enableCalled = false;
    w.OnComponentDisabled(old);
  }
  w.StopRoutinesOf(old);
  w.CancelInvokes(old, {}, true);
  w.ForgetPendingStart(old);
  t->SetLocalPosition(old->localPosition());
  t->SetLocalRotation(old->localRotation());
  t->SetLocalScale(old->localScale());
  t->_gameObject = this;
  Transform* raw = t.get();
  _transform = raw;
  for (auto& c : _components)
    if (c.get() == old) {
      // This assignment frees the old transform, so everything read from it must come earlier.
      // Reusing its slot keeps the component order.
      c = std::move(t);
      break;
    }
  ++_componentsVersion;
  _transform->MarkDirty();
  if (_activeInHierarchy) {
    raw->_awakened = true;
    Guard(raw, "Awake", [&] { raw->Awake(); });
    if (raw->_enabled) {
      raw->_enableCalled = true;
      w.OnComponentEnabled(raw);
      Guard(raw, "OnEnable", [&] { raw->OnEnable(); });
      if (!raw->_started && !raw->_pendingStart) w.QueueStart(raw);
    }
  }
}

namespace {
GameObject* FindByName(const std::vector<std::unique_ptr<GameObject>>& list, std::string_view name) {
  for (auto& o : list) {
    // Skips the whole subtree, since nothing below an inactive object can be active.
    if (!o->activeInHierarchy()) continue;
    if (o->name() == name) return o.get();
    if (GameObject* f = FindByName(o->children(), name)) return f;
  }
  return nullptr;
}
// Works in two modes: with `first` it stops at the first match and `out` may be null; without it,
// every match is appended to `out`. *first must start as null, or the search ends early.
void CollectTag(const std::vector<std::unique_ptr<GameObject>>& list, std::string_view tag,
                std::vector<GameObject*>* out, GameObject** first) {
  for (auto& o : list) {
    if (!o->activeInHierarchy()) continue;
    if (o->CompareTag(tag)) {
      if (first) {
        *first = o.get();
        return;
      }
      out->push_back(o.get());
    }
    CollectTag(o->children(), tag, out, first);
    if (first && *first) return;
  }
}
}  // namespace

// A plain name matches at any depth, while a path must start at a root: "/A/B" loses its slash,
// then "B" is looked up under each root named "A". The active scene is searched before the
// persistent one.
GameObject* GameObject::Find(std::string_view nameOrPath) {
  World& w = World::Get();
  Scene* scenes[] = {&w.activeScene(), &w.persistentScene()};
  if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
  auto slash = nameOrPath.find('/');
  if (slash == std::string_view::npos) {
    for (Scene* s : scenes)
      if (GameObject* f = FindByName(s->roots(), nameOrPath)) return f;
    return nullptr;
  }
  std::string_view rootName = nameOrPath.substr(0, slash);
  for (Scene* s : scenes)
    for (auto& r : s->roots()) {
      if (r->name() != rootName) continue;
      Transform* t = r->transform()->Find(nameOrPath.substr(slash + 1));
      if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
    }
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  World& w = World::Get();
  GameObject* first = nullptr;
  CollectTag(w.activeScene().roots(), tag, nullptr, &first);
  if (!first) CollectTag(w.persistentScene().roots(), tag, nullptr, &first);
  return first;
}

// Appends to `out` without clearing it, so results can be gathered over several tags.
void GameObject::FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) {
  World& w = World::Get();
  CollectTag(w.activeScene().roots(), tag, &out, nullptr);
  CollectTag(w.persistentScene().roots(), tag, &out, nullptr);
}

// Checks all direct children before going deeper. With children A (holding an X) and X, the search
// for "X" returns the direct child, not the one inside A.
GameObject* GameObject::FindDeepChild(std::string_view name) const {
  for (auto& c : _children)
    if (c->_name == name) return c.get();
  for (auto& c : _children)
    if (GameObject* f = c->FindDeepChild(name)) return f;
  return nullptr;
}

std::string GameObject::GetPath() const {
  if (!_parent) return _name;
  return _parent->GetPath() + "/" + _name;
}

// Null is accepted and ignored, so callers need no test of their own.
void Destroy(Object* obj, double delay) {
  if (obj) World::Get().DestroyDeferred(obj, delay);
}

void DontDestroyOnLoad(GameObject* obj) {
  if (obj) World::Get().DontDestroyOnLoad(obj);
}

}  // namespace engine
