#pragma once
// The three global boards, and the statistic at the service behind each.
#include <cstdint>
#include <optional>
#include <string_view>

enum class LeaderBoardType : std::int32_t {
  Null = 0,
  HeadShot = 1,
  Kill = 2,
  Defuse = 3,
};

// "Kill"; "" for a value that is not a member.
std::string_view ToString(LeaderBoardType type);
std::optional<LeaderBoardType> LeaderBoardTypeFromName(std::string_view name);
// The statistic a board ranks; "" for Null.
std::string_view StatisticNameOf(LeaderBoardType type);
