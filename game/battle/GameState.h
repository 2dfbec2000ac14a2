#pragma once
#include <cstdint>

// A mission runs in Gaming and ends in GameEnd; GameStart and Pause are never entered.
enum class GameState : std::int32_t { GameStart = 0, Gaming = 1, Pause = 2, GameEnd = 3 };
// Draw is never decided.
enum class GameResult : std::int32_t { Win = 0, Fail = 1, Draw = 2 };

const char* ToString(GameState s);
const char* ToString(GameResult r);
