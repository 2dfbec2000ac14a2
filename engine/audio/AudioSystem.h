#pragma once
// Sound for the whole process: clips, sources and one listener. OpenAL Soft renders it when a
// sound card answers; otherwise (or when asked) a null device keeps exactly the same state and
// timing, so play state, time and the record of what sounded never depend on the machine.
// Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/audio/AudioTypes.h"

namespace engine {

class AudioBackend;
struct PcmData;

class AudioSystem {
 public:
  explicit AudioSystem(const AudioSystemDef& def = {});
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  AudioDeviceKind DeviceKind() const;
  const std::string& DeviceName() const;  // "null" for the null device

  // Advances the clock by dt real (unscaled) seconds: ends finished sounds, wraps loops and
  // follows the listener. A lost sound card falls back to the null device here.
  void Update(double dt);
  double Time() const;  // seconds, the sum of every Update step

  // Clips. A file is only looked at here (its length and shape); on a sound card a short clip is
  // decoded in the background (about 172 KB per stereo second at 44.1 kHz), or at its first play
  // if that comes first, and one longer than AudioSystemDef::streamLongerThan is decoded piece
  // by piece while it plays. The null device never decodes.
  ClipId LoadClip(const std::string& path, std::string name = {});  // WAV, OGG, FLAC; null on failure
  ClipId LoadClipFromMemory(std::string name, std::span<const std::byte> encoded);
  ClipId CreateClip(std::string name, std::span<const std::int16_t> interleaved, int channels, int sampleRate);
  void UnloadClip(ClipId clip);  // every sound playing it stops first
  bool ClipExists(ClipId clip) const;
  const AudioClip* GetClip(ClipId clip) const;  // nullptr once unloaded; owned by the system

  // Sources.
  SourceId CreateSource(const SourceDef& def = {});
  void DestroySource(SourceId source);  // stops its sounds; the handle then resolves to nothing
  bool SourceExists(SourceId source) const;

  void SetClip(SourceId source, ClipId clip);  // a changed clip stops the main sound
  ClipId GetSourceClip(SourceId source) const;
  void Play(SourceId source);  // the main clip from its start, also when already playing
  // Plays a clip once on top of whatever the source already plays; follows the source's
  // volume, mute, pitch and position, and ends with Stop.
  void PlayOneShot(SourceId source, ClipId clip, float volumeScale = 1.0f);
  void Stop(SourceId source);  // the main clip and every one-shot; time back to 0
  void Pause(SourceId source);
  void UnPause(SourceId source);
  bool IsPlaying(SourceId source) const;  // main clip or a one-shot sounding and not paused
  bool IsPaused(SourceId source) const;
  double GetTime(SourceId source) const;          // seconds into the main clip
  void SetTime(SourceId source, double seconds);  // wraps for looping clips, clamps otherwise

  void SetVolume(SourceId source, float volume);
  float GetVolume(SourceId source) const;  // 0 for a missing source
  void SetPitch(SourceId source, float pitch);
  float GetPitch(SourceId source) const;
  void SetLoop(SourceId source, bool loop);
  bool IsLooping(SourceId source) const;
  void SetMute(SourceId source, bool mute);
  bool IsMuted(SourceId source) const;
  void SetSpatialBlend(SourceId source, float blend);
  float GetSpatialBlend(SourceId source) const;
  void SetPosition(SourceId source, glm::vec3 position);
  glm::vec3 GetPosition(SourceId source) const;
  void SetDistances(SourceId source, float minDistance, float maxDistance);
  void SetIgnoreListenerPause(SourceId source, bool ignore);

  // The listener: the camera's pose, looking down its -Z with +Y up.
  void SetListener(glm::vec3 position, glm::quat orientation);
  // The same with explicit directions, for transforms whose forward is not -Z; world units.
  void SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up);
  glm::vec3 GetListenerPosition() const;
  void SetListenerVolume(float volume);  // master gain 0..1 over every source
  float GetListenerVolume() const;
  // Holds every source not marked ignoreListenerPause: their time stops and they fall silent.
  void SetPaused(bool paused);
  bool IsPaused() const;

  // Gain of a placed source at a distance (inverse distance, clamped to min..max metres).
  static float DistanceGain(float distance, float minDistance, float maxDistance);
  // The gain a source is heard with now: volume, mute, master gain, blend and distance.
  float AudibleGain(SourceId source) const;

  // Every sound started, oldest first, capped at AudioSystemDef::historyCapacity.
  const std::vector<SoundRecord>& History() const;
  void ClearHistory();
  // Sounds started since the system was made, cleared and capped ones included: the records
  // after a remembered count are the last (StartedCount() - count) of History().
  std::uint64_t StartedCount() const { return _started; }

 private:
  struct Playback {
    ClipId clip;
    double offset = 0.0;  // seconds into the clip
    float volumeScale = 1.0f;
    std::uint32_t voice = 0;  // device voice, 0 on the null device or when none was free
  };
  struct SourceSlot {
    std::uint32_t generation = 1;
    bool alive = false;
    SourceDef def;
    bool mainActive = false;  // the main clip is under way (possibly held)
    bool paused = false;      // held by Pause until UnPause, Play or Stop
    Playback main;
    std::vector<Playback> oneShots;
  };
  struct ClipSlot {
    std::uint32_t generation = 1;
    bool alive = false;
    AudioClip clip;
    std::uint32_t buffer = 0;  // device buffer, 0 on the null device or until decoded
    std::string file;          // clips loaded from files: decoded or streamed from here
    bool failed = false;       // decoding failed once (logged); it stays silent
  };
  class BackgroundDecoder;

  SourceSlot* Find(SourceId id);
  const SourceSlot* Find(SourceId id) const;
  ClipSlot* Find(ClipId id);
  const ClipSlot* Find(ClipId id) const;
  ClipId AddClip(PcmData&& pcm, std::string name);
  ClipId AddClipSlot(std::string name, int channels, int sampleRate, std::int64_t frames);
  void EnsureDecoded(ClipId id, ClipSlot& c);
  void TakeDecoded();
  struct StreamFeed;
  StreamFeed* FeedOf(std::uint32_t voice);
  void Feed(StreamFeed& f);
  bool IsHeld(const SourceSlot& s) const;  // paused by itself or by the system pause
  void StartPlayback(SourceSlot& s, Playback& p, bool loop);
  void StopPlayback(Playback& p);
  void StopAll(SourceSlot& s);
  void PushVoiceParams(const SourceSlot& s);
  void PushHeld(SourceSlot& s);
  void Record(SourceId id, const SourceSlot& s, ClipId clip, float volumeScale, bool oneShot);
  void LoseDevice();

  AudioSystemDef _def;
  std::unique_ptr<AudioBackend> _backend;           // null on the null device
  std::unique_ptr<BackgroundDecoder> _decoder;      // with a device only
  std::vector<std::unique_ptr<StreamFeed>> _feeds;  // one per voice playing a streamed clip
  std::vector<std::int16_t> _feedScratch;
  std::string _deviceName;
  double _time = 0.0;
  std::vector<SourceSlot> _sources;
  std::vector<std::uint32_t> _freeSources;
  std::vector<ClipSlot> _clips;
  std::vector<std::uint32_t> _freeClips;
  glm::vec3 _listenerPosition{0.0f};
  glm::vec3 _listenerForward{0.0f, 0.0f, -1.0f};
  glm::vec3 _listenerUp{0.0f, 1.0f, 0.0f};
  float _listenerVolume = 1.0f;
  bool _paused = false;
  std::vector<SoundRecord> _history;
  std::uint64_t _started = 0;
};

}  // namespace engine
