#include "engine/audio/AudioDecode.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Read-only view of an encoded file in memory for libsndfile's virtual I/O.
struct MemoryFile {
  std::span<const std::byte> data;
  sf_count_t position = 0;
};

sf_count_t MemLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->data.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? sf_count_t(f->data.size()) : 0;
  f->position = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(f->data.size()));
  return f->position;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t n = std::min<sf_count_t>(count, sf_count_t(f->data.size()) - f->position);
  if (n <= 0) return 0;
  std::memcpy(ptr, f->data.data() + f->position, size_t(n));
  f->position += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::optional<PcmData> ReadAll(SNDFILE* file, const SF_INFO& info, std::string* error) {
  if (info.channels <= 0 || info.samplerate <= 0) {
    if (error) *error = "the file declares no channels or no sample rate";
    return std::nullopt;
  }
  // Floats with clamping: Vorbis peaks slightly above full scale, and libsndfile's own
  // float-to-short path would wrap them into loud clicks.
  std::vector<float> buf;
  buf.reserve(size_t(std::max<sf_count_t>(info.frames, 0) * info.channels));
  std::vector<float> chunk(size_t(4096 * info.channels));
  for (;;) {
    sf_count_t got = sf_readf_float(file, chunk.data(), 4096);
    if (got <= 0) break;
    buf.insert(buf.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  PcmData pcm;
  pcm.sampleRate = info.samplerate;
  pcm.channels = info.channels <= 2 ? info.channels : 1;
  const size_t frames = buf.size() / size_t(info.channels);
  pcm.samples.resize(frames * size_t(pcm.channels));
  auto toShort = [](float v) {
    return std::int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  };
  if (info.channels <= 2) {
    std::transform(buf.begin(), buf.begin() + std::ptrdiff_t(pcm.samples.size()), pcm.samples.begin(), toShort);
  } else {
    for (size_t i = 0; i < frames; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < info.channels; ++c) sum += buf[i * size_t(info.channels) + size_t(c)];
      pcm.samples[i] = toShort(sum / float(info.channels));
    }
  }
  return pcm;
}

}  // namespace

std::optional<PcmData> DecodeAudioFile(const std::string& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return std::nullopt;
  }
  auto pcm = ReadAll(file, info, error);
  sf_close(file);
  return pcm;
}

std::optional<PcmData> DecodeAudioMemory(std::span<const std::byte> encoded, std::string* error) {
  MemoryFile mem{encoded};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return std::nullopt;
  }
  auto pcm = ReadAll(file, info, error);
  sf_close(file);
  return pcm;
}

}  // namespace engine
