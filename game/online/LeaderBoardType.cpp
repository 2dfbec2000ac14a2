/*
 * Ties each board to its names: one table serves both directions of the member-name lookup, and a
 * switch gives the statistic at the service.
 */
#include "game/online/LeaderBoardType.h"

#include "engine/core/EnumNames.h"

namespace {
constexpr auto kNames = engine::MakeEnumNames<LeaderBoardType>({
    {LeaderBoardType::Null, "Null"},
    {LeaderBoardType::HeadShot, "HeadShot"},
    {LeaderBoardType::Kill, "Kill"},
    {LeaderBoardType::Defuse, "Defuse"},
});
}  // namespace

std::string_view ToString(LeaderBoardType type) { return kNames.Name(type); }
std::optional<LeaderBoardType> LeaderBoardTypeFromName(std::string_view name) { return kNames.Parse(name); }

std::string_view StatisticNameOf(LeaderBoardType type) {
  switch (type) {
    case LeaderBoardType::HeadShot: return "GlobalHeadShotLeaderboard_MaxNum";
    case LeaderBoardType::Kill: return "GlobalKillLeaderboard_MaxNum";
    case LeaderBoardType::Defuse: return "GlobalDefuseLeaderBoard";
    // Null and any number cast to the enum without being a member end here.
    default: return "";
  }
}
