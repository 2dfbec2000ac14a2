#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <glm/geometric.hpp>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioDecode.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr float kMinPitch = 0.05f;
constexpr float kMaxPitch = 8.0f;

std::uint32_t NextGeneration(std::uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }

void Sanitise(SourceDef& d) {
  d.volume = std::clamp(d.volume, 0.0f, 1.0f);
  d.pitch = std::clamp(d.pitch, kMinPitch, kMaxPitch);
  d.spatialBlend = std::clamp(d.spatialBlend, 0.0f, 1.0f);
  d.minDistance = std::max(d.minDistance, 0.01f);
  d.maxDistance = std::max(d.maxDistance, d.minDistance);
}

}  // namespace

AudioSystem::AudioSystem(const AudioSystemDef& def) : _def(def) {
  // Reserved once: a sound played mid-battle must not grow the record.
  _history.reserve(def.historyCapacity);
  if (!def.forceNullDevice) {
    std::string why;
    _backend = OpenOpenALBackend(def.deviceName, &why);
    if (!_backend) Log::Info("{}; sounds play on the null device", why);
  }
  _deviceName = _backend ? _backend->Name() : "null";
  if (_backend) {
    Log::Info("playing on '{}'", _deviceName);
    SetListener(_listenerPosition, _listenerForward, _listenerUp);
  }
}

AudioSystem::~AudioSystem() {
  // Clips cached as assets may outlive the system (static teardown): they must find it gone.
  if (AudioSource::System() == this) AudioSource::SetSystem(nullptr);
  for (auto& s : _sources)
    if (s.alive) StopAll(s);
  if (_backend)
    for (auto& c : _clips)
      if (c.alive && c.buffer) _backend->DeleteBuffer(c.buffer);
}

AudioDeviceKind AudioSystem::DeviceKind() const { return _backend ? AudioDeviceKind::OpenAL : AudioDeviceKind::Null; }
const std::string& AudioSystem::DeviceName() const { return _deviceName; }
double AudioSystem::Time() const { return _time; }

// ---- lookup -------------------------------------------------------------------------------------

AudioSystem::SourceSlot* AudioSystem::Find(SourceId id) {
  if (id.IsNull() || id.index >= _sources.size()) return nullptr;
  SourceSlot& s = _sources[id.index];
  return s.alive && s.generation == id.generation ? &s : nullptr;
}
const AudioSystem::SourceSlot* AudioSystem::Find(SourceId id) const {
  return const_cast<AudioSystem*>(this)->Find(id);
}
AudioSystem::ClipSlot* AudioSystem::Find(ClipId id) {
  if (id.IsNull() || id.index >= _clips.size()) return nullptr;
  ClipSlot& c = _clips[id.index];
  return c.alive && c.generation == id.generation ? &c : nullptr;
}
const AudioSystem::ClipSlot* AudioSystem::Find(ClipId id) const { return const_cast<AudioSystem*>(this)->Find(id); }

// ---- clips --------------------------------------------------------------------------------------

ClipId AudioSystem::LoadClip(const std::string& path, std::string name) {
  std::string why;
  auto pcm = DecodeAudioFile(path, &why);
  if (!pcm) {
    Log::Error("cannot load clip '{}': {}", path, why);
    return {};
  }
  if (name.empty()) name = std::filesystem::path(path).stem().string();
  return AddClip(std::move(*pcm), std::move(name));
}

ClipId AudioSystem::LoadClipFromMemory(std::string name, std::span<const std::byte> encoded) {
  std::string why;
  auto pcm = DecodeAudioMemory(encoded, &why);
  if (!pcm) {
    Log::Error("cannot decode clip '{}': {}", name, why);
    return {};
  }
  return AddClip(std::move(*pcm), std::move(name));
}

ClipId AudioSystem::CreateClip(std::string name, std::span<const std::int16_t> interleaved, int channels,
                               int sampleRate) {
  if ((channels != 1 && channels != 2) || sampleRate <= 0 || interleaved.size() % size_t(channels) != 0) {
    Log::Error("clip '{}' needs 1 or 2 channels, a positive rate and whole frames (got {} ch, {} Hz, {} samples)",
               name, channels, sampleRate, interleaved.size());
    return {};
  }
  PcmData pcm;
  pcm.samples.assign(interleaved.begin(), interleaved.end());
  pcm.channels = channels;
  pcm.sampleRate = sampleRate;
  return AddClip(std::move(pcm), std::move(name));
}

