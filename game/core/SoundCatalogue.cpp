/*
 * Keeps one name table for each of the three enumerations, built at compile time, and answers the
 * ToString overloads from them. HitEffectPath puts such a name into a resource path, so the
 * spelling has to match the resource and not just read well.
 */
#include "game/core/SoundCatalogue.h"

#include "engine/core/EnumNames.h"

namespace {
// Effect_IceWall has a name, and so a path, but no cached getter in ResourceManager.
constexpr auto kHitEffects = engine::MakeEnumNames<HitEffect>({
    {HitEffect::Effect_Blood, "Effect_Blood"},
    {HitEffect::Effect_Wood, "Effect_Wood"},
    {HitEffect::Effect_Iron, "Effect_Iron"},
    {HitEffect::Effect_Ground, "Effect_Ground"},
    {HitEffect::Effect_IceWall, "Effect_IceWall"},
});
constexpr auto kMusic = engine::MakeEnumNames<MusicType>({{MusicType::Music_MainInterface, "Music_MainInterface"}});
constexpr auto kSounds = engine::MakeEnumNames<SoundType>({
    {SoundType::Sound_Button, "Sound_Button"},
    {SoundType::Sound_HeadShoot, "Sound_HeadShoot"},
    {SoundType::Let_Us_Go, "Let_Us_Go"},
    {SoundType::WinSound, "WinSound"},
    {SoundType::LoseSound, "LoseSound"},
    {SoundType::Explosion_One_Shot, "Explosion_One_Shot"},
    {SoundType::Sound_GetCoin, "Sound_GetCoin"},
    {SoundType::Sound_FireInTheHole, "Sound_FireInTheHole"},
    {SoundType::Sound_BombBeDefused, "Sound_BombBeDefused"},
});
}  // namespace

std::string_view ToString(HitEffect e) { return kHitEffects.Name(e); }
std::string_view ToString(MusicType m) { return kMusic.Name(m); }
std::string_view ToString(SoundType s) { return kSounds.Name(s); }
