// The driver's expectations about where things are and what their fields hold, and wait-until,
// which repeats any expectation each frame until it holds or its time runs out.
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Parse.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"

namespace engine {

namespace {

using Step = ScriptDriver::Step;
using Args = ScriptDriver::Args;

// Returns false only for an unknown operator; the result of the comparison goes to ok. Equality
// allows a relative error with a floor: 1e-6 for wanted values up to 1 in size, 0.001 for a wanted
// 1000. The ordering operators are exact.
bool Compare(double have, const std::string& op, double want, bool& ok) {
  if (op == "==")
    ok = std::fabs(have - want) <= 1e-6 * std::max(1.0, std::fabs(want));
  else if (op == "!=")
    ok = std::fabs(have - want) > 1e-6 * std::max(1.0, std::fabs(want));
  else if (op == "<")
    ok = have < want;
  else if (op == "<=")
    ok = have <= want;
  else if (op == ">")
    ok = have > want;
  else if (op == ">=")
    ok = have >= want;
  else
    return false;
  return true;
}

// Reads the field through reflection as JSON and compares by the kind of value found, so the
// script needs no types. Each way to fail has its own message, which wait-until can pass on when
// it gives up.
Step ExpectField(const Args& a) {
  GameObject* o = ScriptDriver::FindAny(a[0]);
  if (!o) return Step::Failed("no object '" + a[0] + "'");
  // Splits at the first dot, so anything after a second dot stays part of the field name.
  auto dot = a[1].find('.');
  if (dot == std::string::npos) return Step::Failed("expect-field wants Component.field, not '" + a[1] + "'");
  std::string type = a[1].substr(0, dot), field = a[1].substr(dot + 1);
  // With several components of the same type, the last one in the list is used.
  const Component* comp = nullptr;
  for (const auto& c : o->components())
    if (c->TypeName() == type) comp = c.get();
  if (!comp) return Step::Failed(fmt::format("'{}' has no {} component", a[0], type));
  const ComponentRegistry::Type* t = ComponentRegistry::Get().Find(type);
  const FieldInfo* info = nullptr;
  if (t)
    for (const FieldInfo& f : t->fields)
      if (f.name == field) info = &f;
  if (!info || !info->show) return Step::Failed(fmt::format("{} declares no field '{}'", type, field));
  nlohmann::json have;
  info->show(*comp, have);
  const std::string& op = a[2];
  const std::string& want = a[3];
  bool ok = false;
  if (have.is_number() || have.is_boolean()) {
    // Booleans compare as 1 and 0, so a true field satisfies both "== true" and "== 1".
    double h = have.is_boolean() ? (have.get<bool>() ? 1.0 : 0.0) : have.get<double>();
    double w = 0;
    if (want == "true")
      w = 1;
    else if (want == "false")
      w = 0;
    else if (!ParseDouble(want, w))
      return Step::Failed(fmt::format("{} is a number; '{}' is not", a[1], want));
    if (!Compare(h, op, w, ok)) return Step::Failed("OP must be one of == != < <= > >=, not '" + op + "'");
  } else if (have.is_string()) {
    if (op == "==")
      ok = have.get<std::string>() == want;
    else if (op == "!=")
      ok = have.get<std::string>() != want;
    else
      return Step::Failed(fmt::format("{} is text: only == and != compare it", a[1]));
  } else {
    // Tells the two remaining cases apart by whether show left the value null.
    return Step::Failed(
        fmt::format("{} is a {} and cannot be compared", a[1], have.is_null() ? "reference or list" : "vector"));
  }
  if (ok) return Step::Ok();
  return Step::Failed(fmt::format("expected {} {} {}, found {}", a[1], op, want, have.dump()));
}

}  // namespace

void ScriptDriver::RegisterExpectations() {
  RegisterCommand("expect-near", 3, 3, "expect-near PATH PATH METRES", [](const Args& a) {
    GameObject* x = FindAny(a[0]);
    GameObject* y = FindAny(a[1]);
    double m = 0;
    // The number is checked before the objects, so a typing error is reported as such even while
    // an object is missing.
    if (!ParseDouble(a[2], m) || m < 0) return Step::Failed("expect-near needs metres, not '" + a[2] + "'");
    if (!x) return Step::Failed("no object '" + a[0] + "'");
    if (!y) return Step::Failed("no object '" + a[1] + "'");
    float d = glm::distance(x->transform()->position(), y->transform()->position());
    if (d <= m) return Step::Ok();
    return Step::Failed(fmt::format("expected '{}' within {} m of '{}', found {:.2f} m", a[0], a[2], a[1], d));
  });
  RegisterCommand("expect-moved", 3, 3, "expect-moved PATH METRES SECONDS", [](const Args& a) {
    GameObject* o = FindAny(a[0]);
    double m = 0, s = 0;
    if (!ParseDouble(a[1], m) || !ParseDouble(a[2], s) || s < 0)
      return Step::Failed("expect-moved needs metres and seconds, not '" + a[1] + " " + a[2] + "'");
    if (!o) return Step::Failed("no object '" + a[0] + "'");
    // Distance walked (summed frame by frame), so pacing back and forth counts.
    struct Track {
      // The object may be destroyed during the wait. Get then returns null, the sum stops growing
      // and the line is judged on what was walked before.
      Ref<GameObject> obj;
      glm::vec3 last;
      double walked = 0, until = 0;
    };
    // Shared, because the polling function adds to the track and the verdict reads the same one
    // afterwards.
    auto t = std::make_shared<Track>(Track{o, o->transform()->position(), 0.0, Time::time + s});
    std::string name = a[0];
    double want = m;
    return Step::WaitUntil([t, want] {
             if (GameObject* g = t->obj.Get()) {
               glm::vec3 p = g->transform()->position();
               // Adds the straight distance since the last poll: one metre out and one back counts
               // as 2, though the object ends where it began.
               t->walked += glm::distance(p, t->last);
               t->last = p;
             }
             return t->walked >= want || Time::time >= t->until;
           })
        .Then([t, want, name] {
          // The wait ends on distance or on time, so the distance is looked at again to tell which
          // it was.
          if (t->walked >= want) return Step::Ok();
          return Step::Failed(fmt::format("expected '{}' to move {} m, it moved {:.2f} m", name, want, t->walked));
        });
  });
  RegisterCommand("expect-field", 4, 4, "expect-field PATH Component.field OP VALUE", ExpectField);
  // Runs the inner command's handler once at once and then on each poll until it succeeds. With
  // SECONDS 0 it is tried a second time by the driver in the same frame and then fails.
  RegisterCommand("wait-until", 2, 1000, "wait-until SECONDS COMMAND [ARGS...]", [this](const Args& a) {
    double s = 0;
    if (!ParseDouble(a[0], s) || s < 0) return Step::Failed("wait-until needs seconds, not '" + a[0] + "'");
    const Command* c = Find(a[1]);
    if (!c) return Step::Failed("unknown command '" + a[1] + "'");
    Args inner(a.begin() + 2, a.end());
    // The handler is copied, as a pointer into the command list could go stale if a command is
    // registered during the wait.
    Handler h = c->handler;
    // Keeps the latest failure text outside the closure, so that the time-out message can say what
    // was still wrong.
    auto last = std::make_shared<std::string>();
    double until = Time::time + s;
    auto holds = [h, inner, last] {
      Step st = h(inner);
      // A waiting inner command never counts as success; its own wait is dropped and this text
      // becomes the reason shown.
      if (st.kind == Step::Wait) {
        *last = "wait-until repeats expectations, not commands that wait";
        return false;
      }
      *last = st.message;
      return st.kind == Step::Done;
    };
    if (holds()) return Step::Ok();
    auto give = std::make_shared<bool>(false);
    std::string shown = a[0];
    return Step::WaitUntil([holds, until, give] {
             if (holds()) return true;
             // The expectation is tried before the clock, so one that comes true on the last poll
             // still passes.
             if (Time::time >= until) *give = true;
             return *give;
           })
        .Then([give, last, shown] {
          if (!*give) return Step::Ok();
          return Step::Failed("still not so after " + shown + " s: " + *last);
        });
  });
}

// Returns a pointer into _commands, good only until the next registration, which may move the
// list.
const ScriptDriver::Command* ScriptDriver::Find(const std::string& name) const {
  for (const Command& c : _commands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace engine
