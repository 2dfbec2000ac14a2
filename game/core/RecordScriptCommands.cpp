/*
 * Adds script commands that compare one stored player value with an expected one, for whole
 * numbers, decimals and texts. Each command parses its expectation where needed, asks DefaultFor
 * whether the key may be read as that type, then reads the store with the default found. A failure
 * at any of these steps is returned as the step's message.
 */
#include "game/core/RecordScriptCommands.h"

#include <cmath>
#include <fmt/format.h>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Parse.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/ArchiveData.h"

using engine::ScriptDriver;
using Step = ScriptDriver::Step;
using Args = ScriptDriver::Args;
using Kind = ArchiveData::KeyDefault::Kind;

namespace {
const char* NameOf(Kind k) {
  switch (k) {
    case Kind::Int: return "a whole number";
    case Kind::Float: return "a number";
    case Kind::String: return "a text";
  }
  return "?";
}

// The record's default for `key` as `kind`, or the reason the key cannot be read that way.
// A key the record does not know is read with the store's own default once it was written.
std::optional<ArchiveData::KeyDefault> DefaultFor(const std::string& key, Kind kind, std::string& why) {
  auto d = ArchiveData::DefaultOf(key);
  // A key of another type is refused, so a script's mistake shows up as such and not as a wrong
  // value.
  if (d && d->kind != kind) {
    why = fmt::format("{} is {} in the player record", key, NameOf(d->kind));
    return std::nullopt;
  }
  // A known key needs no stored value: before its first write, the command compares against the
  // record's default.
  if (d) return d;
  if (!engine::KeyValueStore::Default().HasKey(key)) {
    why = fmt::format("{} is not a key of the player record and was never written", key);
    return std::nullopt;
  }
  // The key exists at this point, so the zeros and the empty text only fill the fallback argument.
  return ArchiveData::KeyDefault{kind, 0, 0.0f, {}};
}
}  // namespace

void RegisterRecordScriptCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("expect-player-int", 2, 2, "expect-player-int KEY VALUE", [](const Args& a) {
    // Wider than the stored int, so an expectation beyond int range fails the comparison and is
    // not cut down to a matching value.
    long long want;
    if (!engine::ParseInt(a[1], want))
      return Step::Failed("expect-player-int needs a whole number, not '" + a[1] + "'");
    std::string why;
    auto def = DefaultFor(a[0], Kind::Int, why);
    if (!def) return Step::Failed(why);
    int got = engine::KeyValueStore::Default().GetInt(a[0], def->intValue);
    if (got == want) return Step::Ok();
    return Step::Failed(fmt::format("expected {} = {}, the player record reads {}", a[0], a[1], got));
  });
  d.RegisterCommand("expect-player-float", 2, 2, "expect-player-float KEY VALUE", [](const Args& a) {
    double want;
    if (!engine::ParseDouble(a[1], want)) return Step::Failed("expect-player-float needs a number, not '" + a[1] + "'");
    std::string why;
    auto def = DefaultFor(a[0], Kind::Float, why);
    if (!def) return Step::Failed(why);
    float got = engine::KeyValueStore::Default().GetFloat(a[0], def->floatValue);
    // The stored float 0.3 differs from the double 0.3 by about 0.00000001, so an exact comparison
    // would fail.
    if (std::fabs(got - want) < 1e-4) return Step::Ok();
    return Step::Failed(fmt::format("expected {} = {}, the player record reads {}", a[0], a[1], got));
  });
  d.RegisterCommand("expect-player-string", 2, 2, "expect-player-string KEY VALUE", [](const Args& a) {
    std::string why;
    auto def = DefaultFor(a[0], Kind::String, why);
    if (!def) return Step::Failed(why);
    std::string got = engine::KeyValueStore::Default().GetString(a[0], def->stringValue);
    // Texts have to match exactly, including case and spaces.
    if (got == a[1]) return Step::Ok();
    return Step::Failed(fmt::format("expected {} = \"{}\", the player record reads \"{}\"", a[0], a[1], got));
  });
}
