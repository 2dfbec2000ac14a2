/*
 * Applies the music and sound settings to the sources on one object, when it is enabled and again
 * at each volume event. An enemy's gun also has the volumes in its sound script switched. A
 * separate component plays random ambient clips in an endless coroutine.
 */
#include "game/core/AudioVolumeRunTimeManager.h"

#include "engine/core/Random.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "platform/ai/GunSound.h"

void AudioVolumeRunTimeManager::DeclareFields(engine::Fields<AudioVolumeRunTimeManager>& f) {
  f("isMusic", &AudioVolumeRunTimeManager::isMusic)("isAIPlayerGunScript",
                                                    &AudioVolumeRunTimeManager::isAIPlayerGunScript);
}

void AudioVolumeRunTimeManager::OnEnable() {
  _selfAudioSources.clear();
  gameObject()->GetComponents(_selfAudioSources);
  _gunScript = nullptr;
  if (isAIPlayerGunScript) {
    // If the object carries several such scripts, the last one found is used.
    for (auto& c : gameObject()->components())
      if (auto* g = dynamic_cast<platform::ai::GunSound*>(c.get())) _gunScript = g;
    if (_gunScript) {
      _bulletSoundVolumeEnter = _gunScript->bulletSoundVolume();
      _reloadVolumeEnter = _gunScript->reloadVolume();
    }
  }
  // Applied at once, because a change made while this component was disabled did not reach it:
  // OnDisable removes the listener.
  OnVolumeChanged();
  EventDispatcher::GetInstance().GetEventManagerInstance().AddEventListener(
      EventStringEnum::OnVolumeChanged, this, &AudioVolumeRunTimeManager::OnVolumeChanged);
}

void AudioVolumeRunTimeManager::OnDisable() {
  // Names the same event, object and method as OnEnable, since the bus finds the entry to remove
  // by comparing them.
  EventDispatcher::GetInstance().GetEventManagerInstance().RemoveEventListener(
      EventStringEnum::OnVolumeChanged, this, &AudioVolumeRunTimeManager::OnVolumeChanged);
}

void AudioVolumeRunTimeManager::OnVolumeChanged() {
  if (_selfAudioSources.empty()) return;
  ArchiveData& data = ArchiveData::GetInstance();
  bool musicOn = data.GetMusicIsOn();
  bool soundOn = data.GetSoundIsOn();
  if (isAIPlayerGunScript && _gunScript) {
    _gunScript->SetReloadVolume(soundOn ? _reloadVolumeEnter : 0.0f);
    _gunScript->SetBulletSoundVolume(soundOn ? _bulletSoundVolumeEnter : 0.0f);
  }
  bool on = isMusic ? musicOn : soundOn;
  // The isMusic flag decides which of the two settings counts; with that setting off, the sources
  // keep playing at volume 0.
  for (auto* s : _selfAudioSources) s->SetVolume(on ? _targetVolume : 0.0f);
}

void EnvironmentSoundEffect::DeclareFields(engine::Fields<EnvironmentSoundEffect>& f) {
  f("effectSoundClipList", &EnvironmentSoundEffect::_effectSoundClipList)("minTime", &EnvironmentSoundEffect::minTime)(
      "maxTime", &EnvironmentSoundEffect::maxTime);
}

void EnvironmentSoundEffect::Start() {
  _audioSources = GetComponent<engine::AudioSource>();
  // Without clips the loop is not started, since it would have nothing to pick from.
  if (_effectSoundClipList.empty()) return;
  StartCoroutine(PlayLoop());
}

engine::Routine EnvironmentSoundEffect::PlayLoop() {
  while (true) {
    // The wait comes first, so nothing sounds right at Start, and a new random length is drawn for
    // each round.
    co_await engine::Wait(engine::Random::Range(minTime, maxTime));
    int i = engine::Random::Range(0, static_cast<int>(_effectSoundClipList.size()));
    if (_audioSources) _audioSources->PlayOneShot(_effectSoundClipList[i]);
  }
}
