/*
 * Binds buttons and toggles to callbacks, shows the toast, fits the canvas to the screen and
 * drives the ripple, blink and gradient effects. The pieces do not depend on each other; named
 * timers remove the toast, spawn the ripples and step the blinking. Objects found in a template
 * may be missing, so they are tested before use. Tips has to be awake before ShowTips, because
 * Awake finds the text that ShowTips fills.
 */
#include "game/core/UIWidgets.h"

#include "engine/core/Device.h"
#include "engine/core/Templates.h"
#include "engine/ui/Canvas.h"
#include <algorithm>
#include <cmath>

#include "game/core/AudioManager.h"
#include "game/core/DelayDestroy.h"
#include "game/core/GameConfig.h"
#include "game/core/GameUtility.h"
#include "game/core/UIMainController.h"
#include "platform/tween/Ease.h"
#include "platform/tween/UiTweens.h"

using namespace engine;

void EventTriggerListener::OnClickAddListener(Button* button, std::function<void()> listener, bool isNeedClickAudio) {
  if (!button) return;
  // The lambda owns the listener and lives as long as the button's click list, so whatever the
  // listener captured must live that long too.
  button->onClick.AddListener([listener = std::move(listener), isNeedClickAudio] {
    if (isNeedClickAudio && AudioManager::Instance) AudioManager::Instance->PlayEffect(SoundType::Sound_Button);
    if (listener) listener();
  });
}

void EventTriggerListener::OnToggleValueChangedListener(Toggle* toggle, std::function<void(bool)> listener, bool) {
  if (!toggle) return;
  toggle->onValueChanged.AddListener([listener = std::move(listener)](bool on) {
    if (listener) listener(on);
  });
}

// ---- toast

void Tips::Awake() { _content = GameUtility::FindDeepChild<Text>(transform(), "Text_Content"); }

void Tips::OnEnable() {
  UIMainController* ui = UIMainController::GetInstance();
  // The layers are ensured before uiRootHelp is read, so that the first toast of a scene can find
  // its layer.
  if (ui) ui->EnsureLayers();
  Transform* layer = ui && ui->uiRootHelp ? ui->uiRootHelp->transform() : nullptr;
  // In a battle the toast goes over the HUD, on the battle's window layer.
  if (!layer)
    if (UIGameController* game = UIGameController::GetInstance(); game && game->UIFrontMain)
      layer = game->UIFrontMain->transform();
  if (!layer) return;
  // The scale, position and rotation are reset after the move because they are relative to the new
  // parent. Being the last sibling draws the toast over the rest of the layer.
  transform()->SetParent(layer, false);
  transform()->SetAsLastSibling();
  transform()->SetLocalScale(glm::vec3(1.0f));
  transform()->SetLocalPosition(glm::vec3(0.0f));
  transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
}

void Tips::ShowTips(const std::string& content, float waittingTime) {
  if (_content) {
    _content->text = content;
    // A long message makes the toast taller rather than losing its end.
    auto* box = dynamic_cast<RectTransform*>(transform());
    auto* inner = dynamic_cast<RectTransform*>(_content->transform());
    if (box && inner && inner->rect().width > 0.0f) {
      // The margin is what the box has beyond its text. With a box 80 high, a text area of 60 and
      // a text that needs 100, the margin is 20 and the box grows to 120. A short text leaves the
      // height alone.
      const float margin = box->rect().height - inner->rect().height;
      const float need = _content->PreferredSize().y + margin;
      if (need > box->sizeDelta.y) box->sizeDelta.y = need;
    }
  }
  Invoke("Remove", waittingTime, [this] { Destroy(gameObject()); });
}

// ---- aspect

void UIAdaptation::Start() {
  auto* scaler = GetComponent<CanvasScaler>();
  if (!scaler) return;
  // The casts keep the fraction: 2400 by 1080 gives 2.22, where integer division would give 2.
  float ratio = static_cast<float>(Device::screenWidth()) / static_cast<float>(Device::screenHeight());
  scaler->matchWidthOrHeight = ratio > GameConfig::standard_aspect ? 1.0f : 0.0f;
}

