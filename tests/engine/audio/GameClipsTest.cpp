// The game's committed clips, checked where they live in resources/.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/audio/AudioDecode.h"
#include "engine/audio/AudioSystem.h"

namespace fs = std::filesystem;
using engine::AudioSystem;
using engine::ClipId;

// The clips the game looks up by name: Music/ holds exactly one per music and sound member,
// Sounds/ the battle and ambience clips. Every one must decode to something of a sane length.
TEST(GameClips, MusicFolderHoldsExactlyTheCatalogue) {
  const fs::path music = fs::path(VELMAR_RESOURCES_DIR) / "Music";
  const std::set<std::string> expected = {
      "Music_MainInterface", "Sound_Button",       "Sound_HeadShoot", "Let_Us_Go",           "WinSound",
      "LoseSound",           "Explosion_One_Shot", "Sound_GetCoin",   "Sound_FireInTheHole", "Sound_BombBeDefused"};
  std::set<std::string> found;
  AudioSystem audio({.forceNullDevice = true});
  for (const auto& e : fs::directory_iterator(music)) {
    found.insert(e.path().stem().string());
    EXPECT_EQ(e.path().extension(), ".ogg") << e.path();
    ClipId id = audio.LoadClip(e.path().string());
    ASSERT_TRUE(audio.ClipExists(id)) << e.path();
    const double len = audio.GetClip(id)->length;
    const bool isMusic = e.path().stem() == "Music_MainInterface";
    EXPECT_GT(len, isMusic ? 20.0 : 0.03) << e.path();
    EXPECT_LT(len, isMusic ? 120.0 : 6.0) << e.path();
  }
  EXPECT_EQ(found, expected);
}

TEST(GameClips, BattleSoundsDecodeAndAreMonoForPlacing) {
  const fs::path sounds = fs::path(VELMAR_RESOURCES_DIR) / "Sounds";
  AudioSystem audio({.forceNullDevice = true});
  int count = 0;
  for (const auto& e : fs::recursive_directory_iterator(sounds)) {
    if (!e.is_regular_file()) continue;
    ++count;
    ClipId id = audio.LoadClip(e.path().string());
    ASSERT_TRUE(audio.ClipExists(id)) << e.path();
    EXPECT_EQ(audio.GetClip(id)->channels, 1) << e.path() << " is placed in the world";
    EXPECT_GT(audio.GetClip(id)->length, 0.02) << e.path();
    EXPECT_LT(audio.GetClip(id)->length, 30.0) << e.path();
  }
  EXPECT_GE(count, 20);
}

// A clip's shape is read from its headers at load (decoding waits for a sound card), so the
// headers must say exactly what decoding gives, for every committed clip; the menu music and
// the ambient loop are long enough to stream, effects are not.
TEST(GameClips, HeadersGiveTheDecodedShapeAndOnlyMusicStreams) {
  AudioSystem audio({.forceNullDevice = true});
  int count = 0;
  for (const auto& e : fs::recursive_directory_iterator(VELMAR_RESOURCES_DIR)) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".ogg" && ext != ".wav")) continue;
    ++count;
    auto info = engine::ProbeAudioFile(e.path().string());
    auto pcm = engine::DecodeAudioFile(e.path().string());
    ASSERT_TRUE(info && pcm) << e.path();
    EXPECT_EQ(info->channels, pcm->channels) << e.path();
    EXPECT_EQ(info->sampleRate, pcm->sampleRate) << e.path();
    EXPECT_EQ(info->frames, pcm->Frames()) << e.path();
    ClipId id = audio.LoadClip(e.path().string());
    const bool longLoop = e.path().stem() == "Music_MainInterface" || e.path().stem() == "Wind_Loop";
    EXPECT_EQ(audio.GetClip(id)->streamed, longLoop) << e.path();
  }
  EXPECT_GE(count, 30);
}
