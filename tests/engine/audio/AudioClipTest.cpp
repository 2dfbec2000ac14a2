// Loading clips from WAV and OGG files and from memory.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioDecode.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;
using engine::AudioSystem;
using engine::ClipId;

namespace {

// Global because the log sink is a plain function with no fixture to refer to. It outlives each
// test, so SetUp clears it.
std::vector<std::string> gErrors;
void CaptureErrors(engine::LogLevel level, std::string_view message) {
  if (level == engine::LogLevel::Error) gErrors.emplace_back(message);
}

// Writes a sine with libsndfile so the decoder is tested against an independent writer.
void WriteTone(const fs::path& path, int format, int channels, int rate, int frames) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A fatal assertion in a helper leaves the helper alone; the calling test goes on and fails
  // later at its own checks.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // Samples are interleaved, so frame i of channel c sits at i * channels + c. Every channel gets
  // the same half-scale sine.
  std::vector<float> pcm(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) pcm[size_t(i * channels + c)] = 0.5f * std::sin(float(i) * 0.05f);
  // The writef call counts frames, not samples; passing pcm.size() for stereo would read past the
  // buffer.
  sf_writef_float(f, pcm.data(), frames);
  // Closing completes the file, so it has to happen before a test loads, measures or cuts it.
  sf_close(f);
}

// Gives each test an empty error list, a scratch folder and a silent audio system. `audio` is a
// member, so it is built before SetUp installs the sink and destroyed after TearDown has removed
// the folder.
class ClipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("velmar_audio_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    gErrors.clear();
    engine::Log::SetSink(CaptureErrors);
  }
  void TearDown() override {
    // The sink is taken out first, so CaptureErrors doesn't stay installed beyond the test.
    engine::Log::SetSink(nullptr);
    fs::remove_all(dir);
  }
  fs::path dir;
  AudioSystem audio{{.forceNullDevice = true}};
};

}  // namespace

TEST_F(ClipFiles, WavAndOggLoadWithTheirShape) {
  WriteTone(dir / "Beep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025);
  WriteTone(dir / "Theme.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 88200);

  // With no name given, the clip is called after the file without folder or extension; the second
  // load shows that an explicit name wins.
  ClipId wav = audio.LoadClip((dir / "Beep.wav").string());
  ClipId ogg = audio.LoadClip((dir / "Theme.ogg").string(), "Menu");
  ASSERT_TRUE(audio.ClipExists(wav));
  ASSERT_TRUE(audio.ClipExists(ogg));
  const engine::AudioClip* a = audio.GetClip(wav);
  EXPECT_EQ(a->name, "Beep");
  EXPECT_EQ(a->channels, 1);
  EXPECT_EQ(a->sampleRate, 22050);
  EXPECT_EQ(a->frames, 11025);
  // 11025 frames at 22050 Hz is exactly 0.5 s, which a double holds without rounding. Length
  // counts frames, so the two channels of the other clip don't double its 2 s.
  EXPECT_DOUBLE_EQ(a->length, 0.5);
  const engine::AudioClip* b = audio.GetClip(ogg);
  EXPECT_EQ(b->name, "Menu");
  EXPECT_EQ(b->channels, 2);
  EXPECT_EQ(b->frames, 88200);
  EXPECT_NEAR(b->length, 2.0, 1e-9);

  auto pcm = engine::DecodeAudioFile((dir / "Theme.ogg").string());
  ASSERT_TRUE(pcm);
  int peak = 0;
  for (auto s : pcm->samples) peak = std::max(peak, std::abs(int(s)));
  // Half of the 16-bit full scale is 16384. The margin of 800 allows for Vorbis being lossy, yet a
  // decoder off by a factor of two would miss it widely.
  EXPECT_NEAR(peak, 16384, 800) << "a half-scale sine must decode at half scale";
}

TEST_F(ClipFiles, MemoryLoadMatchesFileLoad) {
  WriteTone(dir / "Coin.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 4410);
  std::ifstream in(dir / "Coin.ogg", std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ClipId clip = audio.LoadClipFromMemory("Coin", std::as_bytes(std::span(raw)));
  ASSERT_TRUE(audio.ClipExists(clip));
  EXPECT_EQ(audio.GetClip(clip)->frames, 4410);
}

TEST_F(ClipFiles, BadInputGivesNoClipAndSaysWhy) {
  std::ofstream(dir / "Broken.ogg") << "this is not a sound file";
  // Three samples can't be split into two-channel frames. For one channel they are fine, so the
  // NoRate clip can be refused only for its zero rate.
  const std::vector<std::int16_t> odd(3);
  EXPECT_TRUE(audio.LoadClip((dir / "Broken.ogg").string()).IsNull());
  EXPECT_TRUE(audio.LoadClip((dir / "Missing.wav").string()).IsNull());
  EXPECT_TRUE(audio.CreateClip("Odd", odd, 2, 44100).IsNull());
  EXPECT_TRUE(audio.CreateClip("NoRate", odd, 1, 0).IsNull());
  // One error per failed call, in call order, which is why the first two entries can be matched to
  // their file names.
  ASSERT_EQ(gErrors.size(), 4u);
  EXPECT_NE(gErrors[0].find("Broken.ogg"), std::string::npos) << gErrors[0];
  EXPECT_NE(gErrors[1].find("Missing.wav"), std::string::npos) << gErrors[1];
}

// A cut-off Ogg file (a broken download) claims a length it does not have: it loads with the
// length it holds, and decoding it neither throws nor asks for that much memory.
TEST_F(ClipFiles, ACutOffOggLoadsWithWhatItHolds) {
  WriteTone(dir / "Whole.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 44100 * 3);
  const auto size = fs::file_size(dir / "Whole.ogg");
  fs::copy_file(dir / "Whole.ogg", dir / "Cut.ogg");
  // Only the copy is shortened; the whole file stays for the probe, which shows that 132300 frames
  // were really written.
  fs::resize_file(dir / "Cut.ogg", size / 2);
  auto whole = engine::ProbeAudioFile((dir / "Whole.ogg").string());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->frames, 44100 * 3);
  ClipId cut = audio.LoadClip((dir / "Cut.ogg").string());
  ASSERT_TRUE(audio.ClipExists(cut));
  auto decoded = engine::DecodeAudioFile((dir / "Cut.ogg").string());
  ASSERT_TRUE(decoded);
  // The clip must report what decoding yields, not the length claimed by the file.
  EXPECT_EQ(audio.GetClip(cut)->frames, decoded->Frames());
  EXPECT_LT(decoded->Frames(), 44100 * 3);
  // A truncated file counts as loadable, so nothing may be logged as an error.
  EXPECT_TRUE(gErrors.empty());
}
