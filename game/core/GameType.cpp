#include "game/core/GameType.h"

std::string GameTypeMemberName(GameType gameType) {
  switch (gameType) {
    case GameType::Normal: return "Normal";
    case GameType::Zombie: return "Zombie";
    case GameType::Defuse: return "Defuse";
  }
  return std::to_string(static_cast<std::int32_t>(gameType));
}
