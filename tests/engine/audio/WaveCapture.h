#pragma once
// OpenAL Soft's wave writer as a sound card: it mixes in real time into a file, which the tests
// read back and measure. OpenAL reads its configuration once, so each test program that uses
// it is a process of its own.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/audio/AudioSystem.h"

namespace wave_capture {

namespace fs = std::filesystem;
using engine::AudioSystem;

struct Rendered {
  std::vector<float> left, right;
  int rate = 0;
  double Rms(const std::vector<float>& ch, double from, double to) const {
    size_t a = size_t(from * rate), b = std::min(ch.size(), size_t(to * rate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i) sum += double(ch[i]) * ch[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
  }
};

inline Rendered ReadStereo(const fs::path& path) {
  Rendered r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return r;
  std::vector<float> pcm(size_t(info.frames) * size_t(info.channels));
  sf_readf_float(f, pcm.data(), info.frames);
  sf_close(f);
  r.rate = info.samplerate;
  for (sf_count_t i = 0; i < info.frames; ++i) {
    r.left.push_back(pcm[size_t(i * info.channels)]);
    r.right.push_back(pcm[size_t(i * info.channels + (info.channels > 1 ? 1 : 0))]);
  }
  return r;
}

// Keeps the game-loop cadence while wall-clock time passes, as the mixer thread needs it to.
inline void RunFor(AudioSystem& audio, double seconds) {
  auto start = std::chrono::steady_clock::now();
  auto last = start;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto now = std::chrono::steady_clock::now();
    audio.Update(std::chrono::duration<double>(now - last).count());
    last = now;
    if (std::chrono::duration<double>(now - start).count() >= seconds) break;
  }
}

// Points OpenAL at the wave writer, writing to `dir`/mix.wav; returns that path.
inline fs::path UseWaveWriter(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path out = dir / "mix.wav";
  std::ofstream(dir / "alsoft.conf") << "[general]\ndrivers=wave\nchannels=stereo\nfrequency=44100\nhrtf=false\n"
                                        "[wave]\nfile="
                                     << out.string() << "\n";
  ::setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
  ::setenv("ALSOFT_DRIVERS", "wave", 1);
  return out;
}

}  // namespace wave_capture
