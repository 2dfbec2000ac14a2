#pragma once
// The rating prompt: one to five stars; good ratings go to the store page, others to a
// feedback mail.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/core/UIBaseWindow.h"

class RateManager {
 public:
  static RateManager& GetInstance();
  // Fewer than four stars ask for a mail rather than a store rating.
  static bool ChceckIsNeedSendEmail(int starNum) { return starNum < 4; }
  // The store page of this game. A desktop has no handler for market:// links, so it opens the
  // https page of the same listing.
  void RateGame();
  void SendEmail(const std::string& emailBody);
  // Percent-encoding of everything but unreserved characters; spaces become %20, never '+'.
  static std::string MyEscapeURL(std::string_view url);
  static std::string StoreLink();
  static std::string MailLink(std::string_view address, std::string_view body);

  static const char* PackageId();
  static const char* FeedbackAddress();
};

class RatePlane : public UIBaseWindow {
  VELMAR_COMPONENT(RatePlane)
 public:
  static RatePlane* instance;
  std::vector<engine::Ref<engine::GameObject>> _starList;  // the five star images, in order
  static void DeclareFields(engine::Fields<RatePlane>& f) { f("_starList", &RatePlane::_starList); }
  bool isToAppStore = false;
  bool isChangeStar = false;

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  void UpdateStarNumState(int starNum);
  void OnClickRateBtn();
  void OnClickEmailBtn();
  void OnClickCloseBtn();
  int StarNum() const { return _starNum; }

 private:
  void Close();
  engine::Button* _closeBtn = nullptr;
  engine::Button* _rateBtn = nullptr;
  engine::Button* _sendEmailBtn = nullptr;
  engine::Text* _textTips = nullptr;
  engine::GameObject* _content = nullptr;
  std::shared_ptr<engine::Sprite> _normalSprite, _noClickedSprite;
  bool _isNeedSendEmail = true;
  int _starNum = 0;
};

class RateButton : public engine::Component {
  VELMAR_COMPONENT(RateButton)
 public:
  int starNum = 1;
  static void DeclareFields(engine::Fields<RateButton>& f) { f("starNum", &RateButton::starNum); }
  void Awake() override;
};

void RegisterRateComponents();
