/*
 * Loads the weapon records of a resource folder, sorts them by weaponIndex and checks the set as a
 * whole. ValidateOrThrow is the strict path: it loads file by file, then runs Problems on the
 * sorted list and throws its findings as one AssetError.
 */
#include "game/weapons/WeaponCatalogue.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "engine/core/AssetError.h"

namespace WeaponCatalogue {

void RegisterLoader() {
  engine::Resources::RegisterLoader<WeaponItem>({std::string(kExtension)}, [](const engine::ResourceFile& f) {
    return std::shared_ptr<engine::Asset>(
        ReadWeaponItem(engine::ParseJsonResource(engine::ReadResourceFile(f), f.file.string()), f.file.string()));
  });
}

WeaponList Load(std::string_view folder) {
  RegisterLoader();
  WeaponList weapons = engine::Resources::LoadAll<WeaponItem>(folder);
  // Stable, so records sharing an index keep the order LoadAll gave them.
  std::stable_sort(weapons.begin(), weapons.end(),
                   [](const auto& a, const auto& b) { return a->weaponIndex < b->weaponIndex; });
  return weapons;
}

void ValidateOrThrow(std::string_view folder) {
  RegisterLoader();
  std::string prefix(folder);
  // The slash stops folder "guns" from matching "guns2/a"; an empty folder stays empty and matches
  // every path.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const engine::ResourceFile& f : engine::Resources::Files())
    if (f.extension == kExtension && f.logicalPath.compare(0, prefix.size(), prefix) == 0)
      engine::Resources::LoadOrThrow<WeaponItem>(f.logicalPath);
  auto problems = Problems(Load(folder));
  if (!problems.empty()) throw engine::AssetError(prefix, "", fmt::format("{}", fmt::join(problems, "; ")));
}

// Expects the sorted list: indices 0, 1, 3 fail at position 2, and an empty list passes.
bool IndicesMatchPositions(const WeaponList& weapons) {
  for (std::size_t i = 0; i < weapons.size(); ++i)
    if (weapons[i]->weaponIndex != static_cast<int>(i)) return false;
  return true;
}

std::vector<std::string> Problems(const WeaponList& weapons) {
  std::vector<std::string> out;
  if (weapons.size() < 4) out.push_back(fmt::format("{} records; the shop needs at least 4", weapons.size()));
  std::map<int, std::vector<std::string>> byIndex;
  std::map<std::string, std::vector<std::string>> byName;
  int grenades = 0;
  for (auto& w : weapons) {
    byIndex[w->weaponIndex].push_back(w->path);
    grenades += w->isGrenade;
    // A record without a type is reported here and left out of the check for repeated names.
    if (!w->type)
      out.push_back(fmt::format("{} has no item type", w->path));
    else
      byName[w->WeaponName()].push_back(w->path);
  }
  const int n = static_cast<int>(weapons.size());
  // With no finding from this loop, the indices are exactly 0 to n - 1. For 0, 1, 1, 4 it reports
  // the shared 1 and the 4 outside 0 ... 3; the missing 2 follows from those.
  for (auto& [index, paths] : byIndex) {
    if (index < 0 || index >= n)
      out.push_back(fmt::format("{} has weaponIndex {} outside 0 ... {}", paths[0], index, n - 1));
    if (paths.size() > 1) out.push_back(fmt::format("weaponIndex {} is used by {}", index, fmt::join(paths, ", ")));
  }
  for (auto& [name, paths] : byName)
    if (paths.size() > 1) out.push_back(fmt::format("weapon name '{}' is used by {}", name, fmt::join(paths, ", ")));
  if (grenades != 1) out.push_back(fmt::format("{} grenade records; exactly one is needed", grenades));
  return out;
}

}  // namespace WeaponCatalogue
