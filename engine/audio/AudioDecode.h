#pragma once
// Decoding of sound files into 16-bit PCM through libsndfile (WAV, OGG Vorbis, FLAC, ...).
#include <cstddef>
#include <cstdint>
#include <memory>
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

// The shape of a sound file as PcmData would have it, without decoding it. Ogg Vorbis is read
// from its first and last pages (a few kilobytes); other formats go through libsndfile.
struct AudioFileInfo {
  int channels = 0;  // after mixing down, as PcmData
  int sampleRate = 0;
  std::int64_t frames = 0;
};
std::optional<AudioFileInfo> ProbeAudioFile(const std::string& path, std::string* error = nullptr);

// Decodes a file a piece at a time, for clips too long to keep decoded (music).
class AudioStreamReader {
 public:
  static std::unique_ptr<AudioStreamReader> Open(const std::string& path, std::string* error = nullptr);
  ~AudioStreamReader();
  AudioStreamReader(const AudioStreamReader&) = delete;
  AudioStreamReader& operator=(const AudioStreamReader&) = delete;

  int channels() const { return _channels; }  // 1 or 2, as PcmData
  int sampleRate() const { return _sampleRate; }
  // Up to `frames` frames, interleaved, into `out` (room for frames x channels); 0 at the end.
  std::size_t Read(std::int16_t* out, std::size_t frames);
  bool Seek(std::int64_t frame);

 private:
  AudioStreamReader() = default;
  void* _file = nullptr;  // SNDFILE
  int _fileChannels = 0, _channels = 0, _sampleRate = 0;
  std::vector<float> _scratch;
};

}  // namespace engine
