/*
 * Turns one JSON object into a WeaponItem by looking up each key in a table of readers, so a field
 * can be loaded once the table has a row for it. Plain values go through ReadScalar, the weapon
 * class through ReadEnum and the nested item and unit objects through ReadType. The LoadContext
 * travels along with the file and the current place, which a fault is reported with. Keys absent
 * from the JSON leave the struct defaults standing.
 */
#include "game/weapons/WeaponItem.h"

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Reflection.h"

namespace {
using engine::LoadContext;
using nlohmann::json;

// WeaponName returns a reference, so the empty answer needs an object that outlives the call.
const std::string kNoName;

void ReadEnum(WeaponType& out, const json& v, LoadContext& ctx) {
  if (!v.is_string()) ctx.Fail(std::string("expected a weapon class name, found ") + engine::detail::JsonKind(v));
  auto t = WeaponTypeFromMemberName(v.get<std::string>());
  // Fail has to leave by throwing: the assignment below dereferences the optional, which is empty
  // for an unknown name.
  if (!t)
    ctx.Fail("unknown weapon class '" + v.get<std::string>() +
             "' (expected Knife, Pistola, Rifle, MachineGun, Sniper, Grenade or Howitzer)");
  out = *t;
}

// An item or unit type is written as an object with its display name (and, for items, its icon);
// null means none.
template <class T> void ReadType(std::optional<T>& out, const json& v, LoadContext& ctx) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  if (!v.is_object()) ctx.Fail(std::string("expected an object or null, found ") + engine::detail::JsonKind(v));
  T t;
  // Faults inside the object are reported one level deeper, so for Icon under /type the place
  // becomes /type/Icon. It is put back after the loop so that a missing DisplayName is reported at
  // /type.
  std::string base = ctx.place;
  for (auto& [key, value] : v.items()) {
    ctx.place = base + "/" + key;
    if (key == "DisplayName") {
      engine::detail::ReadScalar(t.DisplayName, value, ctx);
    } else if constexpr (std::is_same_v<T, WeaponItemType>) {
      if (key != "Icon") ctx.Fail("unknown key (expected DisplayName or Icon)");
      engine::detail::ReadScalar(t.Icon, value, ctx);
    } else {
      ctx.Fail("unknown key (expected DisplayName)");
    }
  }
  ctx.place = base;
  if (t.DisplayName.empty()) ctx.Fail("DisplayName is missing or empty");
  // Assigned only after the name check, so a faulty object does not leave a half-read type in the
  // record.
  out = std::move(t);
}

struct Field {
  const char* name;
  std::function<void(WeaponItem&, const json&, LoadContext&)> read;
};
template <class M> Field Scalar(const char* name, M WeaponItem::*member) {
  return {name,
          [member](WeaponItem& w, const json& v, LoadContext& ctx) { engine::detail::ReadScalar(w.*member, v, ctx); }};
}

// Every field a record file may set, in declaration order.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields{
      Scalar("weaponIndex", &WeaponItem::weaponIndex),
      Scalar("weaponInShopIndex", &WeaponItem::weaponInShopIndex),
      Scalar("owned", &WeaponItem::owned),
      Scalar("isCanTryWeapon", &WeaponItem::isCanTryWeapon),
      Scalar("isCanSignInReward", &WeaponItem::isCanSignInReward),
      Scalar("signInRewardWakes", &WeaponItem::signInRewardWakes),
      Scalar("price", &WeaponItem::price),
      Scalar("isGun", &WeaponItem::isGun),
      Scalar("isGrenade", &WeaponItem::isGrenade),
      Scalar("grenadeBeSoldNum_Money", &WeaponItem::grenadeBeSoldNum_Money),
      Scalar("bulletNum", &WeaponItem::bulletNum),
      Scalar("whiteGunSprite", &WeaponItem::whiteGunSprite),
      {"weaponType", [](WeaponItem& w, const json& v, LoadContext& ctx) { ReadEnum(w.weaponType, v, ctx); }},
      {"type", [](WeaponItem& w, const json& v, LoadContext& ctx) { ReadType(w.type, v, ctx); }},
      {"_bulletType", [](WeaponItem& w, const json& v, LoadContext& ctx) { ReadType(w._bulletType, v, ctx); }},
  };
  return fields;
}
}  // namespace

const std::string& WeaponItem::WeaponName() const { return type ? type->DisplayName : kNoName; }

std::shared_ptr<WeaponItem> ReadWeaponItem(const json& record, const std::string& file) {
  LoadContext ctx;
  ctx.file = file;
  if (!record.is_object())
    ctx.Fail(std::string("expected a weapon record object, found ") + engine::detail::JsonKind(record));
  auto item = std::make_shared<WeaponItem>();
  for (auto& [key, value] : record.items()) {
    ctx.place = "/" + key;
    // Keys are matched exactly, case included; a pointer still null after the search means an
    // unknown key.
    const Field* field = nullptr;
    for (auto& f : Fields())
      if (key == f.name) field = &f;
    if (!field) ctx.Fail("unknown field of a weapon record");
    field->read(*item, value, ctx);
  }
  return item;
}
