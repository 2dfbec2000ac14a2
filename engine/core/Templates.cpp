/*
 * Builds prototype trees from JSON and makes live objects by copying them. A Builder reads the
 * whole tree first and resolves references between objects afterwards; the finished tree goes to
 * the World's prototype store, which owns it while Template and SceneAsset keep raw pointers.
 * Cloning copies a tree, points its internal references at the copies, places it under a parent or
 * in the active scene, and only then wakes it. TreeCopier does the low-level work on GameObject's
 * private fields, so an object stays inert until Wake.
 */
#include "engine/core/Templates.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/core/AssetError.h"
#include "engine/core/GameObject.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/World.h"

namespace engine {
using nlohmann::json;

Template::~Template() {
  if (root) World::Get().prototypeStore().TakeRoot(root);  // frees the prototype tree
}
// The store owns the trees and the asset only points at them; each discarded result of TakeRoot
// deletes one.
SceneAsset::~SceneAsset() {
  for (GameObject* r : roots) World::Get().prototypeStore().TakeRoot(r);
}

namespace {

std::unique_ptr<Component> CloneComponent(const Component& c) {
  // The type name is compared as well because the cast also accepts classes derived from
  // Transform, and copying those as a plain Transform would slice them. They go through the
  // registry instead.
  if (auto* t = dynamic_cast<const Transform*>(&c); t && c.TypeName() == "Transform")
    return std::make_unique<Transform>(*t);
  const auto* type = ComponentRegistry::Get().Find(c.TypeName());
  if (!type) {
    Log::Warning("component of '{}' is not registered and is left out of the copy", c.name());
    return nullptr;
  }
  return type->clone(c);
}

// Maps the id of each original object and component to its copy. It is filled only when wantMap is
// set, which spares trees without references the cost.
struct CloneState {
  bool wantMap = false;
  std::unordered_map<std::uint64_t, Object*> map;
};

bool TreeHoldsRefs(const GameObject& g) {
  for (auto& c : g.components())
    if (const auto* t = ComponentRegistry::Get().Find(c->TypeName()); t && t->holdsRefs) return true;
  for (auto& ch : g.children())
    if (TreeHoldsRefs(*ch)) return true;
  return false;
}

}  // namespace

// Friend of GameObject: builds objects without placing them in a scene.
struct TreeCopier {
  // Copies depth first, keeping the order of components and children. Fields are written directly
  // and the result belongs to no scene, so nothing wakes. References still point at the originals
  // until Remap has run.
  static std::unique_ptr<GameObject> Copy(const GameObject& src, CloneState& st) {
    std::unique_ptr<GameObject> dst(new GameObject(src._name));
    dst->_tag = src._tag;
    dst->_layer = src._layer;
    dst->_isStatic = src._isStatic;
    dst->_activeSelf = src._activeSelf;
    dst->_components.reserve(src._components.size());
    for (auto& c : src._components) {
      std::unique_ptr<Component> copy = CloneComponent(*c);
      // A component that could not be cloned is dropped, and its id never enters the map.
      if (!copy) continue;
      copy->_gameObject = dst.get();
      // The source's transform is recognised by address, so the copy's shortcut points at the
      // matching component whatever its position in the list.
      if (c.get() == src._transform) dst->_transform = static_cast<Transform*>(copy.get());
      if (st.wantMap) st.map.emplace(c->GetInstanceId().Packed(), copy.get());
      dst->_components.push_back(std::move(copy));
      ++dst->_componentsVersion;
    }
    if (st.wantMap) st.map.emplace(src.GetInstanceId().Packed(), dst.get());
    dst->_children.reserve(src._children.size());
    for (auto& ch : src._children) {
      auto c = Copy(*ch, st);
      c->_parent = dst.get();
      dst->_children.push_back(std::move(c));
    }
    return dst;
  }
  // Must run after the whole tree has been copied, since a component may refer to an object that
  // comes later in it. Types without references are skipped, as are fields that have no remap
  // function.
  static void Remap(GameObject& g, const RefMap& map) {
    for (auto& c : g._components)
      if (const auto* t = ComponentRegistry::Get().Find(c->TypeName()); t && t->holdsRefs)
        for (auto& f : t->fields)
          if (f.remap) f.remap(*c, map);
    for (auto& ch : g._children) Remap(*ch, map);
  }
  static std::unique_ptr<GameObject> NewObject(std::string name) {
    std::unique_ptr<GameObject> g(new GameObject(std::move(name)));
    auto t = std::make_unique<Transform>();
    t->_gameObject = g.get();
    g->_transform = t.get();
    g->_components.push_back(std::move(t));
    ++g->_componentsVersion;
    return g;
  }
  static void AddChild(GameObject& parent, std::unique_ptr<GameObject> child) {
    child->_parent = &parent;
    parent._children.push_back(std::move(child));
  }
  static void AddComponentInert(GameObject& g, std::unique_ptr<Component> c) {
    c->_gameObject = &g;
    g._components.push_back(std::move(c));
    ++g._componentsVersion;
  }
  // Swaps the transform for another kind while keeping the local pose and the slot in the
  // component list.
  static void ReplaceTransformInert(GameObject& g, std::unique_ptr<Transform> t) {
    Transform* old = g._transform;
    t->_gameObject = &g;
    t->SetLocalPosition(old->localPosition());
    t->SetLocalRotation(old->localRotation());
    t->SetLocalScale(old->localScale());
    // Set before the loop, because moving t into the list leaves it empty.
    g._transform = t.get();
    for (auto& c : g._components)
      if (c.get() == old) {
        // This assignment deletes the old transform, so old must not be used afterwards.
        c = std::move(t);
        break;
      }
  }
  static void Place(std::unique_ptr<GameObject> g, Transform* parent, Scene& scene) {
    if (parent) {
      AddChild(*parent->gameObject(), std::move(g));
    } else {
      scene.AddRoot(std::move(g));
    }
  }
  static void SetActiveSelf(GameObject& g, bool v) { g._activeSelf = v; }
  // A child takes its cue from its parent's state in the hierarchy, a root from whether its scene
  // is live. Under an inactive parent, or in the prototype store, the object therefore gets false
  // here.
  static void Wake(GameObject* g) {
    bool parentActive = g->_parent ? g->_parent->_activeInHierarchy : (g->_scene && g->_scene->IsLive());
    g->UpdateActiveInHierarchy(parentActive);
  }
};

namespace {

// Copies, remaps, then places, but does not wake. The scene matters only when parent is null;
// otherwise the copy becomes the parent's last child.
GameObject* CloneInto(const GameObject& original, Transform* parent, Scene& scene) {
  CloneState st;
  st.wantMap = TreeHoldsRefs(original);
  std::unique_ptr<GameObject> copy = TreeCopier::Copy(original, st);
  GameObject* raw = copy.get();
  if (st.wantMap) {
    TreeCopier::Remap(*raw, [&](ObjectId id) -> Object* {
      // An id from outside the copied tree yields null, which tells the remap function that the
      // target has no copy here.
      auto it = st.map.find(id.Packed());
      return it == st.map.end() ? nullptr : it->second;
    });
  }
  TreeCopier::Place(std::move(copy), parent, scene);
  // The root now sits under a different parent from its original, so world values worked out there
  // do not carry over.
  raw->transform()->MarkDirty();
  return raw;
}

// ---- building prototypes from JSON

// Far deeper than any interface tree; a file nested past it would build by recursion until the
// stack ran out.
constexpr int kMaxNesting = 64;

// State of one build. ctx carries the file and the place for error messages, and the references
// met while reading, which ResolveRefs settles at the end.
struct Builder {
  LoadContext ctx;
  int nesting = 0;

