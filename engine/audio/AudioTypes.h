#pragma once
// Plain values shared by the audio system and whoever wraps it: handles, definitions, records.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

namespace engine {

// A loaded clip. Generation 0 is the null clip; an unloaded clip's handle stops resolving.
struct ClipId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool IsNull() const { return generation == 0; }
  friend bool operator==(ClipId, ClipId) = default;
};

// A sound source. Generation 0 is the null source; a destroyed source's handle stops resolving.
struct SourceId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool IsNull() const { return generation == 0; }
  friend bool operator==(SourceId, SourceId) = default;
};

// What a clip is; the samples themselves live in the device.
struct AudioClip {
  std::string name;         // file stem unless given; the game looks clips up by it
  double length = 0.0;      // seconds at pitch 1
  int channels = 0;         // 1 or 2 (more are mixed down to mono on load)
  int sampleRate = 0;       // frames per second
  std::int64_t frames = 0;  // samples per channel
  bool streamed = false;    // decoded piece by piece as it plays instead of kept decoded
};

enum class AudioDeviceKind { Null, OpenAL };

struct AudioSystemDef {
  bool forceNullDevice = false;        // headless runs and tests never touch the sound card
  std::string deviceName;              // OpenAL device to open; empty picks the default
  std::size_t historyCapacity = 4096;  // sound records kept; the oldest go first beyond this
  double streamLongerThan = 10.0;      // seconds; longer clips from files stream (music)
};

// Settings of a new source; every field can be changed later.
struct SourceDef {
  ClipId clip;                       // the main clip Play starts; may stay null for one-shots only
  float volume = 1.0f;               // linear gain, clamped to 0..1
  float pitch = 1.0f;                // playback speed factor, clamped to 0.05..8
  bool loop = false;                 // the main clip restarts at its end; one-shots never loop
  bool mute = false;                 // silences without stopping: time still runs
  float spatialBlend = 0.0f;         // 0 = 2D (interface, music), 1 = placed in the world
  glm::vec3 position{0.0f};          // world metres; matters when spatialBlend > 0
  float minDistance = 1.0f;          // metres; full gain inside this radius
  float maxDistance = 500.0f;        // metres; the gain stops falling beyond this radius
  bool ignoreListenerPause = false;  // keeps sounding while the whole system is paused
};

// One sound that was started, as tests and the automation driver read it back.
struct SoundRecord {
  std::string clipName;
  double startTime = 0.0;  // seconds of the system clock (sum of Update steps)
  float volume = 0.0f;     // source volume x one-shot scale at the start; 0 when muted
  bool oneShot = false;
  SourceId source;
  float spatialBlend = 0.0f;
  glm::vec3 position{0.0f};  // world metres at the start
};

}  // namespace engine
