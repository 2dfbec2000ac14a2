/*
 * Brings the game from launch to the start scene and switches scenes afterwards. The splash
 * creates the boot object, whose Start loads the texts, picks the language and tells the splash to
 * move on. The scene switcher loads a scene directly, or pushes the loading window and runs that
 * window's coroutine. Command-line choices and timing marks sit in two file-wide structs, so
 * ApplyCommandLine has to run before the boot object wakes. The script commands at the end drive
 * and check the same state from automated runs.
 */
#include "game/core/LoadingOnces.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cmath>
#include <optional>
#include <fmt/format.h>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Application.h"
#include "engine/core/CommandLineOption.h"
#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/QualitySettings.h"
#include "engine/core/Resources.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/ads/AdIronSourcesManager.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/GameConfig.h"
#include "game/core/GameConst.h"
#include "game/core/LoadingGame.h"
#include "game/core/ResourceManager.h"
#include "game/core/UIMainController.h"
#include "engine/store/KeyValueStore.h"

namespace {

const engine::CommandLineOption kOsDescriptionOption{
    {.name = "os-description",
     .placeholder = "TEXT",
     .help = "the operating-system description the game reads at start (default: this machine's)",
     .value = engine::OptionValue::Text}};
const engine::CommandLineOption kShowFpsOption{{.name = "show-fps", .help = "draw the frame rate in the corner"}};
const engine::CommandLineOption kTimingsOption{
    {.name = "timings",
     .help = "print when each scene first showed and how long each loading screen took (benchmarks)"}};

// The spelling is part of the stored data: with another key, installations that already had their
// sensitivity step would get it again.
constexpr std::string_view kSensitivityChangedKey = "IsChangedSensivity";

struct BootCommandLine {
  std::optional<std::string> osDescription;
  bool showFps = false;
  bool verbose = false;
  bool timings = false;
};
BootCommandLine gCommandLine;

// What the --timings output remembers between frames: the last scene reported, and the start of a
// loading screen whose end has not been printed yet.
struct FrameTimings {
  std::string lastScene;
  std::optional<std::chrono::steady_clock::time_point> loadingStarted;
};
FrameTimings gTimings;

long long EpochMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The two characters after the first hyphen as a number, if they are one.
std::optional<int> TwoDigitsAt(std::string_view text, std::size_t from) {
  // Checked first, so that the two characters read below lie inside the text.
  if (from + 2 > text.size()) return std::nullopt;
  int value = 0;
  const char* b = text.data() + from;
  auto [end, ec] = std::from_chars(b, b + 2, value);
  // Both characters have to be used up: "31" gives 31, while "9 " stops after one digit and gives
  // nothing.
  if (ec != std::errc() || end != b + 2) return std::nullopt;
  return value;
}

// Covers the names PickLanguage is asked about; every other language becomes "Unknown", which
// PickLanguage turns into English.
std::string_view SystemLanguageName(engine::SystemLanguage l) {
  using engine::SystemLanguage;
  switch (l) {
    case SystemLanguage::Chinese: return "Chinese";
    case SystemLanguage::ChineseSimplified: return "ChineseSimplified";
    case SystemLanguage::ChineseTraditional: return "ChineseTraditional";
    case SystemLanguage::Japanese: return "Japanese";
    case SystemLanguage::Portuguese: return "Portuguese";
    case SystemLanguage::English: return "English";
    default: return "Unknown";
  }
}

}  // namespace

LoadingOnces* LoadingOnces::Instance = nullptr;
Splash* Splash::instance = nullptr;

void LoadingOnces::Awake() {
  currentGameLanguage = GameLanguage::English;
  Instance = this;
  // Logging is on when either the object's own field or --verbose asks for it, so the command line
  // can switch it on but not off.
  engine::Log::SetEnabled(isLogEnabled || gCommandLine.verbose);
  // The language, play counts and screen size kept here have to outlast scene changes.
  engine::DontDestroyOnLoad(gameObject());
  if (engine::Transform* fps = transform()->Find("Canvas_FPS/Text_FPS")) {
    _fpsText = fps->gameObject()->GetComponent<engine::Text>();
    fps->gameObject()->SetActive(GameConfig::isShowFps || gCommandLine.showFps);
  }
  // Coming back from the background always plays at normal speed, whatever paused it.
  _resumeListener = engine::ApplicationFocus::AddListener([](bool paused) {
    // While an advertisement fills the screen the time scale is left alone, so returning to it
    // does not set the game running behind it.
    AdIronSourcesManager* ads = AdIronSourcesManager::instance;
    if (!paused && !(ads && ads->IsShowingFullScreen())) engine::Time::timeScale = 1.0f;
  });
}

