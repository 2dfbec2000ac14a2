// Weapon records (Data/*.weapon.json): the input is read as one record, which then joins the
// shipped records for the catalogue's checks, as a changed or added file would.
#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/AssetError.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/weapons/WeaponCatalogue.h"

namespace {
WeaponList gShipped;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetEnabled(false);
  engine::Resources::SetRoot(VELMAR_RESOURCES_DIR);
  gShipped = WeaponCatalogue::Load();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<WeaponItem> item;
  try {
    item = ReadWeaponItem(engine::ParseJsonResource(text, "Fuzz.weapon.json"), "Fuzz.weapon.json");
  } catch (const engine::AssetError&) {
    return 0;
  }
  item->path = "Data/Fuzz";
  (void)item->WeaponName();
  WeaponList all = gShipped;
  all.push_back(item);
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a->weaponIndex < b->weaponIndex; });
  (void)WeaponCatalogue::Problems(all);
  (void)WeaponCatalogue::IndicesMatchPositions(all);
  return 0;
}
