// Clips from files on a sound card (OpenAL Soft's wave writer): a long one streams, read on past
// the second of sound queued at its start and round its loop; a short one is decoded in the
// background and plays whole.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/audio/WaveCapture.h"

using namespace wave_capture;

namespace {
void WriteTone(const fs::path& path, int format, double seconds, double hz) {
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 44100;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> pcm(size_t(seconds * 44100));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = 0.4f * float(std::sin(double(i) * 2 * M_PI * hz / 44100));
  sf_writef_float(f, pcm.data(), sf_count_t(pcm.size()));
  sf_close(f);
}
}  // namespace

TEST(OpenALStream, LongClipsStreamRoundTheirLoopAndShortOnesPlayDecoded) {
  const fs::path dir = fs::temp_directory_path() / ("velmar_stream_" + std::to_string(::getpid()));
  const fs::path out = UseWaveWriter(dir);
  WriteTone(dir / "Theme.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.7, 330);
  WriteTone(dir / "Beep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.3, 880);
  {
    AudioSystem audio({.streamLongerThan = 0.5});
    if (audio.DeviceKind() != engine::AudioDeviceKind::OpenAL)
      GTEST_SKIP() << "OpenAL Soft's wave writer did not open; the device path was not exercised";
    auto theme = audio.LoadClip((dir / "Theme.ogg").string());
    auto beep = audio.LoadClip((dir / "Beep.wav").string());
    ASSERT_TRUE(audio.GetClip(theme)->streamed);
    ASSERT_FALSE(audio.GetClip(beep)->streamed);
    auto music = audio.CreateSource({.clip = theme, .loop = true});
    audio.Play(music);
    RunFor(audio, 1.8);  // past the first second queued and round the 0.7 s loop twice
    audio.Stop(music);
    RunFor(audio, 0.4);
    auto sound = audio.CreateSource({.clip = beep});
    audio.Play(sound);
    RunFor(audio, 0.5);
  }
  Rendered r = ReadStereo(out);
  ASSERT_GT(r.rate, 0) << "the wave writer left no readable file at " << out;
  for (double t : {0.2, 0.9, 1.5})
    EXPECT_GT(r.Rms(r.left, t, t + 0.1), 0.05) << "the streamed loop must still sound at " << t << " s";
  EXPECT_LT(r.Rms(r.left, 2.0, 2.1), 1e-3) << "Stop must silence a stream";
  size_t onset = size_t(2.1 * r.rate);
  while (onset < r.left.size() && std::abs(r.left[onset]) < 0.01f) ++onset;
  ASSERT_LT(onset, r.left.size()) << "the decoded clip was not heard";
  const double t = double(onset) / r.rate;
  EXPECT_GT(r.Rms(r.left, t + 0.02, t + 0.25), 0.05) << "the decoded clip must play whole";
  fs::remove_all(dir);
}
