#pragma once
// What the volume settings need of an enemy gun: its shot and reload volumes.
namespace platform::ai {

class GunSound {
 public:
  virtual ~GunSound() = default;
  virtual float bulletSoundVolume() const = 0;
  virtual void SetBulletSoundVolume(float v) = 0;
  virtual float reloadVolume() const = 0;
  virtual void SetReloadVolume(float v) = 0;
};

}  // namespace platform::ai
