/*
 * Checks asset paths, time formatting, the loading of tips and weapon texts, the rules for effects
 * and music, and delayed calls. The path and time tests need no set-up; the others run on a
 * fixture that writes a small asset folder of its own, points Resources at it and plays into an
 * audio system without a device. Sounds are judged by that system's history, and time passes only
 * when a test steps frames. Settings go to an in-memory store, but GameConst is shared by the
 * whole process, so tests that fill it must allow for what is already there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AssetError.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/ArchiveData.h"
#include "game/core/AudioManager.h"
#include "game/core/GameConst.h"
#include "game/core/GameUtility.h"
#include "game/core/ResourceManager.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// The folders are made first because an output stream does not create them. Binary mode matters
// for the WAV data, where a translated line end would shift every later byte. An existing file is
// replaced.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A short mono 16-bit WAV of `seconds` of a quiet square wave.
void WriteWav(const fs::path& p, double seconds) {
  const int rate = 8000;
  int frames = static_cast<int>(rate * seconds);
  std::string data;
  // The sign changes every 20 samples, so a full wave takes 40, which is 200 Hz at this rate. One
  // second gives 8000 frames, or 16000 bytes of data.
  for (int i = 0; i < frames; ++i) {
    std::int16_t s = (i / 20) % 2 ? 3000 : -3000;
    data.append(reinterpret_cast<const char*>(&s), 2);
  }
  // Both helpers copy the number's bytes as they lie in memory. WAV fields are little-endian, so
  // the header depends on a host with that byte order.
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size counts what follows its own field: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data chunk's header make 36, plus the samples. One second therefore gives 16036. The
  // byte rate and the block size follow from one channel of two bytes per sample.
  std::string wav = "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                    u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data.size()) + data;
  Write(p, wav);
}

// Holds the temporary asset folder and the audio system for one test. The folder is filled before
// Resources is pointed at it, and the loaders and component types are registered before a test can
// use them.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    KeyValueStore::SetDefault(KeyValueStore::OpenInMemory());
    AudioSystemDef def;
    def.forceNullDevice = true;
    audio = std::make_unique<AudioSystem>(def);
    // Sources get a plain pointer while the fixture keeps ownership, so it has to be withdrawn in
    // TearDown before the system dies with the fixture.
    AudioSource::SetSystem(audio.get());
    Templates::RegisterLoaders();
    AudioSource::Register();
    ComponentRegistry::Get().Register<AudioManager>();
    // The process id keeps test processes running side by side out of each other's folder.
    // Leftovers from an earlier process with the same id are removed first.
    root = fs::temp_directory_path() / ("velmar-catalogue-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* clip : {"Music_MainInterface", "Sound_Button", "Sound_GetCoin"})
      WriteWav(root / "Music" / (std::string(clip) + ".wav"), 1.0);
    Write(root / "Tips/Tips.json", R"({"tips": [
      {"chinese_Des": "c1", "english_Des": "e1", "chinese_Des_Tra": "t1", "japanese_Des": "j1", "portuguese_Des": "p1"},
      {"chinese_Des": "c2", "english_Des": 42, "chinese_Des_Tra": "t2", "japanese_Des": "j2", "portuguese_Des": "p2"},
      {"chinese_Des": "c3", "english_Des": "e3", "chinese_Des_Tra": "t3", "japanese_Des": "j3", "portuguese_Des": "p3"}]})");
    // The same weapon appears twice on purpose, to show which description is kept.
    Write(root / "WeaponDescription/WeaponDescription.json", R"({"weapons": [
      {"weaponName": "Viper", "chinese_Des": "a", "english_Des": "first", "chinese_Des_Tra": "a", "japanese_Des": "a", "portuguese_Des": "a"},
      {"weaponName": "Viper", "chinese_Des": "b", "english_Des": "second", "chinese_Des_Tra": "b", "japanese_Des": "b", "portuguese_Des": "b"}]})");
    Resources::SetRoot(root);
  }
  void TearDown() override {
    // The world goes first so that its sources leave while the audio system still exists. The
    // files are removed last, once the assets read from them are unloaded.
    World::Get().Reset();
    Resources::UnloadAll();
    AudioSource::SetSystem(nullptr);
    fs::remove_all(root);
  }
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) World::Get().RunFrame(dt);
  }
  // The manager's object stays inactive until both named child sources are beneath it, so it never
  // comes alive without them. Registering the component type in SetUp has to come before this.
  AudioManager* MakeAudioManager() {
    GameObject* g = GameObject::Create("AudioManager");
    g->SetActive(false);
    GameObject::Create("AudioSource_Music", g->transform())->AddComponent<AudioSource>();
    GameObject::Create("AudioSource_Sound", g->transform())->AddComponent<AudioSource>();
    auto* m = g->AddComponent<AudioManager>();
    g->SetActive(true);
    return m;
  }
  // Counts how often a clip was started since SetUp, not whether it is sounding now. A dropped or
  // muted effect leaves the count as it was.
  int Sounded(const std::string& clip) {
    int n = 0;
    for (auto& r : audio->History()) n += r.clipName == clip;
    return n;
  }
  std::unique_ptr<AudioSystem> audio;
  fs::path root;
};
}  // namespace

// Head numbers of 0 and below give the unknown picture, while ranks are held within 1 to 3, so 7
// becomes 3 and 0 becomes 1.
TEST(CataloguePaths, PathsAndClamps) {
  EXPECT_EQ(ResourceManager::HeadSpritePath(0), "HeadSprite/UnKnown/Unknown");
  EXPECT_EQ(ResourceManager::HeadSpritePath(-1), "HeadSprite/UnKnown/Unknown");
  EXPECT_EQ(ResourceManager::HeadSpritePath(10), "HeadSprite/HeadSprites/HeadSprite10");
  EXPECT_EQ(ResourceManager::LeaderBoardRankPath(7), "LeaderBoard/Rank/Rank3");
  EXPECT_EQ(ResourceManager::LeaderBoardRankPath(0), "LeaderBoard/Rank/Rank1");
  EXPECT_EQ(ResourceManager::HitEffectPath(HitEffect::Effect_Iron), "Game/Effect/Effect_Iron");
}

TEST(CataloguePaths, SecondToMinute) {
  // Minutes are never carried into hours: 6000 s is 100 minutes and prints as "100:00". Both parts
  // are padded to at least two digits.
  const std::pair<int, const char*> cases[] = {{5, "00:05"},   {59, "00:59"},   {60, "01:00"},    {75, "01:15"},
                                               {600, "10:00"}, {3599, "59:59"}, {6000, "100:00"}, {0, "00:00"}};
  for (auto& [s, text] : cases) EXPECT_EQ(GameUtility::SecondToMinute(s), text) << s;
}

// Only the round trip is compared, never the local fields themselves, so the result does not hang
// on the time zone of the machine.
TEST(CataloguePaths, TimeStampsRoundTripInLocalTime) {
  for (long long ts : {0LL, 86399LL, 1766448000LL}) {
    std::tm local = GameUtility::TimeStampToDateTime(ts);
    EXPECT_EQ(GameUtility::ConvertDateTimeInt(local), ts);
  }
}

TEST_F(Catalogue, TextAssetsFillGameConstInFileOrder) {
  GameConst& gc = GameConst::GetInstance();
  // Loading appends to a list that outlives the test, so everything below is measured from the
  // size found here.
  std::size_t before = gc.TipsMessages().size();
  ResourceManager::GetInstance().LoadTipesMessage();
  ASSERT_EQ(gc.TipsMessages().size(), before + 3);
  EXPECT_EQ(gc.TipsMessages()[before].english_Des, "e1");
  EXPECT_EQ(gc.TipsMessages()[before + 1].english_Des, "42") << "a value that is not a string is kept as its text";
  EXPECT_EQ(gc.TipsMessages()[before + 2].japanese_Des, "j3");
  ResourceManager::GetInstance().LoadWeaponMessageThings();
  // Of the two Viper entries the earlier one stays; a later duplicate does not overwrite it.
  EXPECT_EQ(gc.WeaponMessageDeci().at("Viper").english_Des, "first");
}

TEST_F(Catalogue, MalformedTextAssetStopsWithItsPlace) {
  Write(root / "Tips/Tips.json", R"({"tips": [{"chinese_Des": "c", "english_Des": "e"}]})");
  Resources::SetRoot(root);
  try {
    ResourceManager::GetInstance().LoadTipesMessage();
    FAIL() << "accepted a tip without its other languages";
  } catch (const AssetError& e) {
    // The place names the array and the index of the bad entry, here the first tip. The message
    // adds the missing field, so a broken asset can be found without a debugger.
    EXPECT_EQ(e.place, "/tips/0");
    EXPECT_NE(std::string(e.what()).find("chinese_Des_Tra"), std::string::npos);
  }
}

TEST_F(Catalogue, EffectsAreGuardedPerHalfSecondPeriod) {
  AudioManager* m = MakeAudioManager();
  m->PlayEffect(SoundType::Sound_Button);
  m->PlayEffect(SoundType::Sound_Button);
  m->PlayEffect(SoundType::Sound_GetCoin);
  EXPECT_EQ(Sounded("Sound_Button"), 1) << "a repeat within the period is dropped";
  // The guard goes by clip, so the button's open period does not hold back the coin sound.
  EXPECT_EQ(Sounded("Sound_GetCoin"), 1) << "another clip plays";
  Frames(6);  // past the 0.5 s period
  m->PlayEffect(SoundType::Sound_GetCoin);
  EXPECT_EQ(Sounded("Sound_GetCoin"), 2);
  // Writing the setting is not enough on its own; SoundVolume makes the manager take it up.
  ArchiveData::GetInstance().SetSoundIsOn(false);
  m->SoundVolume();
  // Waits out the guard again, so the silence that follows can only come from the setting and not
  // from a dropped repeat.
  Frames(6);
  m->PlayEffect(SoundType::Sound_Button);
  EXPECT_EQ(Sounded("Sound_Button"), 1) << "sound off plays nothing";
}

TEST_F(Catalogue, MusicIsNotRestartedAndSettingsApplyOnlyFromTheStore) {
  ArchiveData::GetInstance().SetMusicIsOn(true);
  AudioManager* m = MakeAudioManager();
  m->PlayBackGroundMusic(MusicType::Music_MainInterface, true);
  // Moves 0.3 s into a clip of one second, far enough from both ends for a restart to show as a
  // smaller time.
  Frames(3);
  double t = m->musicSource()->time();
  m->PlayBackGroundMusic(MusicType::Music_MainInterface, true);
  EXPECT_EQ(Sounded("Music_MainInterface"), 1);
  EXPECT_GE(m->musicSource()->time(), t) << "playing on, not from the start";
  // The argument is false while the store still says on, and the store wins: flag and volume stay
  // as they were. The same call takes effect further down, once the stored setting is off.
  m->SetIsMusicVolumeOn(false);
  EXPECT_TRUE(m->isMusicVolumeOn()) << "the stored setting decides";
  EXPECT_FLOAT_EQ(m->musicSource()->volume, 1.0f);
  ArchiveData::GetInstance().SetMusicIsOn(false);
  m->SetIsMusicVolumeOn(false);
  EXPECT_FALSE(m->isMusicVolumeOn());
  EXPECT_FLOAT_EQ(m->musicSource()->volume, 0.0f);
}

TEST_F(Catalogue, InGameDelayIsDroppedOnceTheMatchIsGone) {
  GameObject::Create("GameUtility")->AddComponent<GameUtility>();
  MatchState& match = GameConst::GetInstance().match;
  match.SetControllerRunning(true);
  int inGame = 0, anyTime = 0;
  GameUtility::DelayTime(
      3.0f, [&] { ++inGame; }, true);
  GameUtility::DelayTime(
      3.0f, [&] { ++anyTime; }, false);
  // One second of the three passes with the match running. The 2.5 s after it stops bring the
  // total to 3.5 s, past the moment both delays were due, so the in-game one was dropped and not
  // just late.
  Frames(10);
  match.SetControllerRunning(false);
  Frames(25);
  EXPECT_EQ(inGame, 0);
  EXPECT_EQ(anyTime, 1);
}
