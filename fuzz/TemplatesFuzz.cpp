// Templates and scenes, and the other JSON resources they name (item and unit types, sprite
// settings): the input is loaded as each of those files in a copy of the game's resources,
// through the loaders and component registry the game uses, so it can instance the real
// templates and name every component type.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

#include "engine/core/AssetError.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/ui/Sprite.h"
#include "platform/fps/Inventory.h"
#include "game/app/Registration.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {
fs::path gRoot;

// The input is written to each of these before it is loaded.
const char* const kInputFiles[] = {"Fuzz/Input.template.json", "Scenes/FuzzInput.scene.json", "Fuzz/Input.item.json",
                                   "Fuzz/Input.unit.json", "Fuzz/Input.sprite.json"};

void Write(const fs::path& p, const uint8_t* data, size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Log::SetEnabled(false);
  gRoot = fs::temp_directory_path() / ("velmar-fuzz-templates-" + std::to_string(::getpid()));
  fs::remove_all(gRoot);
  fs::copy(VELMAR_RESOURCES_DIR, gRoot, fs::copy_options::recursive);
  fs::create_directories(gRoot / "Fuzz");
  for (const char* f : kInputFiles) Write(gRoot / f, nullptr, 0);
  fs::copy_file(gRoot / "GraySprite.png", gRoot / "Fuzz/Input.png");  // the sprite the settings belong to
  RegisterAllComponents();
  Resources::SetRoot(gRoot);  // indexed once; the input files are rewritten in place
  std::atexit([] { fs::remove_all(gRoot); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* f : kInputFiles) Write(gRoot / f, data, size);
  auto load = [](auto kind, const char* path) {
    try {
      Resources::LoadOrThrow<typename decltype(kind)::type>(path);
    } catch (const AssetError&) {
    }
  };
  load(std::type_identity<Template>{}, "Fuzz/Input");
  load(std::type_identity<SceneAsset>{}, "Scenes/FuzzInput");
  load(std::type_identity<platform::fps::ItemType>{}, "Fuzz/Input");
  load(std::type_identity<platform::fps::UnitType>{}, "Fuzz/Input");
  load(std::type_identity<Sprite>{}, "Fuzz/Input");
  // Drops the input's prototypes (and whatever they loaded) before the next input.
  Resources::UnloadAll();
  return 0;
}
