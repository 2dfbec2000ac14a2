/*
 * Stores the registered component types and does the JSON work that the header's templates cannot,
 * since they see only a forward-declared json type. A template load reaches a ReadScalar overload
 * through detail::ReadValue, picked by the field's C++ type. Each overload checks the JSON kind
 * first and reports a mismatch through ctx.Fail, which throws, so the code after a check can rely
 * on it. The Show functions go the other way and write a field's current value as JSON.
 */
#include "engine/core/Reflection.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace engine {

ComponentRegistry& ComponentRegistry::Get() {
  static ComponentRegistry r;
  return r;
}

// Registering a name again replaces its entry in place. A new name may make the vector reallocate,
// which invalidates pointers Find returned earlier, so register types before keeping such
// pointers.
void ComponentRegistry::Add(Type t) {
  for (auto& existing : _types)
    if (existing.name == t.name) {
      existing = std::move(t);
      return;
    }
  _types.push_back(std::move(t));
}

const ComponentRegistry::Type* ComponentRegistry::Find(std::string_view name) const {
  for (auto& t : _types)
    if (t.name == name) return &t;
  return nullptr;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& t : _types) out.push_back(t.name);
  return out;
}

namespace detail {

const char* JsonKind(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a bool";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    // Signed, unsigned and floating numbers are three separate json types and all end up here.
    default: return "a number";
  }
}

bool IsNull(const nlohmann::json& v) { return v.is_null(); }

void ShowNull(nlohmann::json& out) { out = nullptr; }
void ShowScalar(nlohmann::json& out, bool v) { out = v; }
void ShowScalar(nlohmann::json& out, long long v) { out = v; }
void ShowScalar(nlohmann::json& out, double v) { out = v; }
void ShowScalar(nlohmann::json& out, const std::string& v) { out = v; }
void ShowList(nlohmann::json& out, const float* v, int n) {
  out = nlohmann::json::array();
  // Each float widens to double, so a stored 0.1f does not compare equal to 0.1 parsed from JSON.
  for (int i = 0; i < n; ++i) out.push_back(v[i]);
}

std::size_t ListSize(const nlohmann::json& v, LoadContext& ctx) {
  // The size alone would not reveal a wrong kind: an object has a size too, and a string counts as
  // 1.
  if (!v.is_array()) ctx.Fail(std::string("expected a list, found ") + JsonKind(v));
  return v.size();
}

const nlohmann::json& ListItem(const nlohmann::json& v, std::size_t i) { return v[i]; }

std::string ReadText(const nlohmann::json& v, LoadContext& ctx, const char* what) {
  if (!v.is_string()) ctx.Fail(std::string("expected ") + what + ", found " + JsonKind(v));
  return v.get<std::string>();
}

void ReadScalar(bool& out, const nlohmann::json& v, LoadContext& ctx) {
  if (!v.is_boolean()) ctx.Fail(std::string("expected a bool, found ") + JsonKind(v));
  out = v.get<bool>();
}
void ReadScalar(int& out, const nlohmann::json& v, LoadContext& ctx) {
  // The parser types a number by its spelling, so 3.0 and 1e2 count as floating and are refused
  // here.
  if (!v.is_number_integer()) ctx.Fail(std::string("expected a whole number, found ") + JsonKind(v));
  // get<int> would wrap 4294967306 round to 10.
  bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                                     : v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX;
  if (!fits) ctx.Fail("expected a whole number from -2147483648 to 2147483647, found " + v.dump());
  out = v.get<int>();
}
namespace {
float FloatOf(const nlohmann::json& v, LoadContext& ctx) {
  double d = v.get<double>();
  // Written as a negated comparison so that NaN fails as well. It must precede the cast, because
  // converting a double beyond float's range, such as 1e39, is undefined.
  if (!(std::fabs(d) <= FLT_MAX)) ctx.Fail("number " + v.dump() + " is out of range");
  return static_cast<float>(d);
}
}  // namespace
void ReadScalar(float& out, const nlohmann::json& v, LoadContext& ctx) {
  if (!v.is_number()) ctx.Fail(std::string("expected a number, found ") + JsonKind(v));
  out = FloatOf(v, ctx);
}
void ReadScalar(double& out, const nlohmann::json& v, LoadContext& ctx) {
  if (!v.is_number()) ctx.Fail(std::string("expected a number, found ") + JsonKind(v));
  out = v.get<double>();
}
void ReadScalar(std::string& out, const nlohmann::json& v, LoadContext& ctx) {
  if (!v.is_string()) ctx.Fail(std::string("expected a string, found ") + JsonKind(v));
  out = v.get<std::string>();
}

namespace {
// Writes N floats in a row from out, so callers pass the address of x and rely on the components
// lying side by side.
template <int N> void ReadFloats(float* out, const nlohmann::json& v, LoadContext& ctx) {
  if (!v.is_array() || v.size() != N || !std::all_of(v.begin(), v.end(), [](auto& e) { return e.is_number(); }))
    ctx.Fail("expected a list of " + std::to_string(N) + " numbers");
  for (int i = 0; i < N; ++i) out[i] = FloatOf(v[i], ctx);
}
}  // namespace

void ReadScalar(glm::vec2& out, const nlohmann::json& v, LoadContext& ctx) { ReadFloats<2>(&out.x, v, ctx); }
void ReadScalar(glm::vec3& out, const nlohmann::json& v, LoadContext& ctx) { ReadFloats<3>(&out.x, v, ctx); }
void ReadScalar(glm::vec4& out, const nlohmann::json& v, LoadContext& ctx) { ReadFloats<4>(&out.x, v, ctx); }
void ReadScalar(glm::quat& out, const nlohmann::json& v, LoadContext& ctx) {
  glm::vec3 e;
  ReadFloats<3>(&e.x, v, ctx);
  glm::vec3 r = glm::radians(e);
  // The product applies right to left: a vector turns about z first, then x, then y. The list is
  // still given as [x, y, z], so [0, 90, 0] is a quarter turn about y.
  out = glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
        glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}
void ReadScalar(Color& out, const nlohmann::json& v, LoadContext& ctx) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    unsigned r = 0, g = 0, b = 0, a = 255;
    // The digits are checked beforehand because %2x would also accept blanks or a sign. "#FF8000"
    // then reads as 255, 128, 0 with alpha left at 255, giving about (1, 0.5, 0, 1).
    bool ok = s.size() >= 7 && s[0] == '#' &&
              std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (ok && s.size() == 7)
      ok = std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3;
    else if (ok && s.size() == 9)
      ok = std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a) == 4;
    else
      ok = false;
    if (!ok) ctx.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
    out = Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    return;
  }
  // List components are taken as they stand, not divided by 255, and a missing fourth one means
  // opaque.
  if (v.is_array() && (v.size() == 3 || v.size() == 4) &&
      std::all_of(v.begin(), v.end(), [](auto& e) { return e.is_number(); })) {
    out = Color(FloatOf(v[0], ctx), FloatOf(v[1], ctx), FloatOf(v[2], ctx), v.size() == 4 ? FloatOf(v[3], ctx) : 1.0f);
    return;
  }
  ctx.Fail(std::string("expected a colour, found ") + JsonKind(v));
}

}  // namespace detail
}  // namespace engine
