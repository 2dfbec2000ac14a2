#pragma once
// The device behind AudioSystem. It only renders: play state and timing are kept by the system,
// which is why the null device needs no backend at all. Internal to engine/audio.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <glm/vec3.hpp>

namespace engine {

struct PcmData;

struct VoiceParams {
  float gain = 1.0f;  // volume x scale, 0 when muted; the master gain is the listener's
  float pitch = 1.0f;
  bool relative = true;      // true: position is relative to the listener (2D at the origin)
  glm::vec3 position{0.0f};  // metres
  float referenceDistance = 1.0f;
  float maxDistance = 500.0f;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const std::string& Name() const = 0;
  virtual std::uint32_t CreateBuffer(const PcmData& pcm) = 0;  // 0 when the device refuses
  virtual void DeleteBuffer(std::uint32_t buffer) = 0;
  // A voice plays one buffer; 0 when every voice is busy (the sound then stays silent).
  virtual std::uint32_t StartVoice(std::uint32_t buffer, bool loop, double offset, const VoiceParams& p) = 0;
  virtual void SetVoiceParams(std::uint32_t voice, const VoiceParams& p) = 0;
  virtual void SetVoiceLoop(std::uint32_t voice, bool loop) = 0;
  virtual void SetVoicePaused(std::uint32_t voice, bool paused) = 0;
  virtual void SeekVoice(std::uint32_t voice, double offset) = 0;
  virtual void StopVoice(std::uint32_t voice) = 0;  // the voice goes back to the pool
  // A voice fed piece by piece (streamed clips): it plays what is queued, in order, and picks up
  // again when a piece arrives after it ran dry (unless paused).
  virtual std::uint32_t StartStreamVoice(int channels, int sampleRate, const VoiceParams& p) = 0;
  virtual int StreamRoom(std::uint32_t voice) = 0;  // pieces it can take now
  virtual void StreamQueue(std::uint32_t voice, std::span<const std::int16_t> pcm) = 0;
  virtual void StreamFlush(std::uint32_t voice) = 0;  // drops what is queued (a seek)
  virtual void SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up, float gain) = 0;
  virtual bool IsConnected() = 0;
};

// Opens an OpenAL device (empty name: the default); nothing when no device answers.
std::unique_ptr<AudioBackend> OpenOpenALBackend(const std::string& deviceName, std::string* error);

}  // namespace engine
