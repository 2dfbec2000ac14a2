#include "game/core/SoundCatalogue.h"

std::string_view ToString(HitEffect e) {
  static constexpr std::string_view k[] = {"Effect_Blood", "Effect_Wood", "Effect_Iron", "Effect_Ground", "Effect_IceWall"};
  auto i = static_cast<std::size_t>(e);
  return i < std::size(k) ? k[i] : std::string_view{};
}

std::string_view ToString(MusicType m) { return m == MusicType::Music_MainInterface ? "Music_MainInterface" : ""; }

std::string_view ToString(SoundType s) {
  static constexpr std::string_view k[] = {"Sound_Button",       "Sound_HeadShoot", "Let_Us_Go",
                                           "WinSound",           "LoseSound",       "Explosion_One_Shot",
                                           "Sound_GetCoin",      "Sound_FireInTheHole", "Sound_BombBeDefused"};
  auto i = static_cast<std::size_t>(s);
  return i < std::size(k) ? k[i] : std::string_view{};
}
