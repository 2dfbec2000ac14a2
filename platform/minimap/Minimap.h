#pragma once
// The corner map. A scene says what its picture shows (MinimapArea: the picture and the world
// rectangle it covers); objects that should appear carry a MinimapMarker; the Minimap element of
// the interface draws the picture, the player's arrow and up to `maxMarkers` markers.
//
// A marker with `onlyInSight` shows while the player has a clear line to it (enemies); others
// always show (bombs). RemoveMarker takes an object's marker off the map for good (a death, a
// defused bomb).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/core/Reflection.h"

namespace engine {
class Texture2D;
class Image;
class RawImage;
class RectTransform;
}  // namespace engine

namespace platform::minimap {

class MinimapArea : public engine::Component {
  VELMAR_COMPONENT(MinimapArea)
 public:
  std::shared_ptr<engine::Texture2D> picture;
  glm::vec2 worldMin{-50.0f, -50.0f};  // x, z of the picture's bottom-left corner
  glm::vec2 worldMax{50.0f, 50.0f};    // x, z of its top-right corner
  static void DeclareFields(engine::Fields<MinimapArea>& f);
  static MinimapArea* Current();
  void OnEnable() override;
  void OnDisable() override;
};

enum class MarkerKind { Enemy, Bomb, Objective };

class MinimapMarker : public engine::Component {
  VELMAR_COMPONENT(MinimapMarker)
 public:
  MarkerKind kind = MarkerKind::Enemy;
  bool onlyInSight = true;
  float sightHeight = 1.2f;  // m above the object's origin that the player must see
  static void DeclareFields(engine::Fields<MinimapMarker>& f);
  bool removed() const { return _removed; }
  bool inSight() const { return _inSight; }
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Minimap;
  bool _removed = false;
  bool _inSight = false;
};

class Minimap : public engine::Component {
  VELMAR_COMPONENT(Minimap)
 public:
  std::string playerTag = "Player";
  float sightRange = 60.0f;         // m
  float sightCheckInterval = 0.2f;  // s
  int sightMask = -1;               // what blocks the player's view
  engine::Color enemyColor{0.9f, 0.2f, 0.18f, 1.0f};
  engine::Color bombColor{0.95f, 0.64f, 0.23f, 1.0f};
  engine::Color playerColor{1.0f, 1.0f, 1.0f, 1.0f};
  static void DeclareFields(engine::Fields<Minimap>& f);

  // Takes the object's marker (on it or below it) off the map; nothing when it has none.
  static void RemoveMarker(engine::GameObject* obj);
  static constexpr int kMaxMarkers = 24;
  int shownMarkers() const { return _shown; }
  // Where a world point lands on the map, 0..1 from the bottom-left corner.
  glm::vec2 MapPoint(glm::vec3 world) const;

  void Awake() override;
  void LateUpdate() override;

 private:
  void Build();
  void UpdateSight();
  engine::RawImage* _picture = nullptr;
  engine::RectTransform* _arrow = nullptr;
  std::array<engine::Image*, kMaxMarkers> _dots{};
  engine::Ref<MinimapArea> _area;
  float _sightClock = 0.0f;
  int _shown = 0;
};

const std::vector<MinimapMarker*>& Markers();
void RegisterComponents();

}  // namespace platform::minimap
