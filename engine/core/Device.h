#pragma once
// Facts about the machine the game runs on, and the two things it may ask of it: open a link
// and quit.
#include <filesystem>
#include <functional>
#include <string>

namespace engine {

enum class SystemLanguage {
  Unknown,
  English,
  Chinese,  // no script given
  ChineseSimplified,
  ChineseTraditional,
  Japanese,
  Portuguese,
  Spanish,
  French,
  German,
  Russian,
  Korean,
  Italian,
};

struct DeviceSettings {
  std::filesystem::path dataDir;  // empty: $XDG_DATA_HOME/<appFolder> or ~/.local/share/<appFolder>
  std::string appFolder = "velmar-strike";
  std::string languageOverride;  // "ja", "pt_BR", "ChineseTraditional"...; empty: from the locale
  int screenWidth = 1334;        // headless runs report this size
  int screenHeight = 750;
};

class Device {
 public:
  static void Configure(const DeviceSettings& settings);
  // Created on first use.
  static const std::filesystem::path& persistentDataPath();
  static SystemLanguage systemLanguage();
  // Reads a locale name ("zh_TW.UTF-8") or a language name ("Japanese").
  static SystemLanguage ParseLanguage(std::string_view text);
  // Random, generated once per data folder and kept there.
  static const std::string& deviceUniqueIdentifier();
  static const std::string& advertisingIdentifier();
  static std::string operatingSystem();
  static int screenWidth();
  static int screenHeight();
  static void SetScreenSize(int width, int height);  // the window reports its real size here

  // Opens a link with the desktop's handler, spawned without a shell. False when refused.
  static bool OpenURL(const std::string& url);
  // Tests and scripts watch links instead of launching a browser.
  static void SetUrlOpener(std::function<bool(const std::string&)> opener);
  static void Quit(int exitCode = 0);
  static bool quitRequested();
  static int exitCode();
};

}  // namespace engine
