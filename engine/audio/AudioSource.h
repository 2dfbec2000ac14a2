#pragma once
// Scene components over the audio system: a clip asset, a source on an object, the listener on
// the camera. The app creates the AudioSystem and hands it over with AudioSource::SetSystem.
#include <memory>

#include "engine/audio/AudioTypes.h"
#include "engine/core/Reflection.h"
#include "engine/core/Resources.h"

namespace engine {

class AudioSystem;

// A decoded clip under its resource path ("Music/Sound_Button"); named after the file.
class AudioClipAsset : public Asset {
 public:
  ~AudioClipAsset() override;
  ClipId id;
  double length = 0.0;  // seconds
};

class AudioSource : public Component {
  VELMAR_COMPONENT(AudioSource)
 public:
  std::shared_ptr<AudioClipAsset> clip;
  float volume = 1.0f;  // 0..1
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;
  float spatialBlend = 0.0f;  // 0 interface and music, 1 placed in the world
  float minDistance = 1.0f;   // metres
  float maxDistance = 60.0f;  // metres

  static void DeclareFields(Fields<AudioSource>& f);
  // The system every source plays through; nullptr silences every source (nothing is recorded).
  static void SetSystem(AudioSystem* system);
  static AudioSystem* System();
  // Registers the clip loader (ogg, wav) and the components.
  static void Register();

  void Play();
  void PlayOneShot(const std::shared_ptr<AudioClipAsset>& clip, float volumeScale = 1.0f);
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  double time() const;

  // Setters apply at once to the playing sound; plain field writes apply on the next frame.
  void SetClip(std::shared_ptr<AudioClipAsset> c);
  void SetVolume(float v);
  void SetLoop(bool l);
  void SetMute(bool m);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Sync();
  SourceId _source;
  ClipId _appliedClip;
};

// Puts the listener where this object is, facing its +Z.
class AudioListener : public Component {
  VELMAR_COMPONENT(AudioListener)
 public:
  void LateUpdate() override;
};

}  // namespace engine
