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