ClipId AudioSystem::AddClip(PcmData&& pcm, std::string name) {
  std::uint32_t index;
  if (!_freeClips.empty()) {
    index = _freeClips.back();
    _freeClips.pop_back();
  } else {
    index = std::uint32_t(_clips.size());
    _clips.emplace_back();
  }
  ClipSlot& c = _clips[index];
  c.alive = true;
  c.clip.name = std::move(name);
  c.clip.channels = pcm.channels;
  c.clip.sampleRate = pcm.sampleRate;
  c.clip.frames = pcm.Frames();
  c.clip.length = double(c.clip.frames) / double(pcm.sampleRate);
  c.buffer = _backend ? _backend->CreateBuffer(pcm) : 0;
  return ClipId{index, c.generation};
}

void AudioSystem::UnloadClip(ClipId id) {
  ClipSlot* c = Find(id);
  if (!c) return;
  for (auto& s : _sources) {
    if (!s.alive) continue;
    if (s.mainActive && s.main.clip == id) {
      StopPlayback(s.main);
      s.mainActive = false;
      s.main.offset = 0.0;
    }
    std::erase_if(s.oneShots, [&](Playback& p) {
      if (!(p.clip == id)) return false;
      StopPlayback(p);
      return true;
    });
    if (s.def.clip == id) s.def.clip = {};
    if (!s.mainActive && s.oneShots.empty()) s.paused = false;
  }
  if (_backend && c->buffer) _backend->DeleteBuffer(c->buffer);
  c->buffer = 0;
  c->alive = false;
  c->clip = {};
  c->generation = NextGeneration(c->generation);
  _freeClips.push_back(id.index);
}

bool AudioSystem::ClipExists(ClipId id) const { return Find(id) != nullptr; }
const AudioClip* AudioSystem::GetClip(ClipId id) const {
  const ClipSlot* c = Find(id);
  return c ? &c->clip : nullptr;
}

// ---- sources ------------------------------------------------------------------------------------

SourceId AudioSystem::CreateSource(const SourceDef& def) {
  std::uint32_t index;
  if (!_freeSources.empty()) {
    index = _freeSources.back();
    _freeSources.pop_back();
  } else {
    index = std::uint32_t(_sources.size());
    _sources.emplace_back();
  }
  SourceSlot& s = _sources[index];
  s.alive = true;
  s.def = def;
  // Room for a burst of overlapping one-shots, so gunfire does not allocate per shot.
  s.oneShots.reserve(8);
  Sanitise(s.def);
  return SourceId{index, s.generation};
}

void AudioSystem::DestroySource(SourceId id) {
  SourceSlot* s = Find(id);
  if (!s) return;
  StopAll(*s);
  s->alive = false;
  s->def = {};
  s->generation = NextGeneration(s->generation);
  _freeSources.push_back(id.index);
}

bool AudioSystem::SourceExists(SourceId id) const { return Find(id) != nullptr; }

void AudioSystem::SetClip(SourceId id, ClipId clip) {
  SourceSlot* s = Find(id);
  if (!s || s->def.clip == clip) return;
  if (s->mainActive) {
    StopPlayback(s->main);
    s->mainActive = false;
    s->main.offset = 0.0;
  }
  s->def.clip = clip;
}

ClipId AudioSystem::GetSourceClip(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s ? s->def.clip : ClipId{};
}

void AudioSystem::Play(SourceId id) {
  SourceSlot* s = Find(id);
  if (!s) return;
  const ClipSlot* c = Find(s->def.clip);
  if (!c) {
    Log::Warning("Play on a source that has no clip");
    return;
  }
  if (s->mainActive) StopPlayback(s->main);
  s->main = Playback{s->def.clip, 0.0, 1.0f, 0};
  const bool wasPaused = s->paused;
  s->paused = false;
  Record(id, *s, s->def.clip, 1.0f, false);
  s->mainActive = c->clip.length > 0.0;
  if (s->mainActive) StartPlayback(*s, s->main, s->def.loop);
  if (wasPaused) PushHeld(*s);
}

