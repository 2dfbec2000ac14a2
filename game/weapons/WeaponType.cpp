/*
 * Maps weapon classes to names and back through one compile-time table, so the name given for a
 * listed class parses back to the same class; a new class needs a row here.
 */
#include "game/weapons/WeaponType.h"

#include "engine/core/EnumNames.h"

namespace {
constexpr auto kNames = engine::MakeEnumNames<WeaponType>({
    {WeaponType::Knife, "Knife"},
    {WeaponType::Pistola, "Pistola"},
    {WeaponType::Rifle, "Rifle"},
    {WeaponType::MachineGun, "MachineGun"},
    {WeaponType::Sniper, "Sniper"},
    {WeaponType::Grenade, "Grenade"},
    {WeaponType::Howitzer, "Howitzer"},
});
}  // namespace

std::string WeaponTypeMemberName(WeaponType weaponType) { return kNames.NameOrNumber(weaponType); }
std::optional<WeaponType> WeaponTypeFromMemberName(std::string_view name) { return kNames.Parse(name); }
