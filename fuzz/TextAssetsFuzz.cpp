// The text assets (Tips/Tips.json, WeaponDescription/WeaponDescription.json): the input is read
// as both, and every text it yields goes where the game sends it: into the catalogue of
// GameConst and through rich-text parsing and layout with the game's fonts.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/AssetError.h"
#include "engine/core/Log.h"
#include "engine/text/RichText.h"
#include "engine/text/TextLayout.h"
#include "engine/text/TextSystem.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"

namespace {
engine::TextSystem* gText = nullptr;

void Show(const std::string& text) {
  static std::vector<engine::RichSpan> spans;
  engine::ParseRichText(text, 24, spans);
  static engine::TextLayout layout(*gText);
  static engine::TextMesh mesh;
  engine::TextSettings settings;
  settings.fontSize = 28;
  layout.Layout(text, settings, {600, 200}, mesh);  // the loading screen's tip box, roughly
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetEnabled(false);
  gText = new engine::TextSystem();
  gText->LoadDefaultFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  GameConst catalogue;
  try {
    for (auto& tip : ResourceManager::ParseTips(text, "Tips.json")) {
      for (int l = 0; l < 6; ++l) Show(tip.GetDes(static_cast<GameLanguage>(l)));
      catalogue.AddTipsMessage(std::move(tip));
    }
  } catch (const engine::AssetError&) {
  }
  try {
    for (auto& w : ResourceManager::ParseWeaponMessages(text, "WeaponDescription.json")) {
      Show(w.weaponName);
      Show(w.english_Des);
      catalogue.AddWeaponMessageDeci(std::move(w));
    }
  } catch (const engine::AssetError&) {
  }
  return 0;
}
