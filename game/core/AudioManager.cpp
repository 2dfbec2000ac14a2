/*
 * Indexes the music and effect clips by name and plays them through two child sources, one for
 * each kind. Awake has to run first, since it fills the index, finds the sources and applies the
 * stored settings. Those settings act on volume while temporary silencing acts on mute, so neither
 * undoes the other. Update drives a short guard that keeps one effect from being repeated too
 * quickly.
 */
#include "game/core/AudioManager.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "game/core/ArchiveData.h"
#include "game/core/ResourceManager.h"

AudioManager* AudioManager::Instance = nullptr;

void AudioManager::Awake() {
  Instance = this;
  if (isLoad) {
    for (auto& clip : ResourceManager::GetInstance().GetAllAudioClip()) {
      if (allAudioClip.count(clip->name)) {
        // Two clips of one name are a packaging fault; the first one keeps playing.
        engine::Log::Error("two clips named '{}' under Music/", clip->name);
        continue;
      }
      allAudioClip[clip->name] = clip;
      clipList.push_back(clip);
    }
    // A second Awake on this object skips the indexing, so its clips are not reported as
    // duplicates of themselves.
    isLoad = false;
  }
  if (auto* t = transform()->Find("AudioSource_Music"))
    _musicAudioSource = t->gameObject()->GetComponent<engine::AudioSource>();
  if (auto* t = transform()->Find("AudioSource_Sound"))
    _soundAudioSource = t->gameObject()->GetComponent<engine::AudioSource>();
  if (!_musicAudioSource || !_soundAudioSource)
    engine::Log::Error("AudioManager needs children AudioSource_Music and AudioSource_Sound with sound sources");
  MusicVolume();
  SoundVolume();
}

void AudioManager::OnDestroy() {
  // Clears the pointer only if it is still this object, so a newer manager that has taken over in
  // its own Awake stays reachable.
  if (Instance == this) Instance = nullptr;
}

void AudioManager::MusicVolume() {
  _isMusicVolumeOn = ArchiveData::GetInstance().GetMusicIsOn();
  if (_musicAudioSource) _musicAudioSource->SetVolume(_isMusicVolumeOn ? 1.0f : 0.0f);
}

void AudioManager::SoundVolume() {
  _isSoundVolumeOn = ArchiveData::GetInstance().GetSoundIsOn();
  if (_soundAudioSource) _soundAudioSource->SetVolume(_isSoundVolumeOn ? 1.0f : 0.0f);
}

// Reads the stored setting again and applies it to the effect source before answering.
float AudioManager::GetSourcesVolume() {
  SoundVolume();
  return _isSoundVolumeOn ? 1.0f : 0.0f;
}

std::shared_ptr<engine::AudioClipAsset> AudioManager::Clip(std::string_view name) const {
  auto it = allAudioClip.find(name);
  return it == allAudioClip.end() ? nullptr : it->second;
}
std::shared_ptr<engine::AudioClipAsset> AudioManager::GetMusinAudioClip(MusicType musicType) const {
  return Clip(ToString(musicType));
}
std::shared_ptr<engine::AudioClipAsset> AudioManager::GetSoundAudioClip(SoundType soundType) const {
  return Clip(ToString(soundType));
}

void AudioManager::PlayBackGroundMusic(MusicType musicType, bool loop) {
  if (!_musicAudioSource) return;
  auto clip = GetMusinAudioClip(musicType);
  // Asking again for the track that is already playing leaves it running instead of restarting it
  // from the beginning.
  if (_musicAudioSource->clip == clip && _musicAudioSource->isPlaying()) return;
  // Lifts the mute left by StopPlayGameingMusic. Music switched off in the settings stays silent,
  // because that works through the volume.
  _musicAudioSource->SetMute(false);
  _musicAudioSource->SetClip(clip);
  _musicAudioSource->Play();
  _musicAudioSource->SetLoop(loop);
}

void AudioManager::StopPlayGameingMusic() {
  if (!_musicAudioSource) return;
  _musicAudioSource->SetMute(true);
  _musicAudioSource->Stop();
  _musicAudioSource->SetLoop(false);
}

void AudioManager::PauseBackgroundMusic() {
  if (_musicAudioSource) _musicAudioSource->Pause();
}
void AudioManager::JustMuteGamingMusic(bool isMute) {
  if (_musicAudioSource) _musicAudioSource->SetMute(isMute);
}
// Mutes completely rather than lowering the level, as RefusedVolume does too; ResumeVolume lifts
// the mute of either.
void AudioManager::ReduceVolume() { JustMuteGamingMusic(true); }
void AudioManager::RefusedVolume() { JustMuteGamingMusic(true); }
void AudioManager::ResumeVolume() { JustMuteGamingMusic(false); }

void AudioManager::PlayEffect(SoundType soundType) {
  auto clip = GetSoundAudioClip(soundType);
  if (!_soundAudioSource || !clip) return;
  if (_soundAudioSource->volume <= 0.0f) return;
  // Only the latest effect is remembered, so A, A plays once within a guard period while A, B, A
  // plays all three.
  if (_currnetAC && _currnetAC->name == clip->name) return;
  _soundAudioSource->PlayOneShot(clip, 1.0f);
  _currnetAC = clip;
}

void AudioManager::Update() {
  // The guard period runs freely: a play does not restart it.
  currentACTime += engine::Time::deltaTime;
  // An effect played 0.4 s into the period can repeat about 0.1 s later, one played at its start
  // only after about 0.5 s.
  if (currentACTime >= 0.5f) {
    currentACTime = 0.0f;
    _currnetAC = nullptr;
  }
}
