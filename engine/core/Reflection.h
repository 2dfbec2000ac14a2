#pragma once
// The component registry. Each component type declares its serialisable fields once:
//
//   class Spinner : public Component {
//     VELMAR_COMPONENT(Spinner)
//    public:
//     float speed = 90;                 // degrees per second
//     Ref<GameObject> target;           // child path in the template
//     static void DeclareFields(Fields<Spinner>& f) { f("speed", &Spinner::speed)("target", &Spinner::target); }
//   };
//   ComponentRegistry::Get().Register<Spinner>();
//
// Supported field types: bool, int, float, double, std::string, glm::vec2/3/4, glm::quat (Euler
// degrees), Color, enums (through Fields::Enum), std::vector of those, Ref<GameObject or a
// component> (a path below the template root) and std::shared_ptr<asset> (a resource path).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json_fwd.hpp>  // the JSON work is in Reflection.cpp: 38 headers include this one

#include "engine/core/AssetError.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"

#define VELMAR_COMPONENT(T)                                        \
 public:                                                           \
  static constexpr std::string_view kTypeName = #T;                \
  std::string_view TypeName() const override { return kTypeName; } \
                                                                   \
 private:

namespace engine {

// Collects what a template load needs beyond the JSON itself: where we are (for messages) and
// the object references to resolve once the whole tree exists.
struct LoadContext {
  std::string file;
  std::string place;  // JSON pointer of the value being read
  struct PendingRef {
    Component* owner;
    std::string path;
    std::string place;
    std::function<bool(Object*)> assign;  // false when the target has the wrong kind
  };
  std::vector<PendingRef> refs;
  [[noreturn]] void Fail(const std::string& what) const { throw AssetError(file, place, what); }
};

using RefMap = std::function<Object*(ObjectId)>;  // source object -> its clone, or nullptr

struct FieldInfo {
  std::string name;
  std::function<void(Component&, const nlohmann::json&, LoadContext&)> read;
  std::function<void(Component&, const RefMap&)> remap;  // only for fields holding object refs
  // The value as scripts compare it: numbers and booleans as JSON, text as a string, enums by
  // name; null for kinds that have no such reading (lists, references, assets).
  // Writes the field's current value into `out` (null for kinds it cannot show).
  std::function<void(const Component&, nlohmann::json& out)> show;
};

namespace detail {
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsSharedAsset : std::false_type {};
template <class T> struct IsSharedAsset<std::shared_ptr<T>> : std::bool_constant<std::is_base_of_v<Asset, T>> {
  using Target = T;
};

const char* JsonKind(const nlohmann::json& v);
bool IsNull(const nlohmann::json& v);
// The length of a list; anything else fails with its place.
std::size_t ListSize(const nlohmann::json& v, LoadContext& ctx);
const nlohmann::json& ListItem(const nlohmann::json& v, std::size_t i);
// The text of a string; anything else fails as "expected <what>, found <kind>".
std::string ReadText(const nlohmann::json& v, LoadContext& ctx, const char* what);
// The value forms `show` writes; here so the header needs no complete json type.
void ShowNull(nlohmann::json& out);
void ShowScalar(nlohmann::json& out, bool v);
void ShowScalar(nlohmann::json& out, long long v);
void ShowScalar(nlohmann::json& out, double v);
void ShowScalar(nlohmann::json& out, const std::string& v);
void ShowList(nlohmann::json& out, const float* v, int n);
void ReadScalar(bool& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(int& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(float& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(double& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(std::string& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(glm::vec2& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(glm::vec3& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(glm::vec4& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(glm::quat& out, const nlohmann::json& v, LoadContext& ctx);
void ReadScalar(Color& out, const nlohmann::json& v, LoadContext& ctx);

template <class M> void ReadValue(M& out, Component& owner, const nlohmann::json& v, LoadContext& ctx) {
  if constexpr (IsVector<M>::value) {
    std::size_t n = ListSize(v, ctx);
    out.clear();
    out.resize(n);
    std::string base = ctx.place;
    for (std::size_t i = 0; i < n; ++i) {
      ctx.place = base + "/" + std::to_string(i);
      ReadValue(out[i], owner, ListItem(v, i), ctx);
    }
    ctx.place = base;
  } else if constexpr (IsRef<M>::value) {
    if (IsNull(v)) {
      out = nullptr;
      return;
    }
    M* target = &out;
    ctx.refs.push_back({&owner, ReadText(v, ctx, "a child path"), ctx.place, [target](Object* o) {
                          using T = typename IsRef<M>::Target;
                          if constexpr (std::is_same_v<T, GameObject>) {
                            *target = dynamic_cast<GameObject*>(o);
                          } else {
                            auto* go = dynamic_cast<GameObject*>(o);
                            *target = go ? go->GetComponent<T>() : nullptr;
                          }
                          return bool(*target);
                        }});
  } else if constexpr (IsSharedAsset<M>::value) {
    if (IsNull(v)) {
      out = nullptr;
      return;
    }
    std::string path = ReadText(v, ctx, "a resource path");
    out = Resources::LoadOrThrow<typename IsSharedAsset<M>::Target>(path);
    if (!out) ctx.Fail("resource '" + path + "' does not exist");
  } else {
    ReadScalar(out, v, ctx);
  }
}

template <class M> void ShowValue(const M& v, nlohmann::json& out) {
  if constexpr (std::is_same_v<M, bool> || std::is_same_v<M, std::string>)
    ShowScalar(out, v);
  else if constexpr (std::is_floating_point_v<M>)
    ShowScalar(out, static_cast<double>(v));
  else if constexpr (std::is_integral_v<M>)
    ShowScalar(out, static_cast<long long>(v));
  else if constexpr (std::is_same_v<M, glm::vec2> || std::is_same_v<M, glm::vec3> || std::is_same_v<M, glm::vec4>)
    ShowList(out, &v[0], M::length());
  else
    ShowNull(out);
}

template <class M> void RemapValue(M& value, const RefMap& map) {
  if constexpr (IsVector<M>::value) {
    for (auto& e : value) RemapValue(e, map);
  } else if constexpr (IsRef<M>::value) {
    if (!value.Id()) return;
    if (Object* o = map(value.Id())) value = dynamic_cast<typename IsRef<M>::Target*>(o);
  }
}
template <class M> constexpr bool HoldsRefs() {
  if constexpr (IsVector<M>::value) return HoldsRefs<typename M::value_type>();
  return IsRef<M>::value;
}
}  // namespace detail

template <class T> class Fields {
 public:
  explicit Fields(std::vector<FieldInfo>& out) : _out(out) {}

  // B is T or one of its bases, so a type can declare the fields it inherits.
  template <class M, class B> Fields& operator()(const char* name, M B::*member) {
    static_assert(std::is_base_of_v<B, T>);
    FieldInfo f;
    f.name = name;
    f.read = [member](Component& c, const nlohmann::json& v, LoadContext& ctx) {
      detail::ReadValue(static_cast<T&>(c).*member, c, v, ctx);
    };
    if constexpr (detail::HoldsRefs<M>())
      f.remap = [member](Component& c, const RefMap& map) { detail::RemapValue(static_cast<T&>(c).*member, map); };
    f.show = [member](const Component& c, nlohmann::json& out) {
      detail::ShowValue(static_cast<const T&>(c).*member, out);
    };
    _out.push_back(std::move(f));
    return *this;
  }

  // Enums are written by member name in templates.
  template <class E, class B>
  Fields& Enum(const char* name, E B::*member, std::vector<std::pair<std::string, E>> names) {
    static_assert(std::is_base_of_v<B, T>);
    FieldInfo f;
    f.name = name;
    f.show = [member, names](const Component& c, nlohmann::json& out) {
      for (auto& [n, e] : names)
        if (e == static_cast<const T&>(c).*member) return detail::ShowScalar(out, n);
      detail::ShowScalar(out, static_cast<long long>(static_cast<const T&>(c).*member));
    };
    f.read = [member, names = std::move(names)](Component& c, const nlohmann::json& v, LoadContext& ctx) {
      std::string text = detail::ReadText(v, ctx, "a name");
      for (auto& [n, e] : names)
        if (n == text) {
          static_cast<T&>(c).*member = e;
          return;
        }
      std::string known;
      for (auto& [n, e] : names) known += (known.empty() ? "" : ", ") + n;
      ctx.Fail("unknown value '" + text + "' (expected one of " + known + ")");
    };
    _out.push_back(std::move(f));
    return *this;
  }

 private:
  std::vector<FieldInfo>& _out;
};

class ComponentRegistry {
 public:
  struct Type {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    std::vector<FieldInfo> fields;
    bool holdsRefs = false;
  };

  static ComponentRegistry& Get();

  template <class T> void Register() {
    Type t;
    t.name = std::string(T::kTypeName);
    t.create = [] { return std::make_unique<T>(); };
    t.clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
    if constexpr (requires(Fields<T> & f) { T::DeclareFields(f); }) {
      Fields<T> f(t.fields);
      T::DeclareFields(f);
    }
    for (auto& f : t.fields) t.holdsRefs |= bool(f.remap);
    Add(std::move(t));
  }
  const Type* Find(std::string_view name) const;
  std::vector<std::string> Names() const;

 private:
  void Add(Type t);
  std::vector<Type> _types;
};

}  // namespace engine
