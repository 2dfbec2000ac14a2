#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Weapon class. Sniper turns the scope on; the shop picks its class badge by the member name.
enum class WeaponType : std::int32_t {
  Knife = 0,
  Pistola = 1,
  Rifle = 2,
  MachineGun = 3,
  Sniper = 4,
  Grenade = 5,
  Howitzer = 6,
};

// "Knife" ... "Howitzer"; the records name the class this way and the badges are named after it.
// A value outside the enum gives its number.
std::string WeaponTypeMemberName(WeaponType weaponType);
std::optional<WeaponType> WeaponTypeFromMemberName(std::string_view name);