void AudioSystem::PlayOneShot(SourceId id, ClipId clip, float volumeScale) {
  SourceSlot* s = Find(id);
  if (!s) return;
  const ClipSlot* c = Find(clip);
  if (!c) {
    Log::Warning("PlayOneShot with a clip that is not loaded");
    return;
  }
  volumeScale = std::max(volumeScale, 0.0f);
  Record(id, *s, clip, volumeScale, true);
  if (c->clip.length <= 0.0) return;
  s->oneShots.push_back(Playback{clip, 0.0, volumeScale, 0});
  StartPlayback(*s, s->oneShots.back(), false);
}

void AudioSystem::Stop(SourceId id) {
  if (SourceSlot* s = Find(id)) StopAll(*s);
}

void AudioSystem::Pause(SourceId id) {
  SourceSlot* s = Find(id);
  if (!s || s->paused || (!s->mainActive && s->oneShots.empty())) return;
  s->paused = true;
  PushHeld(*s);
}

void AudioSystem::UnPause(SourceId id) {
  SourceSlot* s = Find(id);
  if (!s || !s->paused) return;
  s->paused = false;
  PushHeld(*s);
}

bool AudioSystem::IsPlaying(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s && !s->paused && (s->mainActive || !s->oneShots.empty());
}

bool AudioSystem::IsPaused(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s && s->paused;
}

double AudioSystem::GetTime(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s && s->mainActive ? s->main.offset : 0.0;
}

void AudioSystem::SetTime(SourceId id, double seconds) {
  SourceSlot* s = Find(id);
  if (!s || !s->mainActive) return;
  const ClipSlot* c = Find(s->main.clip);
  const double len = c ? c->clip.length : 0.0;
  if (s->def.loop && len > 0.0) {
    seconds = std::fmod(seconds, len);
    if (seconds < 0.0) seconds += len;
  } else {
    seconds = std::clamp(seconds, 0.0, len);
  }
  s->main.offset = seconds;
  if (_backend && s->main.voice) _backend->SeekVoice(s->main.voice, seconds);
}

void AudioSystem::SetVolume(SourceId id, float volume) {
  if (SourceSlot* s = Find(id)) {
    s->def.volume = volume;
    Sanitise(s->def);
    PushVoiceParams(*s);
  }
}
float AudioSystem::GetVolume(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s ? s->def.volume : 0.0f;
}

void AudioSystem::SetPitch(SourceId id, float pitch) {
  if (SourceSlot* s = Find(id)) {
    s->def.pitch = pitch;
    Sanitise(s->def);
    PushVoiceParams(*s);
  }
}
float AudioSystem::GetPitch(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s ? s->def.pitch : 1.0f;
}

void AudioSystem::SetLoop(SourceId id, bool loop) {
  SourceSlot* s = Find(id);
  if (!s) return;
  s->def.loop = loop;
  if (_backend && s->mainActive && s->main.voice) _backend->SetVoiceLoop(s->main.voice, loop);
}
bool AudioSystem::IsLooping(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s && s->def.loop;
}

void AudioSystem::SetMute(SourceId id, bool mute) {
  if (SourceSlot* s = Find(id)) {
    s->def.mute = mute;
    PushVoiceParams(*s);
  }
}
bool AudioSystem::IsMuted(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s && s->def.mute;
}

void AudioSystem::SetSpatialBlend(SourceId id, float blend) {
  if (SourceSlot* s = Find(id)) {
    s->def.spatialBlend = blend;
    Sanitise(s->def);
    PushVoiceParams(*s);
  }
}
float AudioSystem::GetSpatialBlend(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s ? s->def.spatialBlend : 0.0f;
}

void AudioSystem::SetPosition(SourceId id, glm::vec3 position) {
  if (SourceSlot* s = Find(id)) {
    s->def.position = position;
    if (s->def.spatialBlend > 0.0f) PushVoiceParams(*s);
  }
}
glm::vec3 AudioSystem::GetPosition(SourceId id) const {
  const SourceSlot* s = Find(id);
  return s ? s->def.position : glm::vec3(0.0f);
}

