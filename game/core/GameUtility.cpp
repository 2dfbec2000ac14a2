/*
 * Gathers helpers that are mostly stateless; only delayed calls need a live component, which
 * registers itself in Awake. DelayTime hands its callback to that component's Invoke, so a call
 * made before Awake is dropped with a warning.
 */
#include "game/core/GameUtility.h"

#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "game/core/GameConst.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIWidgets.h"

GameUtility* GameUtility::ist = nullptr;

void GameUtility::Awake() { ist = this; }
void GameUtility::OnDestroy() {
  // A later instance may have taken over ist in its Awake; the older one must not clear it.
  if (ist == this) ist = nullptr;
}

engine::Transform* GameUtility::FindDeepChild(const engine::Transform* parent, std::string_view childName) {
  if (!parent) return nullptr;
  engine::GameObject* g = parent->gameObject()->FindDeepChild(childName);
  return g ? g->transform() : nullptr;
}

std::string GameUtility::SecondToMinute(int time) {
  // 125 gives 2 and 5, shown as "02:05".
  int minutes = time / 60, seconds = time % 60;
  return fmt::format("{:02d}:{:02d}", minutes, seconds);
}

std::tm GameUtility::TimeStampToDateTime(long long timeStamp) {
  std::time_t t = static_cast<std::time_t>(timeStamp);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

long long GameUtility::ConvertDateTimeInt(const std::tm& localTime) {
  // mktime normalises the fields of its argument, so it works on a copy.
  std::tm copy = localTime;
  copy.tm_isdst = -1;  // let the library decide whether summer time applies
  return static_cast<long long>(std::mktime(&copy));
}

void GameUtility::DelayTime(float time, std::function<void()> callBack, bool isInGame) {
  GameUtility* self = ist;
  if (!self) {
    engine::Log::Warning("DelayTime without a GameUtility object: call dropped");
    return;
  }
  // The counter gives each call its own name, "DelayTime0", "DelayTime1", so pending calls stay
  // distinct.
  std::string name = "DelayTime" + std::to_string(self->_nextDelay++);
  self->Invoke(name, time, [cb = std::move(callBack), isInGame] {
    // Tested when the delay ends, not when the call is scheduled, so a match that stops meanwhile
    // cancels the callback.
    if (isInGame && !GameConst::GetInstance().match.ControllerRunning()) return;
    if (cb) cb();
  });
}

std::shared_ptr<engine::Sprite> GameUtility::TextureToSprite(const engine::Texture2D& texture) {
  auto copy = engine::Texture2D::Solid(texture.width, texture.height, 0xFFFFFFFFu);
  // Both bounds guard against a pixel buffer shorter than width and height imply; pixels not
  // copied stay opaque white.
  for (std::size_t i = 0; i + 3 < texture.pixels.size() && i + 3 < copy->pixels.size(); i += 4) {
    copy->pixels[i] = texture.pixels[i];
    copy->pixels[i + 1] = texture.pixels[i + 1];
    copy->pixels[i + 2] = texture.pixels[i + 2];
    copy->pixels[i + 3] = 255;
  }
  return engine::Sprite::Create(copy);
}

void GameUtility::CreateDoMoveTips(const std::string& content) {
  auto tpl = ResourceManager::GetInstance().GetTips();
  if (!tpl) {
    engine::Log::Warning("toast template missing; message was: {}", content);
    return;
  }
  engine::GameObject* toast = engine::Instantiate(*tpl);
  // Without a Tips component nothing else here would remove the toast, so it is destroyed after
  // the same 2 seconds.
  if (auto* tips = toast->GetComponent<Tips>())
    tips->ShowTips(content, 2.0f);
  else
    engine::Destroy(toast, 2.0);
}
