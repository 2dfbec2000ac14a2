/*
 * Gives effects, music and sounds fixed numeric values and declares a ToString overload for each
 * enumeration, so the argument's type alone decides which name table is used.
 */
#pragma once
// Enumerations whose member names are resource or clip names.
#include <cstdint>
#include <string_view>

enum class HitEffect : std::int32_t {
  Effect_Blood = 0,
  Effect_Wood = 1,
  Effect_Iron = 2,
  Effect_Ground = 3,
  Effect_IceWall = 4
};
enum class MusicType : std::int32_t { Music_MainInterface = 0 };
enum class SoundType : std::int32_t {
  Sound_Button = 0,
  Sound_HeadShoot = 1,
  Let_Us_Go = 2,
  WinSound = 3,
  LoseSound = 4,
  Explosion_One_Shot = 5,
  Sound_GetCoin = 6,
  Sound_FireInTheHole = 7,
  Sound_BombBeDefused = 8,
};

std::string_view ToString(HitEffect e);
std::string_view ToString(MusicType m);
std::string_view ToString(SoundType s);
