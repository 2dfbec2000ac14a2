/*
 * Keeps the play state of clips and sources and mirrors it onto a sound device when there is one.
 * The state runs on its own clock, so timing, looping and the record of started sounds work the
 * same on the null device, where voices and buffers stay 0. Short clips are decoded by a worker
 * thread and become device buffers on the calling thread; long ones are read in pieces by feeds
 * that need regular updates. Clips and sources live in reusable slots, and ids carry a generation
 * so that stale ones find nothing.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <glm/geometric.hpp>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioDecode.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr float kMinPitch = 0.05f;
constexpr float kMaxPitch = 8.0f;

std::uint32_t NextGeneration(std::uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }

// The order of the last two lines matters, as the far distance is raised to the already corrected
// near one: 5 and 2 become 5 and 5.
void Sanitise(SourceDef& d) {
  d.volume = std::clamp(d.volume, 0.0f, 1.0f);
  d.pitch = std::clamp(d.pitch, kMinPitch, kMaxPitch);
  d.spatialBlend = std::clamp(d.spatialBlend, 0.0f, 1.0f);
  d.minDistance = std::max(d.minDistance, 0.01f);
  d.maxDistance = std::max(d.maxDistance, d.minDistance);
}

}  // namespace

// Decodes short clips off the main thread, in the order they were loaded; a clip asked for
// before its turn is decoded by the caller instead, one under way is waited for.
class AudioSystem::BackgroundDecoder {
 public:
  // Index and generation together name the clip, so a job for an unloaded clip is not mistaken for
  // the next clip in the same slot.
  struct Job {
    std::uint32_t index, generation;
    std::string file;
  };
  struct Done {
    std::uint32_t index, generation;
    std::optional<PcmData> pcm;
    std::string error;
  };

  // Waits for a decode under way to finish, but drops the jobs still queued. The flag is set under
  // the lock so the worker cannot miss it between its test and its sleep.
  ~BackgroundDecoder() {
    {
      std::lock_guard l(_m);
      _stop = true;
    }
    _cv.notify_all();
    if (_thread.joinable()) _thread.join();
  }

  void Add(Job job) {
    {
      std::lock_guard l(_m);
      _jobs.push_back(std::move(job));
      // The thread starts with the first job, so a system that loads only streamed clips does not
      // create one. The worker waits for this lock before it looks at the queue.
      if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
    }
    _cv.notify_all();
  }

  std::vector<Done> TakeAll() {
    std::lock_guard l(_m);
    return std::exchange(_done, {});
  }

  // Returns the result for one clip and blocks until it exists. A finished result is handed over,
  // a queued job is pulled out and decoded here, and one the worker holds is waited for. A result
  // returned here is gone from the finished list, so TakeAll does not deliver it again.
  Done Take(const Job& job) {
    auto same = [&](const auto& x) { return x.index == job.index && x.generation == job.generation; };
    std::unique_lock l(_m);
    for (;;) {
      if (auto it = std::find_if(_done.begin(), _done.end(), same); it != _done.end()) {
        Done d = std::move(*it);
        _done.erase(it);
        return d;
      }
      if (auto it = std::find_if(_jobs.begin(), _jobs.end(), same); it != _jobs.end()) _jobs.erase(it);
      // Neither finished nor in the worker's hands, so nobody else will decode it now. The lock is
      // released first, so that the worker can go on meanwhile.
      if (!(_busy && same(*_busy))) {
        l.unlock();
        return Decode(job);
      }
      // Adding a job wakes this wait as well as finishing one, so the loop looks at everything
      // again after each wake.
      _cv.wait(l);
    }
  }

 private:
  static Done Decode(const Job& j) {
    Done d{j.index, j.generation, std::nullopt, {}};
    d.pcm = DecodeAudioFile(j.file, &d.error);
    return d;
  }

  void Run() {
    std::unique_lock l(_m);
    for (;;) {
      _cv.wait(l, [&] { return _stop || !_jobs.empty(); });
      if (_stop) return;
      Job j = std::move(_jobs.front());
      _jobs.pop_front();
      // Set under the same lock that took the job off the queue; otherwise Take could find the
      // clip nowhere and decode it a second time.
      _busy = j;
      l.unlock();
      Done d = Decode(j);
      l.lock();
      // Clearing the mark and storing the result happen under one lock, so a waiting Take sees the
      // clip either busy or done.
      _busy.reset();
      _done.push_back(std::move(d));
      _cv.notify_all();
    }
  }

  std::mutex _m;
  std::condition_variable _cv;
  std::deque<Job> _jobs;
  std::vector<Done> _done;
  std::optional<Job> _busy;
  bool _stop = false;
  std::thread _thread;
};

// A voice playing a streamed clip and the file it is read from.
struct AudioSystem::StreamFeed {
  std::uint32_t voice = 0;
  std::unique_ptr<AudioStreamReader> reader;
  bool loop = false;
  bool ended = false;  // read to the end of a clip that does not loop
};

AudioSystem::AudioSystem(const AudioSystemDef& def) : _def(def) {
  // Reserved once: a sound played mid-battle must not grow the record.
  _history.reserve(def.historyCapacity);
  if (!def.forceNullDevice) {
    std::string why;
    _backend = OpenOpenALBackend(def.deviceName, &why);
    if (!_backend) Log::Info("{}; sounds play on the null device", why);
  }
  _deviceName = _backend ? _backend->Name() : "null";
  // Without a device there is nothing to fill with samples, so clips keep only their probed shape
  // and no decoder is made.
  if (_backend) _decoder = std::make_unique<BackgroundDecoder>();
  if (_backend) {
    Log::Info("playing on '{}'", _deviceName);
    SetListener(_listenerPosition, _listenerForward, _listenerUp);
  }
}

AudioSystem::~AudioSystem() {
  // Clips cached as assets may outlive the system (static teardown): they must find it gone.
  if (AudioSource::System() == this) AudioSource::SetSystem(nullptr);
  // The worker is joined first, then voices stop, and only then are the buffers they were playing
  // deleted.
  _decoder.reset();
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
  // A slot may have been freed and reused since the id was given out. Comparing generations makes
  // such an old id find nothing instead of another's slot.
  if (id.IsNull() || id.index >= _sources.size()) return nullptr;
  SourceSlot& s = _sources[id.index];
  return s.alive && s.generation == id.generation ? &s : nullptr;
}
const AudioSystem::SourceSlot* AudioSystem::Find(SourceId id) const { return const_cast<AudioSystem*>(this)->Find(id); }
AudioSystem::ClipSlot* AudioSystem::Find(ClipId id) {
  if (id.IsNull() || id.index >= _clips.size()) return nullptr;
  ClipSlot& c = _clips[id.index];
  return c.alive && c.generation == id.generation ? &c : nullptr;
}
const AudioSystem::ClipSlot* AudioSystem::Find(ClipId id) const { return const_cast<AudioSystem*>(this)->Find(id); }

// ---- clips --------------------------------------------------------------------------------------

ClipId AudioSystem::LoadClip(const std::string& path, std::string name) {
  std::string why;
  auto info = ProbeAudioFile(path, &why);
  if (!info) {
    Log::Error("cannot load clip '{}': {}", path, why);
    return {};
  }
  if (name.empty()) name = std::filesystem::path(path).stem().string();
  ClipId id = AddClipSlot(std::move(name), info->channels, info->sampleRate, info->frames);
  ClipSlot& c = _clips[id.index];
  c.file = path;
  // The length comes from the probe, so the choice is made before any decoding. A clip exactly at
  // the limit is not streamed.
  c.clip.streamed = c.clip.length > _def.streamLongerThan;
  if (_decoder && !c.clip.streamed) _decoder->Add({id.index, id.generation, path});
  return id;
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
    Log::Error("clip '{}' needs 1 or 2 channels, a positive rate and whole frames (got {} ch, {} Hz, {} samples)", name,
               channels, sampleRate, interleaved.size());
    return {};
  }
  PcmData pcm;
  pcm.samples.assign(interleaved.begin(), interleaved.end());
  pcm.channels = channels;
  pcm.sampleRate = sampleRate;
  return AddClip(std::move(pcm), std::move(name));
}

ClipId AudioSystem::AddClip(PcmData&& pcm, std::string name) {
  ClipId id = AddClipSlot(std::move(name), pcm.channels, pcm.sampleRate, pcm.Frames());
  // The samples are already here, so the buffer is made at once. The slot has no file path, which
  // keeps EnsureDecoded away from it.
  _clips[id.index].buffer = _backend ? _backend->CreateBuffer(pcm) : 0;
  return id;
}

ClipId AudioSystem::AddClipSlot(std::string name, int channels, int sampleRate, std::int64_t frames) {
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
  c.clip.channels = channels;
  c.clip.sampleRate = sampleRate;
  c.clip.frames = frames;
  // 66150 frames at 44100 per second give 1.5 seconds. The play clock compares offsets with this
  // length, so the rate must not be zero.
  c.clip.length = double(frames) / double(sampleRate);
  return ClipId{index, c.generation};
}

// Makes sure a short clip has its buffer before a voice starts, blocking the caller for the decode
// if need be. A failure is remembered, so a broken file is not decoded again and logged on every
// play.
void AudioSystem::EnsureDecoded(ClipId id, ClipSlot& c) {
  if (!_decoder || c.buffer || c.clip.streamed || c.failed || c.file.empty()) return;
  BackgroundDecoder::Done d = _decoder->Take({id.index, id.generation, c.file});
  if (!d.pcm) {
    Log::Error("audio: cannot decode clip '{}': {}", c.file, d.error);
    c.failed = true;
    return;
  }
  c.buffer = _backend->CreateBuffer(*d.pcm);
}

// Turns the worker's finished results into device buffers, here and not on the worker, so that the
// backend is not called from that thread. An id whose clip was unloaded no longer matches, and its
// samples are dropped.
void AudioSystem::TakeDecoded() {
  if (!_decoder) return;
  for (auto& d : _decoder->TakeAll()) {
    ClipSlot* c = Find(ClipId{d.index, d.generation});
    if (!c || c->buffer || c->failed) continue;  // unloaded meanwhile
    if (!d.pcm) {
      Log::Error("audio: cannot decode clip '{}': {}", c->file, d.error);
      c->failed = true;
      continue;
    }
    c->buffer = _backend->CreateBuffer(*d.pcm);
  }
}

AudioSystem::StreamFeed* AudioSystem::FeedOf(std::uint32_t voice) {
  // Voice 0 means no voice. A null result for a real voice tells callers that it plays from a
  // buffer rather than a stream.
  if (voice == 0) return nullptr;
  for (auto& f : _feeds)
    if (f->voice == voice) return f.get();
  return nullptr;
}

void AudioSystem::Feed(StreamFeed& f) {
  // Quarter-second pieces, four queued: a second of sound ahead of the mixer, so a long frame
  // (a scene load) does not starve it.
  const std::size_t piece = std::size_t(std::max(f.reader->sampleRate() / 4, 256));
  const std::size_t ch = std::size_t(f.reader->channels());
  _feedScratch.resize(piece * ch);
  // At 44100 frames per second a piece is 11025 frames. The loop fills as many free places as the
  // backend reports and stops early once the file has ended.
  for (int room = _backend->StreamRoom(f.voice); room > 0 && !f.ended; --room) {
    std::size_t got = f.reader->Read(_feedScratch.data(), piece);
    // Joins the end of a looping clip to its start within one piece, so no gap is heard: with 4000
    // of 11025 frames left, the other 7025 come from the beginning. Clips shorter than a piece go
    // round several times, and a read of nothing ends the loop.
    while (got < piece && f.loop) {
      if (!f.reader->Seek(0)) break;
      std::size_t more = f.reader->Read(_feedScratch.data() + got * ch, piece - got);
      if (more == 0) break;
      got += more;
    }
    // A short read means the end of the file. The partial piece is still queued below, so the tail
    // of the clip is heard.
    if (got < piece && !f.loop) f.ended = true;
    if (got == 0) break;
    _backend->StreamQueue(f.voice, std::span<const std::int16_t>(_feedScratch.data(), got * ch));
  }
}

void AudioSystem::UnloadClip(ClipId id) {
  ClipSlot* c = Find(id);
  if (!c) return;
  // Every playback of the clip must let go of it before its buffer is deleted. Other clips on the
  // same source play on.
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
    // With nothing left to hold, the pause is dropped; otherwise the next one-shot on this source
    // would start silent.
    if (!s.mainActive && s.oneShots.empty()) s.paused = false;
  }
  if (_backend && c->buffer) _backend->DeleteBuffer(c->buffer);
  c->buffer = 0;
  c->alive = false;
  c->clip = {};
  // AddClipSlot does not reset the path or the failure flag, so they are cleared here before the
  // slot is reused.
  c->file.clear();
  c->failed = false;
  // Makes outstanding ids stale, including the one on a decode still queued or running.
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
  // Setting the same clip again leaves its sound running, which lets callers repeat the call
  // freely. A real change stops only the main sound; one-shots finish.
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
  // Playing again restarts from the beginning; a source has one main sound at a time.
  if (s->mainActive) StopPlayback(s->main);
  s->main = Playback{s->def.clip, 0.0, 1.0f, 0};
  const bool wasPaused = s->paused;
  s->paused = false;
  // Recorded before the length test and before any voice is asked for, so a start counts even for
  // an empty clip or on the null device.
  Record(id, *s, s->def.clip, 1.0f, false);
  s->mainActive = c->clip.length > 0.0;
  if (s->mainActive) StartPlayback(*s, s->main, s->def.loop);
  // Play also lifts a pause, so one-shots that were held with the source have to be released on
  // the device too.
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
  // Only negative scales are cut off; values above 1 are kept and multiply the source volume.
  volumeScale = std::max(volumeScale, 0.0f);
  Record(id, *s, clip, volumeScale, true);
  if (c->clip.length <= 0.0) return;
  // Stored before starting, because StartPlayback writes the voice number into the entry it is
  // given, and that must be the one kept in the list.
  s->oneShots.push_back(Playback{clip, 0.0, volumeScale, 0});
  StartPlayback(*s, s->oneShots.back(), false);
}

void AudioSystem::Stop(SourceId id) {
  if (SourceSlot* s = Find(id)) StopAll(*s);
}

void AudioSystem::Pause(SourceId id) {
  SourceSlot* s = Find(id);
  // An idle source cannot be paused, so the flag does not linger and hold back a later one-shot.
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
    // The remainder keeps the sign of its input, so negative times need the extra step: in a 4
    // second loop, 9 becomes 1 and -1 becomes 3.
    seconds = std::fmod(seconds, len);
    if (seconds < 0.0) seconds += len;
  } else {
    seconds = std::clamp(seconds, 0.0, len);
  }
  s->main.offset = seconds;
  if (!_backend || !s->main.voice) return;
  if (StreamFeed* f = FeedOf(s->main.voice)) {
    // The reader moves first, then the pieces queued from the old place are thrown away, and the
    // refill reads from the new one. Clearing the end mark lets a finished stream be filled again.
    f->reader->Seek(std::int64_t(seconds * f->reader->sampleRate()));
    f->ended = false;
    _backend->StreamFlush(f->voice);
    Feed(*f);
  } else {
    _backend->SeekVoice(s->main.voice, seconds);
  }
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
  if (!_backend || !s->mainActive || !s->main.voice) return;
  if (StreamFeed* f = FeedOf(s->main.voice)) {
    // A stream loops in its feed, by reading on from the start, whereas a buffered voice is looped
    // by the backend.
    f->loop = loop;
    if (loop && f->ended) {  // read on from the start after what is queued
      f->reader->Seek(0);
      f->ended = false;
    }
  } else {
    _backend->SetVoiceLoop(s->main.voice, loop);
  }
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
    // A flat voice gets a zero position from MakeParams, so moving it changes nothing on the
    // device. The new position is kept for a later change of blend.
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
  // With no rotation the listener faces -Z with +Y up, the convention of OpenAL.
  SetListener(position, q * glm::vec3(0, 0, -1), q * glm::vec3(0, 1, 0));
}

void AudioSystem::SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up) {
  _listenerPosition = position;
  // A vector too short to normalise would give undefined directions, so the last good one stays in
  // force.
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
  // The backend takes the volume together with the pose, so the unchanged pose is sent again to
  // deliver it.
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

// Full volume up to the near distance, then falling as one over distance, and constant past the
// far one. With 2 and 10, a distance of 1 gives 1, 4 gives 0.5, and 50 gives 0.2.
float AudioSystem::DistanceGain(float distance, float minDistance, float maxDistance) {
  minDistance = std::max(minDistance, 0.01f);
  maxDistance = std::max(maxDistance, minDistance);
  return minDistance / std::clamp(distance, minDistance, maxDistance);
}

// Worked out from the play state alone, without asking the device, so it gives the same answer on
// the null device. It does not test whether the source is playing.
float AudioSystem::AudibleGain(SourceId id) const {
  const SourceSlot* s = Find(id);
  if (!s || s->def.mute || IsHeld(*s)) return 0.0f;
  float gain = s->def.volume * _listenerVolume;
  if (s->def.spatialBlend > 0.0f) {
    // Scaling the distance matches the position MakeParams sends: a source 20 metres away at blend
    // 0.5 counts as 10 metres away.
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
  // Checked before anything else touches the device, so the rest of this update already runs on
  // the null device if it was lost.
  if (_backend && !_backend->IsConnected()) LoseDevice();
  for (auto& s : _sources) {
    if (!s.alive || IsHeld(s) || (!s.mainActive && s.oneShots.empty())) continue;
    // Offsets count seconds within the clip: 0.1 seconds at pitch 2 moves on by 0.2.
    const double step = dt * double(s.def.pitch);
    if (s.mainActive) {
      const ClipSlot* c = Find(s.main.clip);
      const double len = c ? c->clip.length : 0.0;
      s.main.offset += step;
      if (s.main.offset >= len) {
        if (s.def.loop && len > 0.0) {
          // Keeps the overshoot so loops do not drift: 4.2 in a 4 second clip goes on at 0.2.
          s.main.offset = std::fmod(s.main.offset, len);
        } else {
          StopPlayback(s.main);
          s.mainActive = false;
          s.main.offset = 0.0;
        }
      }
    }
    // One-shots do not loop, so each is dropped when its offset reaches the clip length, whatever
    // the device reports.
    std::erase_if(s.oneShots, [&](Playback& p) {
      const ClipSlot* c = Find(p.clip);
      p.offset += step;
      if (c && p.offset < c->clip.length) return false;
      StopPlayback(p);
      return true;
    });
  }
  if (_backend) {
    // Runs after the clock, so voices that ended in this update have lost their feeds and are not
    // filled again.
    TakeDecoded();
    for (auto& f : _feeds) Feed(*f);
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
  // Pulls the source towards the listener by the blend: with the listener at 0 and the source at
  // 10, a blend of 0.5 places it at 5.
  p.position = p.relative ? glm::vec3(0.0f) : listener + (d.position - listener) * d.spatialBlend;
  p.referenceDistance = d.minDistance;
  p.maxDistance = d.maxDistance;
  return p;
}
}  // namespace

// Gives a playback its voice on the device. Whenever that fails the voice stays 0 and the playback
// still runs on the clock, so the source reports playing and ends on time, only unheard.
void AudioSystem::StartPlayback(SourceSlot& s, Playback& p, bool loop) {
  if (!_backend) return;
  ClipSlot* c = Find(p.clip);
  if (!c || c->failed) return;
  const VoiceParams params = MakeParams(s.def, p.volumeScale, _listenerPosition);
  if (c->clip.streamed) {
    std::string why;
    auto reader = AudioStreamReader::Open(c->file, &why);
    if (!reader) {
      Log::Error("audio: cannot stream clip '{}': {}", c->file, why);
      c->failed = true;
      return;
    }
    if (p.offset > 0.0) reader->Seek(std::int64_t(p.offset * reader->sampleRate()));
    p.voice = _backend->StartStreamVoice(reader->channels(), reader->sampleRate(), params);
    if (!p.voice) return;
    // Held before the first piece arrives, so a paused source does not start sounding.
    if (IsHeld(s)) _backend->SetVoicePaused(p.voice, true);
    auto feed = std::make_unique<StreamFeed>();
    feed->voice = p.voice;
    feed->reader = std::move(reader);
    feed->loop = loop;
    // The first pieces are queued right away, so the sound does not wait for the next update.
    Feed(*feed);
    _feeds.push_back(std::move(feed));
    return;
  }
  // May wait for the decoder, so playing a clip just after loading it can cost the caller its
  // decode time.
  EnsureDecoded(p.clip, *c);
  if (!c->buffer) return;
  // Starting at the stored offset and pausing at once if held keeps the voice in step with the
  // clock.
  p.voice = _backend->StartVoice(c->buffer, loop, p.offset, params);
  if (p.voice && IsHeld(s)) _backend->SetVoicePaused(p.voice, true);
}

void AudioSystem::StopPlayback(Playback& p) {
  if (_backend && p.voice) {
    // The feed goes before its voice, so no later update queues sound to a voice that is gone.
    // Voices without a feed simply match nothing.
    std::erase_if(_feeds, [&](const std::unique_ptr<StreamFeed>& f) { return f->voice == p.voice; });
    _backend->StopVoice(p.voice);
  }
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
  // The main sound has no scale of its own, hence 1; each one-shot keeps the scale it was started
  // with.
  if (s.mainActive && s.main.voice) _backend->SetVoiceParams(s.main.voice, MakeParams(s.def, 1.0f, _listenerPosition));
  for (const auto& p : s.oneShots)
    if (p.voice) _backend->SetVoiceParams(p.voice, MakeParams(s.def, p.volumeScale, _listenerPosition));
}

// Sends the combined pause state, the source's own and the system's, so lifting one of them does
// not release a sound the other still holds.
void AudioSystem::PushHeld(SourceSlot& s) {
  if (!_backend) return;
  const bool held = IsHeld(s);
  if (s.mainActive && s.main.voice) _backend->SetVoicePaused(s.main.voice, held);
  for (const auto& p : s.oneShots)
    if (p.voice) _backend->SetVoicePaused(p.voice, held);
}

void AudioSystem::Record(SourceId id, const SourceSlot& s, ClipId clip, float volumeScale, bool oneShot) {
  // Counts every start, even with no record kept or after old entries are dropped, so callers can
  // tell how many are new.
  ++_started;
  if (_def.historyCapacity == 0) return;
  const ClipSlot* c = Find(clip);
  SoundRecord r;
  r.clipName = c ? c->clip.name : std::string();
  r.startTime = _time;
  // The source's own loudness at the start; listener volume and distance are left out.
  r.volume = s.def.mute ? 0.0f : s.def.volume * volumeScale;
  r.oneShot = oneShot;
  r.source = id;
  r.spatialBlend = s.def.spatialBlend;
  r.position = s.def.position;
  if (_history.size() >= _def.historyCapacity) {
    // Drop a quarter at once so a long session does not shift the whole record on every sound.
    const size_t drop = std::max<size_t>(1, _def.historyCapacity / 4);
    // A full record of 100 drops its 25 oldest and ends at 76 with the new one. Below a capacity
    // of 4 the quarter rounds to 0, so at least one entry is dropped.
    _history.erase(_history.begin(), _history.begin() + std::ptrdiff_t(std::min(drop, _history.size())));
  }
  _history.push_back(std::move(r));
}

void AudioSystem::LoseDevice() {
  Log::Error("the sound device '{}' was lost; sounds go on on the null device", _deviceName);
  // The voices died with the device; the play state is ours and carries on unchanged.
  for (auto& s : _sources) {
    // Setting the voice numbers to 0 is what makes later calls skip the device, while offsets and
    // active flags stay as they are.
    StopPlayback(s.main);
    for (auto& p : s.oneShots) StopPlayback(p);
  }
  for (auto& c : _clips) {
    if (c.buffer) _backend->DeleteBuffer(c.buffer);
    c.buffer = 0;
  }
  _feeds.clear();
  // The decoder must go along with the backend: EnsureDecoded creates buffers through the backend
  // whenever a decoder exists.
  _decoder.reset();
  _backend.reset();
  _deviceName = "null";
}

}  // namespace engine
