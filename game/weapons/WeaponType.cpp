#include "game/weapons/WeaponType.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<std::string_view, WeaponType>, 7> kNames{{
    {"Knife", WeaponType::Knife},
    {"Pistola", WeaponType::Pistola},
    {"Rifle", WeaponType::Rifle},
    {"MachineGun", WeaponType::MachineGun},
    {"Sniper", WeaponType::Sniper},
    {"Grenade", WeaponType::Grenade},
    {"Howitzer", WeaponType::Howitzer},
}};
}  // namespace

std::string WeaponTypeMemberName(WeaponType weaponType) {
  for (auto& [name, value] : kNames)
    if (value == weaponType) return std::string(name);
  return std::to_string(static_cast<std::int32_t>(weaponType));
}

std::optional<WeaponType> WeaponTypeFromMemberName(std::string_view name) {
  for (auto& [n, value] : kNames)
    if (n == name) return value;
  return std::nullopt;
}
