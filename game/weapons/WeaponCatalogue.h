#pragma once
// Loading the weapon records of a resource folder into catalogue order.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/weapons/WeaponItem.h"

using WeaponList = std::vector<std::shared_ptr<WeaponItem>>;

namespace WeaponCatalogue {

inline constexpr std::string_view kFolder = "Data/";
inline constexpr std::string_view kExtension = "weapon.json";

// Teaches Resources to read "*.weapon.json" as WeaponItem; safe to call again.
void RegisterLoader();

// Every record under `folder`, sorted ascending by weaponIndex (records sharing an index keep
// their path order). Records are shared with the resource cache, so every holder of the
// catalogue sees the same `owned` flags. A malformed record is logged and left out.
WeaponList Load(std::string_view folder = kFolder);

// What breaks the catalogue's promises, one line each; empty when it keeps them all: indices
// exactly 0 ... N-1, exactly one grenade record, a unique weapon name on every record, and at
// least four records for the shop to browse.
std::vector<std::string> Problems(const WeaponList& weapons);

// Start-up check of the shipped records: throws engine::AssetError naming the first malformed
// record file, or the folder and every broken promise.
void ValidateOrThrow(std::string_view folder = kFolder);

// Positions and weaponIndex agree (0 ... N-1 in order): the ownership string can be trusted to
// line up with the records.
bool IndicesMatchPositions(const WeaponList& weapons);

}  // namespace WeaponCatalogue