void AudioSystem::SetDistances(SourceId id, float minDistance, float maxDistance) {
  if (SourceSlot* s = Find(id)) {
    s->def.minDistance = minDistance;
    s->def.maxDistance = maxDistance;
    Sanitise(s->def);
    PushVoiceParams(*s);
  }
}

void AudioSystem::SetIgnoreListenerPause(SourceId id, bool ignore) {
  if (SourceSlot* s = Find(id)) {
    s->def.ignoreListenerPause = ignore;
    PushHeld(*s);
  }
}

// ---- listener and system ------------------------------------------------------------------------

void AudioSystem::SetListener(glm::vec3 position, glm::quat orientation) {
  const glm::quat q = glm::normalize(orientation);
  SetListener(position, q * glm::vec3(0, 0, -1), q * glm::vec3(0, 1, 0));
}

void AudioSystem::SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up) {
  _listenerPosition = position;
  if (glm::length(forward) > 1e-6f) _listenerForward = glm::normalize(forward);
  if (glm::length(up) > 1e-6f) _listenerUp = glm::normalize(up);
  if (_backend) _backend->SetListener(position, _listenerForward, _listenerUp, _listenerVolume);
  // Partly placed sources sit between the listener and their position, so they follow it.
  for (auto& s : _sources)
    if (s.alive && s.def.spatialBlend > 0.0f && s.def.spatialBlend < 1.0f) PushVoiceParams(s);
}

glm::vec3 AudioSystem::GetListenerPosition() const { return _listenerPosition; }

void AudioSystem::SetListenerVolume(float volume) {
  _listenerVolume = std::clamp(volume, 0.0f, 1.0f);
  SetListener(_listenerPosition, _listenerForward, _listenerUp);
}
float AudioSystem::GetListenerVolume() const { return _listenerVolume; }

void AudioSystem::SetPaused(bool paused) {
  if (_paused == paused) return;
  _paused = paused;
  for (auto& s : _sources)
    if (s.alive) PushHeld(s);
}
bool AudioSystem::IsPaused() const { return _paused; }

float AudioSystem::DistanceGain(float distance, float minDistance, float maxDistance) {
  minDistance = std::max(minDistance, 0.01f);
  maxDistance = std::max(maxDistance, minDistance);
  return minDistance / std::clamp(distance, minDistance, maxDistance);
}

float AudioSystem::AudibleGain(SourceId id) const {
  const SourceSlot* s = Find(id);
  if (!s || s->def.mute || IsHeld(*s)) return 0.0f;
  float gain = s->def.volume * _listenerVolume;
  if (s->def.spatialBlend > 0.0f) {
    const float d = glm::length(s->def.position - _listenerPosition) * s->def.spatialBlend;
    gain *= DistanceGain(d, s->def.minDistance, s->def.maxDistance);
  }
  return gain;
}

const std::vector<SoundRecord>& AudioSystem::History() const { return _history; }
void AudioSystem::ClearHistory() { _history.clear(); }

// ---- the clock ----------------------------------------------------------------------------------

void AudioSystem::Update(double dt) {
  dt = std::max(dt, 0.0);
  _time += dt;
  if (_backend && !_backend->IsConnected()) LoseDevice();
  for (auto& s : _sources) {
    if (!s.alive || IsHeld(s) || (!s.mainActive && s.oneShots.empty())) continue;
    const double step = dt * double(s.def.pitch);
    if (s.mainActive) {
      const ClipSlot* c = Find(s.main.clip);
      const double len = c ? c->clip.length : 0.0;
      s.main.offset += step;
      if (s.main.offset >= len) {
        if (s.def.loop && len > 0.0) {
          s.main.offset = std::fmod(s.main.offset, len);
        } else {
          StopPlayback(s.main);
          s.mainActive = false;
          s.main.offset = 0.0;
        }
      }
    }
    std::erase_if(s.oneShots, [&](Playback& p) {
      const ClipSlot* c = Find(p.clip);
      p.offset += step;
      if (c && p.offset < c->clip.length) return false;
      StopPlayback(p);
      return true;
    });
  }
}

