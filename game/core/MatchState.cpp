/*
 * Validates the choice of a match and turns its text forms into values. Begin finishes every check
 * before it stores anything, so a refused call leaves no half-changed match.
 */
#include "game/core/MatchState.h"

#include <charconv>
#include <utility>

#include "engine/core/SceneManager.h"
#include "game/core/GameConfig.h"

std::optional<std::string> MatchState::Begin(std::string scene, GameType mode, int level, std::string mapName) {
  if (level < 1 || level > GameConfig::eachMapLevelCount)
    return "level must be a whole number from 1 to " + std::to_string(GameConfig::eachMapLevelCount) + ", got " +
           std::to_string(level);
  if (mode != GameType::Normal && mode != GameType::Defuse)
    return "mode must be Normal or Defuse, got " + GameTypeMemberName(mode);
  if (!engine::SceneManager::SceneExists(scene)) return "no scene '" + scene + "'";
  _scene = std::move(scene);
  _mode = mode;
  _level = level;
  if (!mapName.empty()) _mapName = std::move(mapName);
  return std::nullopt;
}

std::optional<int> MatchState::ParseLevel(std::string_view text) {
  int level = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, level);
  // The whole text has to be the number: "7" gives 7, while "7a", "+7", an empty text and a number
  // too large for int give nothing.
  if (ec != std::errc() || p != end || level < 1 || level > GameConfig::eachMapLevelCount) return std::nullopt;
  return level;
}

std::optional<GameType> MatchState::ParseMode(std::string_view text) {
  auto mode = GameTypeFromMemberName(text);
  // An unknown name is already empty here, does not equal Zombie and is returned as it is.
  if (mode == GameType::Zombie) return std::nullopt;  // no screen offers it
  return mode;
}
