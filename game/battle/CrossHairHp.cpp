/*
 * Each frame a ray from the main camera finds what the player aims at, and the label shows that
 * soldier's health or is switched off. Track only stores the object that was hit; Update looks up
 * the soldier from it and writes the text. The target is cleared before each new ray, so a miss
 * leaves none.
 */
#include "game/battle/CrossHairHp.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/physics/PhysicsComponents.h"
#include "engine/render/SceneRendering.h"
#include "engine/ui/Text.h"
#include "game/battle/AIPlayer.h"

using namespace engine;

void CrossHairHp::DeclareFields(Fields<CrossHairHp>& f) {
  f("nameLable", &CrossHairHp::nameLable)("enemyMask", &CrossHairHp::enemyMask)(
      "AssistedTargetingRadius", &CrossHairHp::AssistedTargetingRadius)("range", &CrossHairHp::range);
}

std::string CrossHairHp::FormatHealth(float percent) {
  // Rounding comes before the zero test: 55.6 gives "HP: 56%", while 0.4 rounds to 0 and gives
  // "HP: %".
  const long rounded = std::lround(percent);
  return rounded == 0 ? std::string("HP: %") : fmt::format("HP: {}%", rounded);
}

void CrossHairHp::Awake() {
  if (!nameLable) nameLable = GetComponent<Text>();
}

void CrossHairHp::Track() {
  m_CurrentTrackedEnemy = nullptr;
  Camera* cam = Camera::main();
  if (!cam) return;
  const glm::vec3 origin = cam->transform()->position();
  const glm::vec3 forward = cam->transform()->forward();
  // The shot's own test: an enemy behind a wall is not under the crosshair.
  RaycastHit hit;
  if (!Physics::Raycast(origin, forward, hit, range, physics::layers::kPlayerShotMask)) return;
  GameObject* g = hit.collider ? hit.collider->gameObject() : nullptr;
  if (g && g->GetComponentInParent<AIPlayer>()) m_CurrentTrackedEnemy = g;
}

void CrossHairHp::Update() {
  Track();
  Text* label = nameLable.Get();
  if (!label) return;
  GameObject* tracked = m_CurrentTrackedEnemy.Get();
  if (label->enabled() != (tracked != nullptr)) label->SetEnabled(tracked != nullptr);
  if (!tracked) return;
  // A body part answers through its soldier; a dead one (AI_Player cleared) shows nothing.
  AIPlayer* ai = tracked->GetComponentInParent<AIPlayer>();
  if (!ai || !ai->AI_Player) {
    if (!label->text.empty()) label->text.clear();
    return;
  }
  char buffer[24];
  const long rounded = std::lround(ai->GetHealthPrecent());
  // format_to_n cuts at the buffer's size but reports the full length, hence the min below. The
  // text is assigned only when it differs, so an unchanged percentage leaves the label untouched.
  auto r = rounded == 0 ? fmt::format_to_n(buffer, sizeof buffer, "HP: %")
                        : fmt::format_to_n(buffer, sizeof buffer, "HP: {}%", rounded);
  std::string_view s(buffer, std::min<std::size_t>(r.size, sizeof buffer));
  if (label->text != s) label->text.assign(s.data(), s.size());
}