void LoadingOnces::OnEnable() {
  // OnDisable removes the listener with the same event, object and method; keep the two calls
  // alike when changing either.
  EventDispatcher::GetInstance().GetEventManagerInstance().AddEventListener(EventStringEnum::OnHideBanners, this,
                                                                            &LoadingOnces::HideBanners);
}

void LoadingOnces::OnDisable() {
  EventDispatcher::GetInstance().GetEventManagerInstance().RemoveEventListener(EventStringEnum::OnHideBanners, this,
                                                                               &LoadingOnces::HideBanners);
}

void LoadingOnces::HideBanners() {
  if (AdIronSourcesManager* ads = AdIronSourcesManager::instance) {
    ads->HideBanner();
    ads->HideBanner_Banner();
  }
}

void LoadingOnces::OnDestroy() {
  // The listener has to go with the object that registered it, by the number that AddListener
  // returned in Awake.
  engine::ApplicationFocus::RemoveListener(_resumeListener);
  // Cleared only when it still points here, so destroying another copy leaves the current object
  // reachable.
  if (Instance == this) Instance = nullptr;
}

void LoadingOnces::Start() {
  ResourceManager::GetInstance().LoadWeaponMessageThings();
  ResourceManager::GetInstance().LoadTipesMessage();
  engine::QualitySettings::targetFrameRate = GameConfig::targetFrameRate;
  PickLanguageFromDevice();
  // There is no splash when the run began in another scene, and then nothing moves on by itself.
  // The splash waits before it loads, so the steps below do not have to come first.
  if (Splash::instance) Splash::instance->LoadScene();
  std::string os = OperatingSystemDescription();
  if (IsChangeLevel(os)) engine::QualitySettings::level = 1;
  ChangeSensivityBySystemVersion(os);
}

void LoadingOnces::PickLanguageFromDevice() {
  LanguagePick pick = DeviceLanguage();
  // The choice is kept twice: here on the boot object and in GameLanguageSetting, which the tip
  // check below reads. Both have to change together.
  currentGameLanguage = pick.game;
  GameLanguageSetting::Set(pick.game);
  engine::Log::Info("language {} (localisation {})", ToString(pick.game), pick.localisation);
}

void LoadingOnces::Update() {
  // Nothing is counted while the text is missing or hidden, so the figure costs nothing when it is
  // off.
  if (!_fpsText || !_fpsText->gameObject()->activeSelf()) return;
  ++m_FrameCount;
  timePassed += FrameTimeSeconds();
  // The figure is an average over the measuring span, not one frame's rate. With a span of 1
  // second and frames of 0.3 seconds, the fourth frame brings the sum to 1.2 and the text reads
  // "FPS: 3.33".
  if (timePassed > fpsMeasuringDelta) {
    m_FPS = float(m_FrameCount) / timePassed;
    timePassed = 0.0f;
    m_FrameCount = 0;
    _fpsText->text = fmt::format("FPS: {:.2f}", m_FPS);
  }
}

float LoadingOnces::FrameTimeSeconds() { return engine::Time::unscaledDeltaTime; }

bool LoadingOnces::IsCanShowRatePlane() {
  isLocalPlayerRateUs = ArchiveData::GetInstance().GetRateUs();
  // Starting from 0, the first offer can come at 3 plays, and after an offer at 3 the next comes
  // at 6 at the earliest.
  if (isLocalPlayerRateUs || InGamePlayTimes < lastShowRatePlane + 3) return false;
  // A true answer counts as an offer made, so asking again in the same mission gives false. Call
  // this only when the screen will really be shown.
  lastShowRatePlane = InGamePlayTimes;
  return true;
}

