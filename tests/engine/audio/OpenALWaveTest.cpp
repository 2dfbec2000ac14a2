// The OpenAL device path, end to end, on machines without a sound card: OpenAL Soft's wave
// writer mixes in real time into a file, which is then read back and measured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/audio/WaveCapture.h"

using namespace wave_capture;

TEST(OpenALWave, PlacedSoundIsMixedToItsSideAndStopSilencesIt) {
  const fs::path dir = fs::temp_directory_path() / ("velmar_openal_" + std::to_string(::getpid()));
  const fs::path out = UseWaveWriter(dir);

  {
    AudioSystem audio;
    if (audio.DeviceKind() != engine::AudioDeviceKind::OpenAL)
      GTEST_SKIP() << "OpenAL Soft's wave writer did not open; the device path was not exercised";
    std::vector<std::int16_t> tone(44100 * 2);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = std::int16_t(12000 * std::sin(double(i) * 2 * M_PI * 440 / 44100));
    auto clip = audio.CreateClip("Tone", tone, 1, 44100);
    // Listener at the origin looking down -Z: +X is to its right.
    auto s = audio.CreateSource({.clip = clip, .loop = true, .spatialBlend = 1.0f, .position = {4, 0, 0}});
    audio.Play(s);
    EXPECT_TRUE(audio.IsPlaying(s));
    RunFor(audio, 0.25);
    audio.Stop(s);
    RunFor(audio, 0.6);
    // Turned around, the listener has the same source on its left.
    audio.SetListener({0, 0, 0}, glm::angleAxis(float(M_PI), glm::vec3(0, 1, 0)));
    audio.Play(s);
    RunFor(audio, 0.3);
    EXPECT_EQ(audio.History().size(), 2u);
  }  // closing the device finishes the file

  Rendered r = ReadStereo(out);
  ASSERT_GT(r.rate, 0) << "the wave writer left no readable file at " << out;
  const double right = r.Rms(r.right, 0.03, 0.18), left = r.Rms(r.left, 0.03, 0.18);
  EXPECT_GT(right, 0.01) << "the tone must be heard";
  EXPECT_GT(right, 2.0 * left) << "a source to the right must be louder on the right (L " << left << ", R " << right
                               << ")";
  EXPECT_LT(r.Rms(r.right, 0.6, 0.8), 1e-4) << "Stop must silence the device";
  // Measured from the second onset, wherever the mixer's latency put it.
  size_t onset = size_t(0.5 * r.rate);
  while (onset < r.left.size() && std::abs(r.left[onset]) < 0.01f && std::abs(r.right[onset]) < 0.01f) ++onset;
  ASSERT_LT(onset, r.left.size()) << "the second play was not heard";
  const double t2 = double(onset) / r.rate;
  const double left2 = r.Rms(r.left, t2 + 0.02, t2 + 0.15), right2 = r.Rms(r.right, t2 + 0.02, t2 + 0.15);
  EXPECT_GT(left2, 2.0 * right2) << "turned around, the source must be on the left (L " << left2 << ", R " << right2
                                 << ")";
  fs::remove_all(dir);
}
