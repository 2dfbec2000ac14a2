/*
 * Runs the star prompt and turns its answer into a store page or a mail link. A RateButton reports
 * its number to the open RatePlane, which lights the stars and decides which of the two ways
 * applies. The rate and mail buttons then act on that stored decision, closing the prompt before
 * RateManager opens a link. The chosen number and the flags live in the RatePlane, while
 * RateManager keeps no state.
 */
#include "game/menus/Rate.h"

#include <fmt/format.h>

#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "game/core/ArchiveData.h"
#include "game/core/GameUtility.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIMainController.h"
#include "game/core/UIWidgets.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"

#ifndef VELMAR_PACKAGE_ID
// Used only when the build does not define its own package id, as with the feedback address below.
#define VELMAR_PACKAGE_ID "com.orvanegames.velmarstrike"
#endif
#ifndef VELMAR_FEEDBACK_EMAIL
#define VELMAR_FEEDBACK_EMAIL "feedback@orvanegames.com"
#endif

const char* RateManager::PackageId() { return VELMAR_PACKAGE_ID; }
const char* RateManager::FeedbackAddress() { return VELMAR_FEEDBACK_EMAIL; }

RateManager& RateManager::GetInstance() {
  static RateManager manager;
  return manager;
}

std::string RateManager::MyEscapeURL(std::string_view url) {
  std::string out;
  // Reading bytes as unsigned keeps those above 127 positive, so each gives exactly two hex
  // digits. The two UTF-8 bytes of "é" become %C3%A9.
  for (unsigned char c : url) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string RateManager::StoreLink() {
  return std::string("https://play.google.com/store/apps/details?id=") + MyEscapeURL(PackageId());
}

std::string RateManager::MailLink(std::string_view address, std::string_view body) {
  // Each part is escaped by itself, so an & or ? inside the body cannot end its field. The subject
  // comes out as My%20Subject.
  return "mailto:" + MyEscapeURL(address) + "?subject=" + MyEscapeURL("My Subject") + "&body=" + MyEscapeURL(body);
}

void RateManager::RateGame() { engine::Device::OpenURL(StoreLink()); }

void RateManager::SendEmail(const std::string& emailBody) {
  const std::string url = MailLink(FeedbackAddress(), emailBody);
  engine::Log::Info("url to open : {}", url);
  engine::Device::OpenURL(url);
}

// ---- the prompt

RatePlane* RatePlane::instance = nullptr;

void RatePlane::Awake() {
  instance = this;
  _closeBtn = GameUtility::FindDeepChild<engine::Button>(transform(), "Button_Close");
  _rateBtn = GameUtility::FindDeepChild<engine::Button>(transform(), "Button_RateUs");
  _sendEmailBtn = GameUtility::FindDeepChild<engine::Button>(transform(), "Button_SendEmail");
  _textTips = GameUtility::FindDeepChild<engine::Text>(transform(), "Text_StarTips");
  if (engine::Transform* t = GameUtility::FindDeepChild(transform(), "Content")) _content = t->gameObject();
  // The button's own sprite is saved here, before UpdateStarNumState can replace it with the grey
  // one, so it can be put back later.
  if (_sendEmailBtn)
    if (auto* img = _sendEmailBtn->gameObject()->GetComponent<engine::Image>()) _normalSprite = img->sprite;
  _noClickedSprite = ResourceManager::GetInstance().GetGrayBtnSprite();
  EventTriggerListener::OnClickAddListener(
      _closeBtn, [this] { OnClickCloseBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _rateBtn, [this] { OnClickRateBtn(); }, true);
  EventTriggerListener::OnClickAddListener(
      _sendEmailBtn, [this] { OnClickEmailBtn(); }, true);
}

void RatePlane::OnDestroy() {
  // Clears the pointer only if it is still this prompt's, so destroying an old one does not unset
  // a newer one.
  if (instance == this) instance = nullptr;
}

void RatePlane::OnEnable() {
  if (_content) {
    // Starting from zero on each enable makes the opening animation play again. OutBack overshoots
    // full size slightly before settling at 1.
    _content->transform()->SetLocalScale({0, 0, 1});
    platform::tween::DOScale(_content->transform(), 1.0f, 0.5f).SetEase(platform::tween::Ease::OutBack);
  }
  for (engine::Button* b : {_rateBtn, _sendEmailBtn})
    if (b) b->gameObject()->SetActive(true);
  if (_textTips) _textTips->gameObject()->SetActive(true);
  for (auto& star : _starList)
    if (engine::GameObject* g = star.Get()) g->SetActive(false);
}

void RatePlane::UpdateStarNumState(int starNum) {
  // With starNum 3, indexes 0 to 2 light up and 3 and 4 go dark. The cast keeps the comparison
  // signed, so a negative number lights none.
  for (std::size_t i = 0; i < _starList.size(); ++i)
    if (engine::GameObject* g = _starList[i].Get()) g->SetActive(static_cast<int>(i) < starNum);
  isChangeStar = true;
  _starNum = starNum;
  // Three stars select the mail and keep its button normal; four select the store and turn the
  // mail button grey.
  _isNeedSendEmail = RateManager::ChceckIsNeedSendEmail(starNum);
  isToAppStore = !_isNeedSendEmail;
  if (_sendEmailBtn)
    if (auto* img = _sendEmailBtn->gameObject()->GetComponent<engine::Image>())
      img->sprite = _isNeedSendEmail ? _normalSprite : _noClickedSprite;
}

void RatePlane::Close() {
  // Offered by the result screen of a mission; the start scene's pop-up stack may show it too.
  if (UIGameController* game = UIGameController::GetInstance()) {
    // The game controller is asked first and pops whatever is on top. In the branches below, a
    // stack is popped only if this prompt is its top window.
    game->Pop();
  } else if (UIMainController* ui = UIMainController::GetInstance()) {
    if (ui->GetCurrentHTTPUIType() == UIType::RatePlane)
      ui->HttpPop();
    else if (ui->GetCurrentUIType() == UIType::RatePlane)
      ui->Pop();
  }
}

void RatePlane::OnClickRateBtn() {
  Close();
  // Four or five stars open the store and mark the game as rated. One to three only mark it. If no
  // star was pressed, both conditions fail and the prompt just closes.
  if (isToAppStore && _starNum >= 4) {
    RateManager::GetInstance().RateGame();
    ArchiveData::GetInstance().SetRateUs();
  } else if (isChangeStar && _starNum >= 1) {
    ArchiveData::GetInstance().SetRateUs();
  }
}

void RatePlane::OnClickEmailBtn() {
  // The flag starts true, so a mail can be sent before any star is chosen. After four or five
  // stars the press does nothing and the prompt stays open.
  if (!_isNeedSendEmail) return;
  Close();
  RateManager::GetInstance().SendEmail("My Body");
}

void RatePlane::OnClickCloseBtn() { Close(); }

void RateButton::Awake() {
  EventTriggerListener::OnClickAddListener(
      GetComponent<engine::Button>(),
      [this] {
        // The prompt is looked up at the moment of the press, so it does not matter whether the
        // button or the prompt woke first.
        if (RatePlane::instance) RatePlane::instance->UpdateStarNumState(starNum);
      },
      true);
}

void RegisterRateComponents() {
  auto& r = engine::ComponentRegistry::Get();
  r.Register<RatePlane>();
  r.Register<RateButton>();
}