  // Callers go on to use what they have just checked, so they depend on Fail not returning.
  void Expect(bool ok, const std::string& what) {
    if (!ok) ctx.Fail(what);
  }

  // Extends the place while f runs, so a fault in the first child's position is reported with
  // "/children/0/position" at the end of its place.
  template <class F> void At(const std::string& key, F&& f) {
    std::string saved = ctx.place;
    ctx.place += "/" + key;
    f();
    ctx.place = saved;
  }

  // Applies only the keys that are present, leaving other fields as they were. That lets the same
  // code fill a new component and override one that came with a template. A key that matches no
  // field is an error that lists the known names.
  void ReadComponentFields(Component& c, const ComponentRegistry::Type* type, const json& j) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "type") continue;
      At(key, [&] {
        // Handled apart from the type's own fields because it belongs to Component itself.
        if (key == "enabled") {
          Expect(it->is_boolean(), "expected a bool");
          c.SetEnabled(it->get<bool>());
          return;
        }
        auto f = std::find_if(type->fields.begin(), type->fields.end(), [&](auto& fi) { return fi.name == key; });
        if (f == type->fields.end()) {
          std::string known;
          for (auto& fi : type->fields) known += (known.empty() ? "" : ", ") + fi.name;
          ctx.Fail("'" + type->name + "' has no field '" + key + "'" +
                   (known.empty() ? std::string(" (it has none)") : " (fields: " + known + ")"));
        }
        f->read(c, *it, ctx);
      });
    }
  }

  std::unique_ptr<GameObject> Object(const json& j) {
    Expect(j.is_object(), std::string("expected an object, found ") + detail::JsonKind(j));
    // The root is checked at nesting 0 and the 64th level at 63, so both pass; a 65th level
    // arrives with 64 and fails.
    Expect(nesting < kMaxNesting, "objects are nested more than " + std::to_string(kMaxNesting) + " deep");
    ++nesting;
    // Lowers the count on every way out, exceptions included, so siblings start from the same
    // depth.
    struct Leave {
      int& n;
      ~Leave() { --n; }
    } leave{nesting};
    static const char* kKeys[] = {"name",     "tag",   "layer", "active",     "static",   "position",
                                  "rotation", "scale", "rect",  "components", "children", "template"};
    // Unknown keys are refused before anything is built, so a misspelt setting is reported instead
    // of being silently ignored.
    for (auto it = j.begin(); it != j.end(); ++it)
      if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }) ==
          std::end(kKeys))
        At(it.key(), [&] { ctx.Fail("unknown key '" + it.key() + "'"); });

    std::unique_ptr<GameObject> g;
    if (auto t = j.find("template"); t != j.end()) {
      At("template", [&] {
        Expect(t->is_string(), "expected a template path");
        // A malformed template throws its own error from here; null is left to mean that no such
        // template exists.
        auto tpl = Resources::LoadOrThrow<Template>(t->get<std::string>());
        if (!tpl) ctx.Fail("template '" + t->get<std::string>() + "' does not exist");
        CloneState st;
        // The template's references were resolved within its prototype. Without the remap this
        // instance would keep pointing into the prototype tree.
        st.wantMap = TreeHoldsRefs(*tpl->root);
        g = TreeCopier::Copy(*tpl->root, st);
        if (st.wantMap)
          TreeCopier::Remap(*g, [&](ObjectId id) -> engine::Object* {
            auto it = st.map.find(id.Packed());
            return it == st.map.end() ? nullptr : it->second;
          });
      });
    } else {
      g = TreeCopier::NewObject("GameObject");
    }
    // From here on only keys present in the JSON are applied, so an instance keeps the template's
    // values for the others.
    GameObject& o = *g;
    if (auto v = j.find("name"); v != j.end())
      At("name", [&] {
        Expect(v->is_string(), "expected a string");
        o.SetName(v->get<std::string>());
      });
    if (auto v = j.find("tag"); v != j.end())
      At("tag", [&] {
        Expect(v->is_string(), "expected a string");
        o.SetTag(v->get<std::string>());
      });
    if (auto v = j.find("layer"); v != j.end())
      At("layer", [&] {
        int layer = -1;
        // The range is tested at 64 bits before narrowing: 4294967301 cut to 32 bits would read as
        // 5 and pass. Values of other kinds leave layer at -1 and fail the check below.
        if (v->is_number_integer() && v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() < 32) layer = v->get<int>();
        if (v->is_string()) layer = LayerMask::NameToLayer(v->get<std::string>());
        Expect(layer >= 0 && layer < 32, "expected a layer number 0-31 or a known layer name");
        o.SetLayer(layer);
      });
    if (auto v = j.find("active"); v != j.end())
      At("active", [&] {
        Expect(v->is_boolean(), "expected a bool");
        // Sets the object's own flag and no more; activation in the hierarchy waits for Wake.
        TreeCopier::SetActiveSelf(o, v->get<bool>());
      });
    if (auto v = j.find("static"); v != j.end())
      At("static", [&] {
        Expect(v->is_boolean(), "expected a bool");
        o.SetStatic(v->get<bool>());
      });
    if (auto v = j.find("rect"); v != j.end())
      At("rect", [&] {
        const auto* type = ComponentRegistry::Get().Find("RectTransform");
        Expect(type != nullptr, "rect transforms are not available in this program");
        Expect(v->is_object(), "expected an object");
        // An instance of a template keeps its rect and takes these settings as overrides.
        Transform* rt = o.transform()->TypeName() == "RectTransform" ? o.transform() : nullptr;
        if (!rt) {
          std::unique_ptr<Component> c = type->create();
          rt = dynamic_cast<Transform*>(c.get());
          Expect(rt != nullptr, "RectTransform is not a transform");
          // Released only after the cast has been checked, so a failure still frees the component.
          // The new unique_ptr takes over the same object.
          c.release();
          TreeCopier::ReplaceTransformInert(o, std::unique_ptr<Transform>(rt));
        }
        ReadComponentFields(*rt, type, *v);
      });
    glm::vec3 tmp;
    if (auto v = j.find("position"); v != j.end())
      At("position", [&] {
        detail::ReadScalar(tmp, *v, ctx);
        // Written to whichever transform the object has by now, which is the RectTransform if
        // "rect" put one in above.
        o.transform()->SetLocalPosition(tmp);
      });
    if (auto v = j.find("rotation"); v != j.end())
      At("rotation", [&] {
        glm::quat q;
        detail::ReadScalar(q, *v, ctx);
        o.transform()->SetLocalRotation(q);
      });
    if (auto v = j.find("scale"); v != j.end())
      At("scale", [&] {
        detail::ReadScalar(tmp, *v, ctx);
        o.transform()->SetLocalScale(tmp);
      });
    if (auto v = j.find("components"); v != j.end())
      At("components", [&] {
        Expect(v->is_array(), "expected a list");
        for (std::size_t i = 0; i < v->size(); ++i)
          At(std::to_string(i), [&] {
            const json& cj = (*v)[i];
            Expect(cj.is_object() && cj.contains("type") && cj["type"].is_string(),
                   "expected an object with a \"type\"");
            std::string typeName = cj["type"].get<std::string>();
            const auto* type = ComponentRegistry::Get().Find(typeName);
            if (!type) ctx.Fail("unknown component type '" + typeName + "'");
            // A template instance may carry the component already: then these are overrides.
            Component* target = nullptr;
            // Matching is by type name, and the last match wins. Two entries of one type in the
            // list therefore set fields on a single component instead of adding two.
            for (auto& c : o.components())
              if (c->TypeName() == typeName) target = c.get();
            if (!target) {
              std::unique_ptr<Component> c = type->create();
              target = c.get();
              TreeCopier::AddComponentInert(o, std::move(c));
            }
            ReadComponentFields(*target, type, cj);
          });
      });
    if (auto v = j.find("children"); v != j.end())
      At("children", [&] {
        Expect(v->is_array(), "expected a list");
        // Children are appended after those that came with a template; they do not override them
        // by name.
        for (std::size_t i = 0; i < v->size(); ++i)
          At(std::to_string(i), [&] { TreeCopier::AddChild(o, Object((*v)[i])); });
      });
    return g;
  }

  // Runs once all objects exist, because a reference may name one that is read later. In a scene
  // the first part of the path picks a root by name and the rest is searched below it:
  // "Canvas/Shop/Buy" takes the root "Canvas" and finds "Shop/Buy" there. In a single prototype
  // the path starts below the root, and "" or "." means the root itself.
  void ResolveRefs(const std::vector<GameObject*>& roots, bool fromSceneRoots) {
    for (auto& r : ctx.refs) {
      GameObject* target = nullptr;
      std::string_view path = r.path;
      if (fromSceneRoots) {
        auto slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        // The first root with the name decides; a later root of the same name is not tried even if
        // the rest of the path is missing.
        for (GameObject* root : roots)
          if (root->name() == first) {
            target = slash == std::string_view::npos
                         ? root
                         : (root->transform()->Find(path.substr(slash + 1))
                                ? root->transform()->Find(path.substr(slash + 1))->gameObject()
                                : nullptr);
            break;
          }
      } else if (path.empty() || path == ".") {
        target = roots.front();
      } else {
        Transform* t = roots.front()->transform()->Find(path);
        target = t ? t->gameObject() : nullptr;
      }
      // Goes back to the place where the reference was read, so that the errors below name that
      // field.
      ctx.place = r.place;
      if (!target) ctx.Fail("no object at path '" + r.path + "'");
      if (!r.assign(target)) ctx.Fail("object at '" + r.path + "' has no component of the field's kind");
    }
    ctx.refs.clear();
  }
};

}  // namespace

