/*
 * Looks up display strings in a table parsed from one JSON asset and kept between calls. A lookup
 * asks for the asset again but parses it only when a different one comes back.
 */
#include "game/battle/HudTexts.h"

#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/core/GameLanguage.h"
#include "game/core/LocalizedText.h"

namespace HudTexts {
namespace {
struct Table {
  std::shared_ptr<engine::TextAsset> source;
  std::map<std::string, LocalizedText, std::less<>> texts;
  // Holds unknown keys as their own text, so Get has a lasting string to refer to and logs each
  // key once.
  std::map<std::string, std::string, std::less<>> missing;
};

Table& Loaded() {
  static Table table;
  auto asset = engine::Resources::Load<engine::TextAsset>("Game/HudTexts");
  if (asset == table.source) return table;
  // Stored before parsing, so a broken asset is reported once and not on every lookup.
  table.source = asset;
  table.texts.clear();
  if (!asset) return table;
  auto json = nlohmann::json::parse(asset->text, nullptr, false);
  if (!json.is_object()) {
    engine::Log::Error("Game/HudTexts is not a JSON object");
    return table;
  }
  for (auto& [key, value] : json.items()) {
    LocalizedText t;
    for (auto& [member, field] : LocalizedText::kMembers)
      if (value.contains(member) && value[member].is_string()) t.*field = value[member].get<std::string>();
    table.texts.emplace(key, std::move(t));
  }
  return table;
}
}  // namespace

const std::string& Get(std::string_view key) {
  Table& t = Loaded();
  if (auto it = t.texts.find(key); it != t.texts.end()) return it->second.GetDes(GameLanguageSetting::Current());
  auto [it, added] = t.missing.emplace(std::string(key), std::string(key));
  if (added) engine::Log::Error("Game/HudTexts has no text '{}'", key);
  return it->second;
}
}  // namespace HudTexts
