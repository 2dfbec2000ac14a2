#pragma once
// Keeps one object's sound source in line with the music and sound settings.
#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"

namespace platform::ai {
class GunSound;
}

class AudioVolumeRunTimeManager : public engine::Component {
  VELMAR_COMPONENT(AudioVolumeRunTimeManager)
 public:
  bool isMusic = false;              // the source plays music rather than effects
  bool isAIPlayerGunScript = false;  // the object is an enemy's gun
  static void DeclareFields(engine::Fields<AudioVolumeRunTimeManager>& f);

  void OnVolumeChanged();
  void OnEnable() override;
  void OnDisable() override;

 private:
  float _targetVolume = 1.0f;
  std::vector<engine::AudioSource*> _selfAudioSources;
  platform::ai::GunSound* _gunScript = nullptr;
  float _bulletSoundVolumeEnter = 0.0f;
  float _reloadVolumeEnter = 0.0f;
};

// Plays a random ambient clip from its list every 5 to 15 s.
class EnvironmentSoundEffect : public engine::Component {
  VELMAR_COMPONENT(EnvironmentSoundEffect)
 public:
  std::vector<std::shared_ptr<engine::AudioClipAsset>> _effectSoundClipList;
  float minTime = 5.0f;   // seconds
  float maxTime = 15.0f;  // seconds
  static void DeclareFields(engine::Fields<EnvironmentSoundEffect>& f);
  void Start() override;

 private:
  engine::Routine PlayLoop();
  engine::AudioSource* _audioSources = nullptr;
};
