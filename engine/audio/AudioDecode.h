#pragma once
// Decoding of sound files into 16-bit PCM through libsndfile (WAV, OGG Vorbis, FLAC, ...).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct PcmData {
  std::vector<std::int16_t> samples;  // interleaved, frames x channels
  int channels = 0;                   // 1 or 2; wider files are mixed down to mono
  int sampleRate = 0;                 // frames per second
  std::int64_t Frames() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
};

// On failure returns nothing and, when error is given, says why in words a log can show.
std::optional<PcmData> DecodeAudioFile(const std::string& path, std::string* error = nullptr);
std::optional<PcmData> DecodeAudioMemory(std::span<const std::byte> encoded, std::string* error = nullptr);

}  // namespace engine
