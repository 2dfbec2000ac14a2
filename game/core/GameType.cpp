/*
 * Translates match modes to and from their names through one table, so a name that is written can
 * be read back.
 */
#include "game/core/GameType.h"

#include "engine/core/EnumNames.h"

namespace {
constexpr auto kNames = engine::MakeEnumNames<GameType>({
    {GameType::Normal, "Normal"},
    {GameType::Zombie, "Zombie"},
    {GameType::Defuse, "Defuse"},
});
}  // namespace

std::string GameTypeMemberName(GameType gameType) { return kNames.NameOrNumber(gameType); }
std::optional<GameType> GameTypeFromMemberName(std::string_view name) { return kNames.Parse(name); }
