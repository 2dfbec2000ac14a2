/*
 * Drives an OpenAL device through numbered voices, each an OpenAL source that is made on demand
 * and then reused until shutdown. A voice plays either one whole buffer or a stream, where the
 * caller asks for room and queues decoded pieces. Starting hands out a voice number, or 0 when
 * none can be had, and stopping puts the number back for the next sound. All calls act on the
 * current context, so the opener makes the context current before it builds the backend, which
 * owns device and context from then on.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioDecode.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// Voice arguments are used as indexes without a check, so callers pass only numbers that a start
// call returned, never 0, and stop each started voice once; a second stop would list it as free
// twice.
class OpenALBackend final : public AudioBackend {
 public:
  OpenALBackend(ALCdevice* device, ALCcontext* context) : _device(device), _context(context) {
    // The fuller device list is an extension; where it yields no name, the basic specifier is
    // asked instead.
    const ALCchar* name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    if (!name) name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    _name = name ? name : "OpenAL";
    _spatialize = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
    _canTellDisconnect = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;
    // Stays 0 if the query yields nothing, which selects the fallback of 32 below. A device
    // reporting 256 mono sources gives 252 voices.
    ALCint mono = 0;
    alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
    // Leave a few voices to anything else sharing the context; 32 is plenty for one scene.
    _maxVoices = mono > 8 ? size_t(mono - 4) : 32;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  }

  // The order matters: a buffer in use by a source cannot be deleted, so sources are stopped,
  // emptied and deleted first, then the stream buffers, and only then the context and device they
  // lived in.
  ~OpenALBackend() override {
    for (ALuint s : _voices) {
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
    }
    if (!_voices.empty()) alDeleteSources(ALsizei(_voices.size()), _voices.data());
    for (auto& st : _streams)
      if (!st.buffers.empty()) alDeleteBuffers(ALsizei(st.buffers.size()), st.buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(_context);
    alcCloseDevice(_device);
  }

  const std::string& Name() const override { return _name; }

  std::uint32_t CreateBuffer(const PcmData& pcm) override {
    // Clears an error left by an earlier call, so the checks below speak only for this buffer.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    const ALenum format = pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, pcm.samples.data(), ALsizei(pcm.samples.size() * sizeof(std::int16_t)),
                 pcm.sampleRate);
    // Returns 0 as for a failed creation, after freeing the buffer name that never got its
    // samples.
    if (ALenum e = alGetError(); e != AL_NO_ERROR) {
      Log::Error("the device refused a buffer ({})", alGetString(e));
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    return buffer;
  }

  void DeleteBuffer(std::uint32_t buffer) override {
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
  }

  std::uint32_t StartVoice(std::uint32_t buffer, bool loop, double offset, const VoiceParams& p) override {
    std::uint32_t voice = AcquireVoice();
    if (voice == 0) return 0;
    ALuint s = _voices[voice - 1];
    // The buffer goes on before the offset, which is measured within it, and the gain and position
    // are set before play so the first samples are already right.
    alSourcei(s, AL_BUFFER, ALint(buffer));
    alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    SetVoiceParams(voice, p);
    alSourcef(s, AL_SEC_OFFSET, float(offset));
    alSourcePlay(s);
    return voice;
  }

  void SetVoiceParams(std::uint32_t voice, const VoiceParams& p) override {
    ALuint s = _voices[voice - 1];
    alSourcef(s, AL_GAIN, p.gain);
    alSourcef(s, AL_PITCH, p.pitch);
    alSourcei(s, AL_SOURCE_RELATIVE, p.relative ? AL_TRUE : AL_FALSE);
    alSource3f(s, AL_POSITION, p.position.x, p.position.y, p.position.z);
    alSourcef(s, AL_REFERENCE_DISTANCE, p.referenceDistance);
    alSourcef(s, AL_MAX_DISTANCE, p.maxDistance);
    // With rolloff 1 the clamped inverse model gives reference / distance: a reference of 2 m
    // heard from 8 m gives 0.25. Inside the reference distance the gain stays 1, and beyond the
    // maximum it stops falling.
    alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
    // Placed stereo clips are mixed down and positioned too, instead of playing flat.
    if (_spatialize) alSourcei(s, AL_SOURCE_SPATIALIZE_SOFT, p.relative ? AL_AUTO_SOFT : AL_TRUE);
  }

  void SetVoiceLoop(std::uint32_t voice, bool loop) override {
    alSourcei(_voices[voice - 1], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }

  void SetVoicePaused(std::uint32_t voice, bool paused) override {
    ALuint s = _voices[voice - 1];
    Stream& st = _streams[voice - 1];
    // Remembered beside the OpenAL state because a stream with nothing queued yet has nothing to
    // pause; StreamQueue reads the flag before it starts the source.
    st.paused = paused;
    ALint state = 0, queued = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    // Only a playing source is paused and only a paused one resumed, since playing a stopped
    // source would repeat a finished sound from its start.
    if (paused && state == AL_PLAYING) alSourcePause(s);
    if (!paused && state == AL_PAUSED) alSourcePlay(s);
    // A stream held from its start (or run dry while held) has not been started yet.
    if (!paused && st.streaming && (state == AL_INITIAL || state == AL_STOPPED)) {
      alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) alSourcePlay(s);
    }
  }

  // The offset counts from the start of the attached buffer. On a stream it would count within the
  // queued pieces, so a jump there means StreamFlush followed by pieces from the new place.
  void SeekVoice(std::uint32_t voice, double offset) override {
    alSourcef(_voices[voice - 1], AL_SEC_OFFSET, float(offset));
  }

  void StopVoice(std::uint32_t voice) override {
    ALuint s = _voices[voice - 1];
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);  // a buffer still attached could not be deleted; unqueues a stream
    Stream& st = _streams[voice - 1];
    // Clearing the source released its whole queue, so every buffer is free again; for a voice
    // that never streamed both lists are empty.
    st.free = st.buffers;
    st.paused = false;
    st.streaming = false;
    _free.push_back(voice);
  }

  std::uint32_t StartStreamVoice(int channels, int sampleRate, const VoiceParams& p) override {
    std::uint32_t voice = AcquireVoice();
    if (voice == 0) return 0;
    ALuint s = _voices[voice - 1];
    alSourcei(s, AL_BUFFER, 0);
    alSourcei(s, AL_LOOPING, AL_FALSE);  // loops are the feeder's: it reads on from the start
    SetVoiceParams(voice, p);
    Stream& st = _streams[voice - 1];
    // If the buffers cannot be made the list stays empty: StreamRoom then reports 0, StreamQueue
    // drops what it gets, and the voice is silent but still valid to stop.
    if (st.buffers.empty()) {
      alGetError();
      st.buffers.resize(kStreamPieces);
      alGenBuffers(ALsizei(kStreamPieces), st.buffers.data());
      if (alGetError() != AL_NO_ERROR) st.buffers.clear();
    }
    st.free = st.buffers;
    st.format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    st.rate = sampleRate;
    st.paused = false;
    st.streaming = true;
    return voice;
  }

  // Takes back the pieces already played and returns how many may be queued now, 0 to 4. Played
  // buffers return to the free list only here, so this has to be called before each refill: with 4
  // queued and 2 played it returns 2.
  int StreamRoom(std::uint32_t voice) override {
    ALuint s = _voices[voice - 1];
    Stream& st = _streams[voice - 1];
    ALint done = 0;
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
      ALuint b = 0;
      alSourceUnqueueBuffers(s, 1, &b);
      st.free.push_back(b);
    }
    return int(st.free.size());
  }

  void StreamQueue(std::uint32_t voice, std::span<const std::int16_t> pcm) override {
    ALuint s = _voices[voice - 1];
    Stream& st = _streams[voice - 1];
    // A piece without a free buffer is dropped without notice, so the caller checks StreamRoom
    // first.
    if (st.free.empty() || pcm.empty()) return;
    ALuint b = st.free.back();
    st.free.pop_back();
    alBufferData(b, st.format, pcm.data(), ALsizei(pcm.size_bytes()), st.rate);
    alSourceQueueBuffers(s, 1, &b);
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    // A first piece starts it; a piece after it ran dry (a long frame) starts it again.
    if (!st.paused && state != AL_PLAYING && state != AL_PAUSED) alSourcePlay(s);
  }

  // Empties the queue but keeps the voice, its format and its paused flag, so a held stream that
  // is refilled stays held.
  void StreamFlush(std::uint32_t voice) override {
    ALuint s = _voices[voice - 1];
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    Stream& st = _streams[voice - 1];
    st.free = st.buffers;
  }

  void SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up, float gain) override {
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, gain);
  }

  bool IsConnected() override {
    // Without the extension a lost device cannot be noticed, so it counts as connected.
    if (!_canTellDisconnect) return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(_device, ALC_CONNECTED, 1, &connected);
    return connected == ALC_TRUE;
  }

 private:
  // Reuses a stopped voice before making a new source. Numbers are the index plus one, which keeps
  // 0 free to mean "no voice".
  std::uint32_t AcquireVoice() {
    if (!_free.empty()) {
      std::uint32_t v = _free.back();
      _free.pop_back();
      return v;
    }
    if (_voices.size() < _maxVoices) {
      alGetError();
      ALuint s = 0;
      alGenSources(1, &s);
      if (alGetError() == AL_NO_ERROR) {
        _voices.push_back(s);
        // Grows in step with _voices, because both are indexed by voice - 1.
        _streams.emplace_back();
        return std::uint32_t(_voices.size());
      }
    }
    // Warns once per backend, so a busy scene does not fill the log.
    if (!_warnedFull) {
      Log::Warning("all {} voices are busy; further sounds stay silent until one ends", _voices.size());
      _warnedFull = true;
    }
    return 0;
  }

  ALCdevice* _device;
  ALCcontext* _context;
  std::string _name;
  bool _spatialize = false;
  bool _canTellDisconnect = false;
  bool _warnedFull = false;
  size_t _maxVoices = 32;
  static constexpr std::size_t kStreamPieces = 4;
  struct Stream {
    std::vector<ALuint> buffers;  // made on the voice's first stream, kept for the next
    std::vector<ALuint> free;     // not queued
    ALenum format = AL_FORMAT_MONO16;
    int rate = 44100;
    bool paused = false;
    bool streaming = false;
  };
  std::vector<ALuint> _voices;       // voice v is _voices[v - 1]
  std::vector<Stream> _streams;      // per voice, like _voices
  std::vector<std::uint32_t> _free;  // voices not playing
};

}  // namespace

// Returns null on failure with nothing left open, and writes the reason if error is not null. On
// success the backend closes the device and context itself.
std::unique_ptr<AudioBackend> OpenOpenALBackend(const std::string& deviceName, std::string* error) {
  ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
  if (!device) {
    if (error) *error = deviceName.empty() ? "no default sound device" : "no sound device named '" + deviceName + "'";
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
    if (error) *error = "the sound device refused a context";
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_unique<OpenALBackend>(device, context);
}

}  // namespace engine
