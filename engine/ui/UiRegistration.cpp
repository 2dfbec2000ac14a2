#include "engine/ui/UiRegistration.h"

#include "engine/core/Reflection.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine {

void RegisterUiComponents() {
  auto& r = ComponentRegistry::Get();
  if (r.Find("RectTransform")) return;
  r.Register<RectTransform>();
  r.Register<Canvas>();
  r.Register<CanvasScaler>();
  r.Register<CanvasGroup>();
  r.Register<Image>();
  r.Register<RawImage>();
  r.Register<Text>();
  r.Register<Shadow>();
  r.Register<VerticalGradient>();
  r.Register<Mask>();
  r.Register<RectMask2D>();
  r.Register<Button>();
  r.Register<Toggle>();
  r.Register<ToggleGroup>();
  r.Register<Slider>();
  r.Register<ScrollRect>();
  r.Register<InputField>();
  r.Register<GridLayoutGroup>();
  r.Register<HorizontalLayoutGroup>();
  r.Register<VerticalLayoutGroup>();
  r.Register<ContentSizeFitter>();
  r.Register<EventSystem>();
  RegisterUiAssetLoaders();
}

GameObject* CreateUiObject(const char* name, Transform* parent) {
  // Swapping the transform of a live object would leave the old one in the world's lists, so
  // the object is born under an inactive holder, gets its rect there, and then moves.
  static Ref<GameObject> holder;
  if (!holder) {
    GameObject* h = GameObject::Create("[ui-holder]");
    h->SetActive(false);
    holder = h;
  }
  GameObject* g = GameObject::Create(name, holder->transform());
  g->ReplaceTransform(std::make_unique<RectTransform>());
  g->transform()->SetParent(parent, false);
  return g;
}

}  // namespace engine
