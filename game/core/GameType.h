#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Mode of a match. No screen offers Zombie; it exists for stored values and key names.
enum class GameType : std::int32_t { Normal = 0, Zombie = 1, Defuse = 2 };

// "Normal", "Zombie", "Defuse"; a value outside the enum gives its number, so keys built from a
// stray stored value stay distinct.
std::string GameTypeMemberName(GameType gameType);
std::optional<GameType> GameTypeFromMemberName(std::string_view name);
