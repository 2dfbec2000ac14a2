// Templates and scenes: the input is loaded as a template file and as a scene file of a copy of
// the game's resources, through the same loaders and component registry the game uses, so it
// can instance the real templates and name every component type.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/AssetError.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "game/app/Registration.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {
fs::path gRoot;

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
  Write(gRoot / "Fuzz/Input.template.json", nullptr, 0);
  Write(gRoot / "Scenes/FuzzInput.scene.json", nullptr, 0);
  RegisterAllComponents();
  Resources::SetRoot(gRoot);  // indexed once; the two input files are rewritten in place
  std::atexit([] { fs::remove_all(gRoot); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Write(gRoot / "Fuzz/Input.template.json", data, size);
  Write(gRoot / "Scenes/FuzzInput.scene.json", data, size);
  try {
    Resources::LoadOrThrow<Template>("Fuzz/Input");
  } catch (const AssetError&) {
  }
  try {
    Resources::LoadOrThrow<SceneAsset>("Scenes/FuzzInput");
  } catch (const AssetError&) {
  }
  // Drops the input's prototypes (and whatever they loaded) before the next input.
  Resources::UnloadAll();
  return 0;
}
