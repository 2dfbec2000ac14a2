#pragma once
// The match being chosen or played: battle scene, mode, level and map, and whether its
// controller is running. Begin is the one way a match is chosen; the command line, the start
// screen, the automation driver and the battle tests all go through it.
#include <optional>
#include <string>
#include <string_view>

#include "game/core/GameType.h"

class MatchState {
 public:
  // Records the match to play; the caller then loads `scene`. A level outside 1..40, a mode no
  // screen offers (only Normal and Defuse are) or a scene that does not exist is refused with
  // the reason, and the previous choice stays. An empty `mapName` keeps the current map.
  std::optional<std::string> Begin(std::string scene, GameType mode, int level, std::string mapName = {});

  const std::string& Scene() const { return _scene; }
  GameType Mode() const { return _mode; }
  int Level() const { return _level; }
  const std::string& MapName() const { return _mapName; }

  // Set by the match controller while it exists: in-game delayed calls are dropped without it.
  bool ControllerRunning() const { return _controllerRunning; }
  void SetControllerRunning(bool running) { _controllerRunning = running; }

  // The text forms of the command line and scripts: "1".."40", "Normal" or "Defuse".
  static std::optional<int> ParseLevel(std::string_view text);
  static std::optional<GameType> ParseMode(std::string_view text);

 private:
  friend class GameConst;  // its published fields are views of these
  std::string _scene = "Scene1";
  GameType _mode = GameType::Normal;
  int _level = 1;
  std::string _mapName;
  bool _controllerRunning = false;
};