// The tree stays in a local unique_ptr until its references are resolved, so a failure frees it
// and the store receives only finished prototypes. The returned pointer stays valid because only
// ownership moves.
GameObject* Templates::BuildPrototype(const json& object, const std::string& file) {
  Builder b;
  b.ctx.file = file;
  std::unique_ptr<GameObject> g = b.Object(object);
  GameObject* raw = g.get();
  b.ResolveRefs({raw}, false);
  World::Get().prototypeStore().AddRoot(std::move(g));
  return raw;
}

std::vector<GameObject*> Templates::BuildScenePrototypes(const json& scene, const std::string& file) {
  Builder b;
  b.ctx.file = file;
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
    b.ctx.Fail("a scene is an object with a list \"objects\"");
  for (auto it = scene.begin(); it != scene.end(); ++it)
    if (it.key() != "objects") b.At(it.key(), [&] { b.ctx.Fail("unknown key '" + it.key() + "'"); });
  std::vector<std::unique_ptr<GameObject>> owned;
  std::vector<GameObject*> roots;
  b.At("objects", [&] {
    const json& list = scene["objects"];
    for (std::size_t i = 0; i < list.size(); ++i)
      b.At(std::to_string(i), [&] {
        owned.push_back(b.Object(list[i]));
        roots.push_back(owned.back().get());
      });
  });
  b.ResolveRefs(roots, true);
  // All roots enter the store together, after the last step that checks the file: a fault in the
  // third object leaves none of the first two behind.
  for (auto& g : owned) World::Get().prototypeStore().AddRoot(std::move(g));
  return roots;
}

