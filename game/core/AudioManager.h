#pragma once
// Menu music and the game's short effects, from clips indexed by name. Lives on an object with
// two children "AudioSource_Music" and "AudioSource_Sound".
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "game/core/SoundCatalogue.h"

class AudioManager : public engine::Component {
  VELMAR_COMPONENT(AudioManager)
 public:
  static AudioManager* Instance;

  std::map<std::string, std::shared_ptr<engine::AudioClipAsset>, std::less<>> allAudioClip;
  std::vector<std::shared_ptr<engine::AudioClipAsset>> clipList;
  bool isLoad = true;          // the clips still have to be indexed
  float currentACTime = 0.0f;  // seconds into the current repeat-guard period

  void PlayBackGroundMusic(MusicType musicType, bool loop);
  void PauseBackgroundMusic();
  void StopPlayGameingMusic();
  void JustMuteGamingMusic(bool isMute);
  void PlayEffect(SoundType soundType);

  bool isSoundVolumeOn() const { return _isSoundVolumeOn; }
  bool isMusicVolumeOn() const { return _isMusicVolumeOn; }
  // Assigning re-applies the stored setting; the value itself is ignored, so store it first.
  void SetIsSoundVolumeOn(bool) { SoundVolume(); }
  void SetIsMusicVolumeOn(bool) { MusicVolume(); }
  void SoundVolume();
  void MusicVolume();
  float GetSourcesVolume();
  void ReduceVolume();
  void RefusedVolume();
  void ResumeVolume();

  std::shared_ptr<engine::AudioClipAsset> GetMusinAudioClip(MusicType musicType) const;
  std::shared_ptr<engine::AudioClipAsset> GetSoundAudioClip(SoundType soundType) const;
  engine::AudioSource* musicSource() const { return _musicAudioSource; }
  engine::AudioSource* soundSource() const { return _soundAudioSource; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<engine::AudioClipAsset> Clip(std::string_view name) const;
  engine::AudioSource* _musicAudioSource = nullptr;
  engine::AudioSource* _soundAudioSource = nullptr;
  bool _isSoundVolumeOn = true;
  bool _isMusicVolumeOn = true;
  std::shared_ptr<engine::AudioClipAsset> _currnetAC;  // last effect of this guard period
};