// ---- internals ----------------------------------------------------------------------------------

bool AudioSystem::IsHeld(const SourceSlot& s) const { return s.paused || (_paused && !s.def.ignoreListenerPause); }

namespace {
VoiceParams MakeParams(const SourceDef& d, float scale, glm::vec3 listener) {
  VoiceParams p;
  p.gain = d.mute ? 0.0f : d.volume * scale;
  p.pitch = d.pitch;
  p.relative = d.spatialBlend <= 0.0f;
  p.position = p.relative ? glm::vec3(0.0f) : listener + (d.position - listener) * d.spatialBlend;
  p.referenceDistance = d.minDistance;
  p.maxDistance = d.maxDistance;
  return p;
}
}  // namespace

void AudioSystem::StartPlayback(SourceSlot& s, Playback& p, bool loop) {
  if (!_backend) return;
  const ClipSlot* c = Find(p.clip);
  if (!c || !c->buffer) return;
  p.voice = _backend->StartVoice(c->buffer, loop, p.offset, MakeParams(s.def, p.volumeScale, _listenerPosition));
  if (p.voice && IsHeld(s)) _backend->SetVoicePaused(p.voice, true);
}

void AudioSystem::StopPlayback(Playback& p) {
  if (_backend && p.voice) _backend->StopVoice(p.voice);
  p.voice = 0;
}

void AudioSystem::StopAll(SourceSlot& s) {
  if (s.mainActive) StopPlayback(s.main);
  s.mainActive = false;
  s.main.offset = 0.0;
  for (auto& p : s.oneShots) StopPlayback(p);
  s.oneShots.clear();
  s.paused = false;
}

void AudioSystem::PushVoiceParams(const SourceSlot& s) {
  if (!_backend) return;
  if (s.mainActive && s.main.voice)
    _backend->SetVoiceParams(s.main.voice, MakeParams(s.def, 1.0f, _listenerPosition));
  for (const auto& p : s.oneShots)
    if (p.voice) _backend->SetVoiceParams(p.voice, MakeParams(s.def, p.volumeScale, _listenerPosition));
}

void AudioSystem::PushHeld(SourceSlot& s) {
  if (!_backend) return;
  const bool held = IsHeld(s);
  if (s.mainActive && s.main.voice) _backend->SetVoicePaused(s.main.voice, held);
  for (const auto& p : s.oneShots)
    if (p.voice) _backend->SetVoicePaused(p.voice, held);
}

void AudioSystem::Record(SourceId id, const SourceSlot& s, ClipId clip, float volumeScale, bool oneShot) {
  ++_started;
  if (_def.historyCapacity == 0) return;
  const ClipSlot* c = Find(clip);
  SoundRecord r;
  r.clipName = c ? c->clip.name : std::string();
  r.startTime = _time;
  r.volume = s.def.mute ? 0.0f : s.def.volume * volumeScale;
  r.oneShot = oneShot;
  r.source = id;
  r.spatialBlend = s.def.spatialBlend;
  r.position = s.def.position;
  if (_history.size() >= _def.historyCapacity) {
    // Drop a quarter at once so a long session does not shift the whole record on every sound.
    const size_t drop = std::max<size_t>(1, _def.historyCapacity / 4);
    _history.erase(_history.begin(), _history.begin() + std::ptrdiff_t(std::min(drop, _history.size())));
  }
  _history.push_back(std::move(r));
}

void AudioSystem::LoseDevice() {
  Log::Error("the sound device '{}' was lost; sounds go on on the null device", _deviceName);
  // The voices died with the device; the play state is ours and carries on unchanged.
  for (auto& s : _sources) {
    StopPlayback(s.main);
    for (auto& p : s.oneShots) StopPlayback(p);
  }
  for (auto& c : _clips) {
    if (c.buffer) _backend->DeleteBuffer(c.buffer);
    c.buffer = 0;
  }
  _backend.reset();
  _deviceName = "null";
}

}  // namespace engine
