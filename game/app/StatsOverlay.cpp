/*
 * Draws a small panel of performance figures over the game. Tick handles the key and the timed
 * refresh, SetShown builds the objects when first needed and switches them on or off, and Build
 * makes a canvas that survives scene loads.
 */
#include "game/app/StatsOverlay.h"

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/stats/Stats.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {
RectTransform* MakeRect(GameObject* g) {
  // The object takes ownership of the new transform, so it is read back as a plain pointer.
  g->ReplaceTransform(std::make_unique<RectTransform>());
  return static_cast<RectTransform*>(g->transform());
}
}  // namespace

void StatsOverlay::Build() {
  GameObject* root = GameObject::Create("StatsOverlay");
  World::Get().DontDestroyOnLoad(root);
  MakeRect(root);
  Canvas* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = 32000;  // above every screen of the game
  CanvasScaler* scaler = root->AddComponent<CanvasScaler>();
  scaler->matchWidthOrHeight = 0.5f;

  GameObject* panel = GameObject::Create("Panel", root->transform());
  RectTransform* pr = MakeRect(panel);
  // Anchors and pivot share the top left corner, so the position below is a margin of 8 units from
  // each edge.
  pr->anchorMin = pr->anchorMax = pr->pivot = {0.0f, 1.0f};
  pr->anchoredPosition = {8.0f, -8.0f};
  pr->sizeDelta = {900.0f, 96.0f};
  Image* back = panel->AddComponent<Image>();
  back->color = Color(0.0f, 0.0f, 0.0f, 0.6f);
  // Neither panel nor text takes part in hit tests, so taps reach the game's own buttons
  // underneath.
  back->raycastTarget = false;

  GameObject* label = GameObject::Create("Text_Stats", panel->transform());
  RectTransform* lr = MakeRect(label);
  lr->anchorMin = {0.0f, 0.0f};
  lr->anchorMax = {1.0f, 1.0f};
  lr->sizeDelta = {-16.0f, -12.0f};
  Text* text = label->AddComponent<Text>();
  text->fontSize = 16;
  text->richText = false;
  text->raycastTarget = false;
  _root = root;
  _text = text;
}

void StatsOverlay::SetShown(bool shown) {
  _shown = shown;
  if (shown && !_root) Build();
  if (GameObject* g = _root.Get()) g->SetActive(shown);
  // Zero makes the next Tick refresh at once instead of showing old figures for up to a quarter of
  // a second.
  _nextRefresh = 0.0;
}

void StatsOverlay::Tick() {
  // Read before the early return, or a hidden panel could not be brought back.
  if (Input::GetKeyDown("f3")) SetShown(!_shown);
  if (!_shown || Time::unscaledTime < _nextRefresh) return;
  _nextRefresh = Time::unscaledTime + 0.25;
  if (Text* t = _text.Get()) t->text = Stats::ToText(Stats::Report(60));
}