// A fault in a file leaves these loaders as an exception, which Load logs and LoadOrThrow passes
// on. Building one template can load others on the way through its "template" keys.
void Templates::RegisterLoaders() {
  Resources::RegisterLoader<Template>({"template.json"}, [](const ResourceFile& f) {
    json j = ParseJsonResource(ReadResourceFile(f), f.file.string());
    auto t = std::make_shared<Template>();
    t->root = BuildPrototype(j, f.file.string());
    return std::shared_ptr<Asset>(t);
  });
  Resources::RegisterLoader<SceneAsset>({"scene.json"}, [](const ResourceFile& f) {
    json j = ParseJsonResource(ReadResourceFile(f), f.file.string());
    auto s = std::make_shared<SceneAsset>();
    s->roots = BuildScenePrototypes(j, f.file.string());
    return std::shared_ptr<Asset>(s);
  });
}

// For callers that must adjust the copy before it wakes; each such call needs a matching Activate.
// With a null parent the copy becomes a root of the active scene.
GameObject* Templates::CloneInactive(const GameObject& original, Transform* parent) {
  // Placed under a parent that stays untouched until Activate: the copy is inert meanwhile.
  return CloneInto(original, parent, World::Get().activeScene());
}

void Templates::Activate(GameObject* clone) { TreeCopier::Wake(clone); }

GameObject* Templates::Clone(const GameObject& original, Transform* parent) {
  GameObject* g = CloneInactive(original, parent);
  Activate(g);
  return g;
}

// A template without a prototype gives null, so callers need to check the result.
GameObject* Instantiate(const Template& t, Transform* parent) {
  if (!t.root) return nullptr;
  return Templates::Clone(*t.root, parent);
}

GameObject* Instantiate(const Template& t, const glm::vec3& position, const glm::quat& rotation, Transform* parent) {
  if (!t.root) return nullptr;
  return Instantiate(*t.root, position, rotation, parent);
}

GameObject* Instantiate(const GameObject& original, Transform* parent) { return Templates::Clone(original, parent); }

GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
  GameObject* g = Templates::CloneInactive(original, parent);
  // The world pose is set after parenting and before activation, so code that runs on waking
  // already sees the final place.
  g->transform()->SetPosition(position);
  g->transform()->SetRotation(rotation);
  Templates::Activate(g);
  return g;
}

}  // namespace engine
