/*
 * Keeps one process-wide list of enabled markers and one current area, and draws them each frame
 * as an arrow and dots over the area's picture. Awake builds a fixed pool of dot images once.
 * LateUpdate then fetches the area if none is held, refreshes the markers' sight flags on a timer,
 * moves the arrow and hands pool dots to the markers that qualify. MapPoint turns world x and z
 * into 0..1 fractions, which are scaled by the element's size.
 */
#include "platform/minimap/Minimap.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRegistration.h"

namespace platform::minimap {

using namespace engine;

namespace {
// The list holds plain pointers and owns nothing, so a marker has to leave it in OnDisable.
std::vector<MinimapMarker*>& List() {
  static std::vector<MinimapMarker*> v;
  return v;
}
Ref<MinimapArea>& CurrentArea() {
  static Ref<MinimapArea> a;
  return a;
}
}  // namespace

const std::vector<MinimapMarker*>& Markers() { return List(); }

// ---- area ----

void MinimapArea::DeclareFields(Fields<MinimapArea>& f) {
  f("picture", &MinimapArea::picture)("worldMin", &MinimapArea::worldMin)("worldMax", &MinimapArea::worldMax);
}
MinimapArea* MinimapArea::Current() { return CurrentArea().Get(); }
void MinimapArea::OnEnable() { CurrentArea() = this; }
void MinimapArea::OnDisable() {
  // Only the current area clears the slot: if B is enabled before A is disabled, A's OnDisable
  // leaves B in place.
  if (CurrentArea().Get() == this) CurrentArea() = nullptr;
}

// ---- markers ----

void MinimapMarker::DeclareFields(Fields<MinimapMarker>& f) {
  f.Enum("kind", &MinimapMarker::kind,
         {{"Enemy", MarkerKind::Enemy}, {"Bomb", MarkerKind::Bomb}, {"Objective", MarkerKind::Objective}})(
      "onlyInSight", &MinimapMarker::onlyInSight)("sightHeight", &MinimapMarker::sightHeight);
}
void MinimapMarker::OnEnable() {
  auto& v = List();
  if (v.capacity() == 0) v.reserve(64);
  // The search keeps a marker from being listed twice, and a removed one stays off even when its
  // object is enabled again.
  if (!_removed && std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}
void MinimapMarker::OnDisable() { std::erase(List(), this); }

void Minimap::RemoveMarker(GameObject* obj) {
  if (!obj) return;
  if (auto* m = obj->GetComponentInChildren<MinimapMarker>(true)) {
    // Erasing alone would not last, since the next OnEnable would list the marker again; the flag
    // prevents that.
    m->_removed = true;
    std::erase(List(), m);
  }
}

// ---- the map ----

void Minimap::DeclareFields(Fields<Minimap>& f) {
  f("playerTag", &Minimap::playerTag)("sightRange", &Minimap::sightRange)(
      "sightCheckInterval", &Minimap::sightCheckInterval)("sightMask", &Minimap::sightMask)(
      "enemyColor", &Minimap::enemyColor)("bombColor", &Minimap::bombColor)("playerColor", &Minimap::playerColor);
}

void Minimap::Awake() { Build(); }

void Minimap::Build() {
  _picture = GetComponent<RawImage>();
  auto make = [this](const char* name, glm::vec2 size, Color c) {
    GameObject* g = CreateUiObject(name, transform());
    auto* rt = static_cast<RectTransform*>(g->transform());
    // Both anchors sit in the bottom-left corner, so anchoredPosition counts from there, as
    // MapPoint's fractions do.
    rt->anchorMin = rt->anchorMax = {0.0f, 0.0f};
    rt->sizeDelta = size;
    auto* img = g->AddComponent<Image>();
    img->color = c;
    img->raycastTarget = false;
    return img;
  };
  for (int i = 0; i < kMaxMarkers; ++i) {
    _dots[static_cast<std::size_t>(i)] = make("Marker", {7, 7}, enemyColor);
    _dots[static_cast<std::size_t>(i)]->gameObject()->SetActive(false);
  }
  // The player: a square with a nose that points where the view looks.
  Image* body = make("Player", {9, 9}, playerColor);
  _arrow = static_cast<RectTransform*>(body->transform());
  // A child of the arrow, so turning the arrow turns the nose with it.
  GameObject* nose = CreateUiObject("Heading", _arrow);
  auto* nrt = static_cast<RectTransform*>(nose->transform());
  nrt->sizeDelta = {4, 8};
  nrt->anchoredPosition = {0, 7};
  auto* ni = nose->AddComponent<Image>();
  ni->color = playerColor;
  ni->raycastTarget = false;
}

glm::vec2 Minimap::MapPoint(glm::vec3 world) const {
  MinimapArea* a = _area.Get();
  if (!a) return {0.5f, 0.5f};
  glm::vec2 span = a->worldMax - a->worldMin;
  // With the default area of -50..50, x = 25 and z = -50 give (0.75, 0). Points outside the area
  // fall outside 0..1; the caller decides whether to clamp or skip them.
  return {(world.x - a->worldMin.x) / span.x, (world.z - a->worldMin.y) / span.y};
}

void Minimap::UpdateSight() {
  GameObject* player = GameObject::FindWithTag(playerTag);
  // Without a player the flags keep their last values.
  if (!player) return;
  glm::vec3 eye = player->transform()->position() + glm::vec3(0, 1.6f, 0);
  for (MinimapMarker* m : List()) {
    if (!m->onlyInSight) continue;
    glm::vec3 at = m->transform()->position() + glm::vec3(0, m->sightHeight, 0);
    glm::vec3 d = at - eye;
    float n = glm::length(d);
    // Cleared first, so each early exit below leaves the marker out of sight.
    m->_inSight = false;
    // The lower limit also keeps d / n from dividing by zero.
    if (n > sightRange || n < 1e-3f) continue;
    RaycastHit hit;
    // The ray goes 0.3 m past the sight point to reach a surface just behind it: 10 m away means a
    // 10.3 m ray. Hitting nothing counts as unseen, so the object needs something the ray can hit.
    if (!Physics::Raycast(eye, d / n, hit, n + 0.3f, static_cast<std::uint32_t>(sightMask))) continue;
    // The ray may strike a child of the marked object, so the parents are climbed; a wall's chain
    // never reaches it.
    for (GameObject* o = hit.gameObject; o; o = o->parent())
      if (o == m->gameObject()) m->_inSight = true;
  }
}

void Minimap::LateUpdate() {
  if (!_area.Get()) {
    _area = MinimapArea::Current();
    if (MinimapArea* a = _area.Get(); a && _picture) _picture->texture = a->picture;
  }
  auto* self = static_cast<RectTransform*>(transform());
  glm::vec2 size = self->sizeDelta;
  _sightClock -= Time::deltaTime;
  // The clock starts at zero, so the first frame checks at once; after that a flag can be about
  // sightCheckInterval old.
  if (_sightClock <= 0.0f) {
    _sightClock = sightCheckInterval;
    UpdateSight();
  }
  if (GameObject* p = GameObject::FindWithTag(playerTag)) {
    // Clamped, so a player outside the area keeps the arrow on the map's edge, while markers
    // outside are skipped.
    glm::vec2 q = glm::clamp(MapPoint(p->transform()->position()), glm::vec2(0.0f), glm::vec2(1.0f));
    _arrow->anchoredPosition = q * size;
    // Map up is world +Z; the arrow turns clockwise with the view's yaw.
    _arrow->SetLocalEulerAngles({0, 0, -p->transform()->eulerAngles().y});
  }
  _shown = 0;
  for (MinimapMarker* m : List()) {
    // When the pool is used up, the markers enabled last are the ones left out.
    if (_shown >= kMaxMarkers) break;
    if (m->onlyInSight && !m->_inSight) continue;
    glm::vec2 q = MapPoint(m->transform()->position());
    if (q.x < 0 || q.y < 0 || q.x > 1 || q.y > 1) continue;
    Image* dot = _dots[static_cast<std::size_t>(_shown++)];
    dot->color = m->kind == MarkerKind::Enemy ? enemyColor : bombColor;
    static_cast<RectTransform*>(dot->transform())->anchoredPosition = q * size;
    if (!dot->gameObject()->activeSelf()) dot->gameObject()->SetActive(true);
  }
  // Hides dots left over from a fuller frame: after five dots, a frame with three turns off 3 and
  // 4.
  for (int i = _shown; i < kMaxMarkers; ++i)
    if (_dots[static_cast<std::size_t>(i)]->gameObject()->activeSelf())
      _dots[static_cast<std::size_t>(i)]->gameObject()->SetActive(false);
}

void RegisterComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<MinimapArea>();
  r.Register<MinimapMarker>();
  r.Register<Minimap>();
}

}  // namespace platform::minimap
