#pragma once
// An ad of the local network on screen: a banner at its place, or a full-screen creative over
// everything (a picture sequence with a countdown, then a close button). Built from the
// templates the network is given; the creative's canvas is drawn last and takes every pointer.
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "platform/ads/AdNetwork.h"

namespace engine {
class Image;
class Sprite;
class Text;
class GameObject;
}  // namespace engine

namespace ads {

class LocalTestAdNetwork;

class AdCreativeView : public engine::Component {
  VELMAR_COMPONENT(AdCreativeView)
 public:
  // Null (and one log line) when the template is missing.
  static engine::Ref<AdCreativeView> PresentFullScreen(LocalTestAdNetwork& network, AdKind kind);
  static engine::Ref<AdCreativeView> PresentBanner(LocalTestAdNetwork& network, const AdUnit& unit);
  void Place(BannerPosition position);
  void Update() override;

  // Seconds between two pictures of the sequence.
  static constexpr double kPictureSeconds = 2.5;

 private:
  static AdCreativeView* Build(LocalTestAdNetwork& network, const std::string& templatePath);
  LocalTestAdNetwork* _network = nullptr;
  bool _fullScreen = false;
  std::vector<std::shared_ptr<engine::Sprite>> _pictures;
  std::vector<std::shared_ptr<engine::Sprite>> _items;
  engine::Image* _picture = nullptr;
  engine::Image* _item = nullptr;
  engine::Text* _countdown = nullptr;
  engine::GameObject* _close = nullptr;
  double _shownAt = 0;
  std::size_t _shownPicture = 0;
};

// The view's component type; called once from the game's registration.
void RegisterAdComponents();

}  // namespace ads
