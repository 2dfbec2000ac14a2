#pragma once
// From launch to the start scene: the splash, the boot object that outlives every scene, and the
// small scene switcher.
#include <string>
#include <string_view>

#include "engine/core/Reflection.h"
#include "game/core/GameLanguage.h"

namespace engine {
struct AppOptions;
class Text;
class RectTransform;
}  // namespace engine

// The boot object ("LoadingOnce/LoadingOnce"), made once by the splash and never destroyed.
class LoadingOnces : public engine::Component {
  VELMAR_COMPONENT(LoadingOnces)
 public:
  static LoadingOnces* Instance;

  GameLanguage currentGameLanguage = GameLanguage::English;
  bool isLogEnabled = true;
  int currentLevel = 0;
  bool isToNextLevel = false;
  bool isRetryCurrentLevel = false;
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  bool isShowAdsFromSettlement = false;
  bool isFirstAppShowHighRecommented = false;
  int alreadyPlayTimes_AdHighly = 0;
  int InGamePlayTimes = 0;
  int lastShowRatePlane = 0;
  bool isLocalPlayerRateUs = false;
  float fpsMeasuringDelta = 1.0f;
  float timePassed = 0.0f;
  int m_FrameCount = 0;
  float m_FPS = 0.0f;

  static void DeclareFields(engine::Fields<LoadingOnces>& f) {
    f("isLogEnabled", &LoadingOnces::isLogEnabled);
    f("fpsMeasuringDelta", &LoadingOnces::fpsMeasuringDelta);
  }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // A cleared window stack takes both banners with it.
  void HideBanners();

  // The rating screen may be offered: not answered yet and three missions since it was last offered.
  bool IsCanShowRatePlane();

  // The device's language name ("ChineseSimplified", "Korean") as the game's language and the
  // localisation package's name for it.
  struct LanguagePick {
    GameLanguage game;
    std::string_view localisation;
  };
  static LanguagePick PickLanguage(std::string_view systemLanguageName);
  // The pick for the device's language (or --language).
  static LanguagePick DeviceLanguage();
  // Newer system versions (interface level above 25) get the lower graphics quality.
  static bool IsChangeLevel(std::string_view operatingSystem);
  // Once per installation: older system versions (level 23 and below) start with a higher look
  // sensitivity.
  static void ChangeSensivityBySystemVersion(std::string_view operatingSystem);
  // What the boot object reads as the operating-system description (the command line may set it).
  static std::string OperatingSystemDescription();

  // The boot object's options (--os-description, --show-fps, --verbose); the start calls it once.
  static void ApplyCommandLine(const engine::AppOptions& options);
  // Creates the boot object unless it exists (the splash, or a run that starts in another scene).
  static void EnsureCreated();

  // The frame has been drawn and shown (a headless run: ended). With --timings, prints when each
  // scene first showed (wall-clock milliseconds since the epoch) and how long a loading screen
  // took to an active scene.
  static void OnFrameShown();
  static void MarkLoadingStarted();

  // Seconds the last frame took; the engine's frame figures can replace this measure.
  static float FrameTimeSeconds();

 private:
  void PickLanguageFromDevice();
  engine::Text* _fpsText = nullptr;
  int _resumeListener = -1;
};

// The splash scene's full-screen rectangle.
class Splash : public engine::Component {
  VELMAR_COMPONENT(Splash)
 public:
  static Splash* instance;
  engine::RectTransform* bottomGrid = nullptr;

  void Awake() override;
  void OnDestroy() override;
  // After half a second, measures the screen for the boot object and moves on to the start scene.
  void LoadScene();
};

class LoadingScenesManager {
 public:
  static LoadingScenesManager& GetInstance();
  // Back to the start scene; from a battle through the loading screen when the scene has one.
  void LoadStartScene();
  void ReloadNowScene();
  // Opens the loading screen in the current scene and loads `sceneName` behind it; without a
  // window controller the scene is loaded directly.
  void LoadSceneThroughLoadingScreen(const std::string& sceneName);
};

// Scene switches, the boot object's and the splash's components; called once from registration.
void RegisterBootComponents();
