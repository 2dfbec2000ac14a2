#pragma once
// Small operations many screens share: deep child search, clock text, time stamps, delayed
// calls and the toast.
#include <ctime>
#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Sprite.h"

class GameUtility : public engine::Component {
  VELMAR_COMPONENT(GameUtility)
 public:
  static GameUtility* ist;  // the live instance, or nullptr

  // Depth first: a direct child of that name wins over a deeper one.
  static engine::Transform* FindDeepChild(const engine::Transform* parent, std::string_view childName);
  template <class T> static T* FindDeepChild(const engine::Transform* parent, std::string_view childName) {
    engine::Transform* t = FindDeepChild(parent, childName);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
  }
  // Whole seconds as "mm:ss"; minutes grow past 99 ("100:00").
  static std::string SecondToMinute(int time);
  // Local date and time of a Unix time stamp, and back.
  static std::tm TimeStampToDateTime(long long timeStamp);
  static long long ConvertDateTimeInt(const std::tm& localTime);

  // Runs callBack after `time` seconds of game time. With isInGame the call is dropped when no
  // match controller is running by then (MatchState::ControllerRunning). The call belongs to this object and ends with
  // it.
  static void DelayTime(float time, std::function<void()> callBack, bool isInGame);
  // A readable opaque copy of a downloaded picture (alpha dropped, as RGB) as a whole-picture sprite.
  static std::shared_ptr<engine::Sprite> TextureToSprite(const engine::Texture2D& texture);
  // Shows a short message for 2 s.
  static void CreateDoMoveTips(const std::string& content);

  void Awake() override;
  void OnDestroy() override;

 private:
  int _nextDelay = 0;
};