// Names are compared exactly, including case. The localisation names are literals, so the returned
// view stays valid for the whole run.
LoadingOnces::LanguagePick LoadingOnces::PickLanguage(std::string_view name) {
  if (name == "Chinese" || name == "ChineseSimplified") return {GameLanguage::ChineseSimplified, "Chinese"};
  if (name == "ChineseTraditional") return {GameLanguage::ChineseTraditional, "ChineseTraditional"};
  if (name == "Japanese") return {GameLanguage::Japanese, "Japanese"};
  if (name == "Portuguese") return {GameLanguage::Portuguese, "Portuguese"};
  return {GameLanguage::English, "English"};  // a language we do not speak plays in English
}

LoadingOnces::LanguagePick LoadingOnces::DeviceLanguage() {
  return PickLanguage(SystemLanguageName(engine::Device::systemLanguage()));
}

bool LoadingOnces::IsChangeLevel(std::string_view os) {
  std::size_t dash = os.find('-');
  // Without a hyphen the position is -1, so the number is read from the very start of the text.
  long long p = dash == std::string_view::npos ? -1 : static_cast<long long>(dash);
  // At least one character has to follow the two digits. In "API-31 (S)" the hyphen is at 3 and 6
  // is below the length 10, so 31 is read and passes the test; "API-31" alone has length 6 and
  // gives false.
  if (os.size() <= 3 || p + 3 >= static_cast<long long>(os.size())) return false;
  auto level = TwoDigitsAt(os, static_cast<std::size_t>(p + 1));
  return level && *level > 25;
}

void LoadingOnces::ChangeSensivityBySystemVersion(std::string_view os) {
  auto& store = engine::KeyValueStore::Default();
  if (store.GetInt(kSensitivityChangedKey, 0) != 0) return;
  // Marked before the version is read, so a description without a readable number also uses up the
  // one attempt, and a later start cannot overwrite the player's own setting.
  store.SetInt(kSensitivityChangedKey, 1);
  std::size_t dash = os.find('-');
  // Unlike IsChangeLevel, this takes digits at the very end of the text: "API-23" gives 23 and
  // sets the sensitivity to 0.3.
  auto level = TwoDigitsAt(os, dash == std::string_view::npos ? 0 : dash + 1);
  if (level && *level <= 23) ArchiveData::GetInstance().SetSensivityValue(0.3f);
}

std::string LoadingOnces::OperatingSystemDescription() {
  return gCommandLine.osDescription ? *gCommandLine.osDescription : engine::Device::operatingSystem();
}

void LoadingOnces::ApplyCommandLine(const engine::AppOptions& options) {
  // Starts from empty values, so nothing from an earlier call survives; the timing marks are reset
  // for the same reason.
  gCommandLine = {};
  if (const std::string* os = options.Extra(kOsDescriptionOption.name())) gCommandLine.osDescription = *os;
  gCommandLine.showFps = options.Extra(kShowFpsOption.name()) != nullptr;
  gCommandLine.verbose = options.verbose;
  gCommandLine.timings = options.Extra(kTimingsOption.name()) != nullptr;
  gTimings = {};
}

void LoadingOnces::MarkLoadingStarted() {
  // The steady clock is used for durations because the wall clock can be set while a load is
  // running.
  if (gCommandLine.timings) gTimings.loadingStarted = std::chrono::steady_clock::now();
}

void LoadingOnces::OnFrameShown() {
  if (!gCommandLine.timings) return;
  const std::string& scene = engine::SceneManager::GetActiveSceneName();
  // Only a change of scene name is reported, so the many frames of one scene print a single line
  // and a reload under the same name prints nothing.
  if (scene == gTimings.lastScene) return;
  gTimings.lastScene = scene;
  std::printf("timing: %s first frame at %lld\n", scene.c_str(), EpochMs());
  if (gTimings.loadingStarted) {
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *gTimings.loadingStarted).count();
    std::printf("timing: loading screen to %s in %.1f ms\n", scene.c_str(), ms);
    // Dropped once printed, so a later scene that was loaded directly is not credited with this
    // loading screen's time.
    gTimings.loadingStarted.reset();
  }
  // Lets a program reading the output through a pipe see the lines at once, even if the run is
  // ended abruptly.
  std::fflush(stdout);
}