// ---- ripples

void DoScaleAnimation::DeclareFields(Fields<DoScaleAnimation>& f) {
  f("time", &DoScaleAnimation::time)("alphaNum", &DoScaleAnimation::alphaNum)(
      "targetScale", &DoScaleAnimation::targetScale)("invokeTime", &DoScaleAnimation::invokeTime);
  f.Enum("targetEase", &DoScaleAnimation::targetEase,
         {{"Linear", platform::tween::Ease::Linear},
          {"OutQuad", platform::tween::Ease::OutQuad},
          {"InOutQuad", platform::tween::Ease::InOutQuad},
          {"OutCubic", platform::tween::Ease::OutCubic},
          {"OutBack", platform::tween::Ease::OutBack},
          {"InOutSine", platform::tween::Ease::InOutSine}});
}

void DoScaleAnimation::Awake() {
  // Without a second child createImg stays as it was, and Ripple then spawns nothing while its
  // timer goes on.
  if (Transform* second = transform()->GetChild(1)) createImg = second->gameObject()->GetComponent<Image>();
  Invoke("Ripple", invokeTime, [this] { Ripple(); });
}

void DoScaleAnimation::Ripple() {
  // The next ripple is booked first, so the early return below does not end the chain. By default
  // a ripple lasts 1.5 s and a new one starts each second, so two overlap for half a second.
  Invoke("Ripple", invokeTime, [this] { Ripple(); });
  if (!createImg) return;
  GameObject* copy = Instantiate(*createImg->gameObject(), createImg->transform()->parent());
  copy->SetActive(true);
  copy->transform()->SetLocalPosition(glm::vec3(0.0f));
  copy->transform()->SetLocalScale(glm::vec3(1.0f));
  copy->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
  auto* img = copy->GetComponent<Image>();
  img->color = Color(1, 1, 1, alphaNum);
  platform::tween::DOScale(copy->transform(), glm::vec3(targetScale), time).SetEase(targetEase);
  platform::tween::DOFade(img, 0.0f, time).SetEase(platform::tween::Ease::Linear);
  // The copy goes when its fade ends; otherwise invisible copies would pile up under the parent.
  copy->AddComponent<DestroyObj>()->DestroySelfObj(time);
}

// ---- blinking

void ArrowColor::Awake() { _changeColorImg = GetComponent<Image>(); }

void ArrowColor::OnEnable() {
  // Restarting the count makes the blink begin in the same phase after each enable.
  _changeTimes = 0;
  InvokeRepeating("Tick", 0.5, 0.5, [this] { Tick(); });
}

void ArrowColor::OnDisable() { CancelInvoke("Tick"); }

void ArrowColor::Tick() {
  // With isToUnOpaque the ticks 0, 2, 4 are faded; without it the ticks 1, 3, 5 are, so the first
  // tick gives white.
  bool faded = isToUnOpaque ? (_changeTimes % 2 == 0) : (_changeTimes % 2 == 1);
  // Opaque white minus 150/255 of alpha: the usual engines clamp it to 105/255.
  if (_changeColorImg) _changeColorImg->color = faded ? Color(1, 1, 1, 105.0f / 255.0f) : Color::White();
  ++_changeTimes;
}

// ---- gradient

void TextVerticalGradientTwoColor::ModifyMesh(UiMesh& mesh, const Rect&) {
  // Corners run clockwise from the top-left: 0 and 1 are the top edge, 2 and 3 the bottom.
  auto to8 = [](const Color& c) {
    // Clamps and rounds to steps of 1/255: 0.5 becomes 128/255, about 0.502.
    auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
    return glm::vec4(q(c.r), q(c.g), q(c.b), q(c.a));
  };
  glm::vec4 top = to8(colorTop), bottom = to8(colorBottom);
  // The corner colours are replaced, alpha included, so the text's own colour no longer shows.
  for (UiQuad& quad : mesh.quads) {
    quad.color[0] = quad.color[1] = top;
    quad.color[2] = quad.color[3] = bottom;
  }
}
