/*
 * Connects scene components to the one audio system in use. A source component keeps its settings
 * in plain fields and holds a source id inside the system; one sync step copies the fields across
 * on each late update and before a sound is started. Clip assets own their loaded clip and unload
 * it on destruction. All of this reaches the system through one shared pointer, which must be set
 * before clips load and sources awake, since both give up without it.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {
// The audio system is right-handed like OpenAL; our world is left-handed. Mirroring Z keeps
// right on the right.
glm::vec3 ToAudio(glm::vec3 v) { return {v.x, v.y, -v.z}; }
AudioSystem* gSystem = nullptr;
int gClockSystem = 0;
}  // namespace

// The last holder of the asset frees the clip, which also stops the sounds still playing it. With
// no system set there is nothing to unload.
AudioClipAsset::~AudioClipAsset() {
  if (gSystem && !id.IsNull()) gSystem->UnloadClip(id);
}

void AudioSource::DeclareFields(Fields<AudioSource>& f) {
  f("clip", &AudioSource::clip)("volume", &AudioSource::volume)("loop", &AudioSource::loop)("mute", &AudioSource::mute)(
      "playOnAwake", &AudioSource::playOnAwake)("spatialBlend", &AudioSource::spatialBlend)(
      "minDistance", &AudioSource::minDistance)("maxDistance", &AudioSource::maxDistance);
}

void AudioSource::SetSystem(AudioSystem* system) {
  gSystem = system;
  // The old callback goes first, so replacing the system does not leave two updates per frame,
  // which would run the clock at double speed.
  if (gClockSystem) World::Get().RemoveFrameSystem(gClockSystem);
  gClockSystem = 0;
  // The audio clock follows real time: a paused game still fades its menu music.
  if (system)
    gClockSystem = World::Get().AddFrameSystem(FramePhase::Render, [] {
      if (gSystem) gSystem->Update(Time::unscaledDeltaTime);
    });
}
AudioSystem* AudioSource::System() { return gSystem; }

void AudioSource::Register() {
  Resources::RegisterLoader<AudioClipAsset>({"ogg", "wav"}, [](const ResourceFile& f) -> std::shared_ptr<Asset> {
    if (!gSystem) return nullptr;
    std::string name = f.logicalPath.substr(f.logicalPath.rfind('/') + 1);
    ClipId id = gSystem->LoadClip(f.file.string(), name);
    if (id.IsNull()) throw AssetError(f.file.string(), "", "not a readable sound file");
    auto a = std::make_shared<AudioClipAsset>();
    a->id = id;
    a->length = gSystem->GetClip(id)->length;
    return a;
  });
  ComponentRegistry::Get().Register<AudioSource>();
  ComponentRegistry::Get().Register<AudioListener>();
}

void AudioSource::Awake() {
  if (!gSystem) return;
  SourceDef def;
  // The default definition does not last: the sync right after it sends the component's own
  // fields.
  _source = gSystem->CreateSource(def);
  Sync();
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  if (gSystem) gSystem->Stop(_source);
}

void AudioSource::OnDestroy() {
  if (gSystem) gSystem->DestroySource(_source);
  _source = {};
}

void AudioSource::Sync() {
  if (!gSystem || _source.IsNull()) return;
  ClipId want = clip ? clip->id : ClipId{};
  // A clip change is sent once, because it stops the main sound; the other settings are sent every
  // time.
  if (!(want == _appliedClip)) {
    gSystem->SetClip(_source, want);
    _appliedClip = want;
  }
  gSystem->SetVolume(_source, volume);
  gSystem->SetLoop(_source, loop);
  gSystem->SetMute(_source, mute);
  gSystem->SetSpatialBlend(_source, spatialBlend);
  gSystem->SetDistances(_source, minDistance, maxDistance);
  // A flat sound has no place in the world, so its position is skipped.
  if (spatialBlend > 0.0f && transform()) gSystem->SetPosition(_source, ToAudio(transform()->position()));
}

void AudioSource::LateUpdate() { Sync(); }

void AudioSource::Play() {
  // Pushes the fields first, so a clip assigned just before this call is the one played.
  Sync();
  if (gSystem) gSystem->Play(_source);
}
void AudioSource::PlayOneShot(const std::shared_ptr<AudioClipAsset>& c, float volumeScale) {
  if (!c) return;
  Sync();
  if (gSystem) gSystem->PlayOneShot(_source, c->id, volumeScale);
}
void AudioSource::Stop() {
  if (gSystem) gSystem->Stop(_source);
}
void AudioSource::Pause() {
  if (gSystem) gSystem->Pause(_source);
}
void AudioSource::UnPause() {
  if (gSystem) gSystem->UnPause(_source);
}
bool AudioSource::isPlaying() const { return gSystem && gSystem->IsPlaying(_source); }
double AudioSource::time() const { return gSystem ? gSystem->GetTime(_source) : 0.0; }

void AudioSource::SetClip(std::shared_ptr<AudioClipAsset> c) {
  clip = std::move(c);
  Sync();
}
void AudioSource::SetVolume(float v) {
  volume = v;
  Sync();
}
void AudioSource::SetLoop(bool l) {
  loop = l;
  Sync();
}
void AudioSource::SetMute(bool m) {
  mute = m;
  Sync();
}

void AudioListener::LateUpdate() {
  if (!gSystem || !transform()) return;
  gSystem->SetListener(ToAudio(transform()->position()), ToAudio(transform()->forward()), ToAudio(transform()->up()));
}

}  // namespace engine