void LoadingOnces::EnsureCreated() {
  if (Instance) return;
  auto boot = engine::Resources::Load<engine::Template>("LoadingOnce/LoadingOnce");
  // Without the template there is no boot object, which is why users of Instance in this code test
  // it first.
  if (!boot) return;
  engine::GameObject* obj = engine::Instantiate(*boot);
  obj->SetName("LoadingOnces");
}

// --- Splash ---------------------------------------------------------------------------------

void Splash::Awake() {
  // Set before the boot object is created, because that object's Start looks for the splash here.
  instance = this;
  // Null when the object has no rectangle transform; LoadScene then skips the measuring and still
  // moves on.
  bottomGrid = dynamic_cast<engine::RectTransform*>(transform());
  LoadingOnces::EnsureCreated();
}

void Splash::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Splash::LoadScene() {
  // The splash is passed as a parameter, not captured: a coroutine keeps its parameters in its own
  // frame, while captures would vanish with the temporary lambda at the first wait.
  StartCoroutine([](Splash* self) -> engine::Routine {
    co_await engine::Wait(0.5);
    if (LoadingOnces* boot = LoadingOnces::Instance; boot && self->bottomGrid) {
      engine::Rect r = self->bottomGrid->rect();
      boot->screenWidth = r.width;
      boot->screenHeight = r.height;
    }
    LoadingScenesManager::GetInstance().LoadStartScene();
  }(this));
}

// --- LoadingScenesManager -------------------------------------------------------------------

LoadingScenesManager& LoadingScenesManager::GetInstance() {
  static LoadingScenesManager manager;
  return manager;
}

void LoadingScenesManager::LoadStartScene() {
  // From a battle the way home goes through the loading screen, as the way in did.
  if (UIGameController::instance) {
    // Goes through the loading screen only while a battle's controller exists; the splash takes
    // the direct way below.
    LoadSceneThroughLoadingScreen("Start");
    return;
  }
  engine::SceneManager::LoadScene("Start");
}

void LoadingScenesManager::ReloadNowScene() {
  engine::SceneManager::LoadScene(engine::SceneManager::GetActiveSceneName());
}

void LoadingScenesManager::LoadSceneThroughLoadingScreen(const std::string& sceneName) {
  // One load at a time: a request that arrives during another is dropped, not queued, so the
  // caller has to ask again.
  if (engine::SceneManager::IsLoading()) {
    engine::Log::Info("a scene is loading already; {} waits for the next request", sceneName);
    return;
  }
  LoadingGame* screen = nullptr;
  // The window is pushed on the controller the scene has, the main one being tried first. With
  // neither, the screen stays null and the scene is loaded directly.
  if (UIMainController* main = UIMainController::GetInstance()) {
    main->Push(UIType::Loading);
    screen = dynamic_cast<LoadingGame*>(UIWindowManager::GetInstance().GetWindow(UIType::Loading));
  } else if (UIGameController* game = UIGameController::GetInstance()) {
    game->Push(UIType::Loading);
    screen = dynamic_cast<LoadingGame*>(UIWindowManager::GetInstance().GetWindow(UIType::Loading));
  }
  if (!screen || !screen->gameObject()->activeInHierarchy()) {
    engine::SceneManager::LoadScene(sceneName);  // the screen's template failed and said why
    return;
  }
  // Comes after the push because LoadScene relies on the banner choice made when the screen is
  // enabled. The coroutine is started on the screen itself, whose OnDisable releases the held
  // load.
  screen->StartCoroutine(screen->LoadScene(sceneName));
}

