/*
 * Draws the local network's ads from templates and animates them. Build does the part common to
 * both kinds: it instantiates the template, loads the sprites and finds the child objects by path.
 * The two Present functions then add the close button or the banner's size and place. Update runs
 * the slideshow and, for a full-screen ad, reads the remaining time from the network. Closing goes
 * through the network's CloseShowing, which destroys the view, so the view does not remove itself.
 */
#include "platform/ads/AdCreativeView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "platform/ads/LocalTestAdNetwork.h"

namespace ads {

namespace {
engine::GameObject* Child(engine::GameObject* root, std::string_view path) {
  engine::Transform* t = root->transform()->Find(path);
  return t ? t->gameObject() : nullptr;
}
}  // namespace

AdCreativeView* AdCreativeView::Build(LocalTestAdNetwork& network, const std::string& templatePath) {
  auto t = engine::Resources::Load<engine::Template>(templatePath);
  if (!t) return nullptr;
  engine::GameObject* root = engine::Instantiate(*t);
  // The ad outlives a scene change, so the network has to destroy this object itself.
  engine::DontDestroyOnLoad(root);
  auto* view = root->GetComponent<AdCreativeView>();
  if (!view) view = root->AddComponent<AdCreativeView>();
  view->_network = &network;
  view->_shownAt = engine::Time::unscaledTime;
  // Pictures that do not load are skipped, so the lists may be shorter than the configured paths
  // or empty; Update checks for that before taking a remainder by their size.
  for (const std::string& path : network.creativePictures)
    if (auto s = engine::Resources::Load<engine::Sprite>(path)) view->_pictures.push_back(std::move(s));
  for (const std::string& path : network.creativeItems)
    if (auto s = engine::Resources::Load<engine::Sprite>(path)) view->_items.push_back(std::move(s));
  if (engine::GameObject* p = Child(root, "Frame/Image_Picture")) view->_picture = p->GetComponent<engine::Image>();
  if (engine::GameObject* i = Child(root, "Frame/Panel_Item/Image_Item"))
    view->_item = i->GetComponent<engine::Image>();
  if (engine::GameObject* c = Child(root, "Frame/Text_Countdown")) view->_countdown = c->GetComponent<engine::Text>();
  view->_close = Child(root, "Frame/Button_Close");
  if (view->_picture && !view->_pictures.empty()) view->_picture->sprite = view->_pictures.front();
  if (view->_item && !view->_items.empty()) view->_item->sprite = view->_items.front();
  return view;
}

engine::Ref<AdCreativeView> AdCreativeView::PresentFullScreen(LocalTestAdNetwork& network, AdKind kind) {
  AdCreativeView* view = Build(network, network.fullScreenTemplate);
  if (!view) return {};
  view->_fullScreen = true;
  (void)kind;
  if (view->_close) {
    view->_close->SetActive(false);
    if (auto* b = view->_close->GetComponent<engine::Button>()) {
      LocalTestAdNetwork* n = &network;
      b->onClick.AddListener([n] { n->CloseShowing(); });
    }
  }
  // Sets the countdown and the first scale at once instead of waiting for the next frame's Update.
  view->Update();
  return view;
}

engine::Ref<AdCreativeView> AdCreativeView::PresentBanner(LocalTestAdNetwork& network, const AdUnit& unit) {
  AdCreativeView* view = Build(network, network.bannerTemplate);
  if (!view) return {};
  engine::GameObject* frame = Child(view->gameObject(), "Frame");
  if (auto* rect = frame ? dynamic_cast<engine::RectTransform*>(frame->transform()) : nullptr) {
    switch (unit.size) {
      case BannerSize::Standard: rect->sizeDelta = {640, 100}; break;
      case BannerSize::Rectangle: rect->sizeDelta = {600, 500}; break;
      case BannerSize::AdaptiveFullWidth: rect->sizeDelta = {1334, 110}; break;
    }
  }
  view->Place(unit.position);
  return view;
}

void AdCreativeView::Place(BannerPosition position) {
  engine::GameObject* frame = Child(gameObject(), "Frame");
  auto* rect = frame ? dynamic_cast<engine::RectTransform*>(frame->transform()) : nullptr;
  if (!rect || _fullScreen) return;
  float y = position == BannerPosition::Top ? 1.0f : position == BannerPosition::Bottom ? 0.0f : 0.5f;
  // Anchors and pivot share one point, so a zero offset sets the frame flush with the edge: with y
  // = 1 its top edge meets the parent's top.
  rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, y};
  rect->anchoredPosition = {0.0f, 0.0f};
}

void AdCreativeView::Update() {
  double shown = engine::Time::unscaledTime - _shownAt;
  // A slow push-in on the backdrop, and the next item every few seconds, growing in.
  std::size_t step = static_cast<std::size_t>(shown / kPictureSeconds);
  // Six seconds in, step is 2 and phase is 0.4: two intervals of 2.5 s are over and the third is
  // 40% done.
  double phase = std::fmod(shown, kPictureSeconds) / kPictureSeconds;
  if (_picture && !_pictures.empty()) {
    // The backdrop changes at half the items' pace, every 5 s: with two or more pictures, steps 0
    // and 1 use picture 0, steps 2 and 3 picture 1. The zoom runs from 1.0 towards 1.08 over the
    // same 5 s and starts again with the next picture.
    _picture->sprite = _pictures[(shown / (kPictureSeconds * 2.0) > 0 ? step / 2 : 0) % _pictures.size()];
    float zoom = 1.0f + 0.08f * static_cast<float>(std::fmod(shown, kPictureSeconds * 2.0) / (kPictureSeconds * 2.0));
    _picture->transform()->SetLocalScale({zoom, zoom, 1.0f});
  }
  if (_item && !_items.empty()) {
    if (step != _shownPicture) {
      _shownPicture = step;
      _item->sprite = _items[step % _items.size()];
    }
    // Growth is over after a quarter of the interval, 0.625 s, and the item then rests at full
    // size.
    float grow = 0.85f + 0.15f * static_cast<float>(std::min(1.0, phase * 4.0));
    _item->transform()->SetLocalScale({grow, grow, 1.0f});
  }
  if (!_fullScreen || !_network) return;
  double remaining = _network->RemainingSeconds();
  if (_countdown) {
    _countdown->gameObject()->SetActive(remaining > 0);
    // Rounded up, so 0.2 s left still reads 1 and the text is hidden once nothing is left.
    _countdown->text = std::to_string(static_cast<int>(std::ceil(remaining)));
  }
  if (_close && remaining <= 0 && !_close->activeSelf()) _close->SetActive(true);
  // As on a phone, the back key closes the ad once it may be closed.
  if (_close && _close->activeSelf() && engine::Input::GetBackKeyDown()) _network->CloseShowing();
}

void RegisterAdComponents() { engine::ComponentRegistry::Get().Register<AdCreativeView>(); }

}  // namespace ads