// The component types are registered along with the script commands that test them.
void RegisterBootComponents() {
  auto& r = engine::ComponentRegistry::Get();
  r.Register<LoadingOnces>();
  r.Register<Splash>();
  r.Register<LoadingGame>();

  using engine::ScriptDriver;
  using Step = ScriptDriver::Step;
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("app-pause", 0, 0, "app-pause", [](const ScriptDriver::Args&) {
    // Notifies the focus listeners, the boot object's among them, so a script can check the time
    // scale after a resume.
    engine::ApplicationFocus::Notify(true);
    return Step::Ok();
  });
  d.RegisterCommand("app-resume", 0, 0, "app-resume", [](const ScriptDriver::Args&) {
    engine::ApplicationFocus::Notify(false);
    return Step::Ok();
  });
  d.RegisterCommand("set-time-scale", 1, 1, "set-time-scale S", [](const ScriptDriver::Args& a) {
    engine::Time::timeScale = std::stof(a[0]);
    return Step::Ok();
  });
  d.RegisterCommand("expect-time-scale", 1, 1, "expect-time-scale S", [](const ScriptDriver::Args& a) {
    float want = std::stof(a[0]);
    // Compared with a small tolerance, since a value such as 0.3 has no exact float form.
    if (std::abs(engine::Time::timeScale - want) < 1e-4f) return Step::Ok();
    return Step::Failed(fmt::format("expected the time scale {}, found {}", want, engine::Time::timeScale));
  });
  // Waits for a scene the game moves to by itself (the splash's move to the start scene).
  d.RegisterCommand("wait-scene", 1, 2, "wait-scene NAME [SECONDS]", [](const ScriptDriver::Args& a) {
    std::string name = a[0];
    double deadline = engine::Time::unscaledTime + (a.size() > 1 ? std::stod(a[1]) : 10.0);
    // Shared, because the condition is called again and again and has to remember the frame on
    // which the scene was first seen.
    auto seenAt = std::make_shared<long long>(-1);
    return Step::WaitUntil([name, deadline, seenAt] {
      if (engine::SceneManager::GetActiveSceneName() == name) {
        if (*seenAt < 0) *seenAt = engine::Time::frameCount;
        // Seen first on frame 100, the scene passes on frame 101.
        return engine::Time::frameCount > *seenAt;  // its objects have started
      }
      if (engine::Time::unscaledTime > deadline)
        engine::Log::Error("wait-scene {}: still in {}", name, engine::SceneManager::GetActiveSceneName());
      // The deadline ends the wait as well, after the error above has been logged.
      return engine::Time::unscaledTime > deadline;
    });
  });
  // Waits until a screen is on top of the scene's stack (the loading screen on the way home).
  d.RegisterCommand("wait-window", 1, 2, "wait-window TYPE [SECONDS]", [](const ScriptDriver::Args& a) {
    std::optional<UIType> type = UITypeFromName(a[0]);
    if (!type) return Step::Failed(fmt::format("no screen type '{}'", a[0]));
    // Ten seconds unless the script gives its own limit, in unscaled time so that a paused game
    // still reaches it.
    double deadline = engine::Time::unscaledTime + (a.size() > 1 ? std::stod(a[1]) : 10.0);
    return Step::WaitUntil([t = *type, deadline] {
      UIType top = UIType::UnKnown;
      if (UIMainController* m = UIMainController::GetInstance())
        top = m->GetCurrentUIType();
      else if (UIGameController* g = UIGameController::GetInstance())
        top = g->GetCurrentUIType();
      // Ends on a match or at the deadline; only the topmost window counts, not one lying beneath
      // it.
      return top == t || engine::Time::unscaledTime > deadline;
    });
  });
  // The loading screen's tip line reads "Tips:" and one of the tips in the current language.
  d.RegisterCommand("expect-loading-tip", 0, 0, "expect-loading-tip", [](const ScriptDriver::Args&) {
    // The count comes first because indexing the dictionary with a missing key would add an empty
    // entry.
    auto* screen = dynamic_cast<LoadingGame*>(UIWindowManager::GetInstance().allWindowDic.count(UIType::Loading)
                                                  ? UIWindowManager::GetInstance().allWindowDic[UIType::Loading].Get()
                                                  : nullptr);
    if (!screen || !screen->gameObject()->activeInHierarchy()) return Step::Failed("the loading screen is not open");
    const std::string& shown = screen->tipText();
    // Any tip of the current language will do, since the script cannot know which one the screen
    // picked.
    for (const TipsMessage& t : GameConst::GetInstance().TipsMessages()) {
      const std::string& tip = t.GetDes(GameLanguageSetting::Current());
      if (shown == "Tips:" + tip) return Step::Ok();
    }
    return Step::Failed(fmt::format("the loading screen shows '{}', which is no {} tip", shown,
                                    ToString(GameLanguageSetting::Current())));
  });
}
