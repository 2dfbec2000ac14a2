/*
 * Answers questions about the host machine, opens links and records quit requests. Everything goes
 * through one State: Configure resets it, and the data folder and identifiers are then worked out
 * on first request and cached there. The identifiers live in files inside the data folder, so
 * asking for one also creates that folder. Language and system name are read afresh on each call.
 */
#include "engine/core/Device.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {
namespace fs = std::filesystem;
namespace {
// An empty dataPath, deviceId or adId means "not worked out yet"; Configure empties them to force
// a new lookup.
struct State {
  DeviceSettings settings;
  fs::path dataPath;
  std::string deviceId, adId;
  std::function<bool(const std::string&)> opener;
  bool quit = false;
  int exitCode = 0;
};
State& S() {
  static State s;
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // Taking unsigned char matters: std::tolower is undefined for the negative values that non-ASCII
  // bytes have where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Identifiers must differ between installs whatever --seed says, so they use the OS entropy.
std::string NewUuid() {
  std::random_device rd;
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(rd());
  // Stamps the version 4 and variant bits of a random UUID: 0xAB in b[6] becomes 0x4B, and 0xFF in
  // b[8] becomes 0xBF.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // Dashes give groups of 8-4-4-4-12 digits: 32 digits and 4 dashes make the 36 characters
    // KeptIdentifier expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

// Reuses the first line of the file if it is exactly 36 characters long; a missing, empty or
// cut-off file gets a new identifier. When saving fails the new identifier is still returned, but
// it lasts only as long as the caller's cached copy.
std::string KeptIdentifier(const char* fileName) {
  fs::path p = Device::persistentDataPath() / fileName;
  std::ifstream in(p);
  std::string id;
  if (in && std::getline(in, id) && id.size() == 36) return id;
  id = NewUuid();
  fs::path tmp = p;
  tmp += ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename puts the file in
    // place.
    std::ofstream out(tmp, std::ios::trunc);
    out << id << "\n";
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);  // atomic: a crash never leaves half an identifier
  if (ec) Log::Error("cannot keep {}: {}", p.string(), ec.message());
  return id;
}
}  // namespace

void Device::Configure(const DeviceSettings& settings) {
  State& s = S();
  s.settings = settings;
  // References returned earlier point at these cached values, so they see them emptied here. The
  // URL opener is not part of the settings and is kept.
  s.dataPath.clear();
  s.deviceId.clear();
  s.adId.clear();
  s.quit = false;
  s.exitCode = 0;
}

const fs::path& Device::persistentDataPath() {
  State& s = S();
  // The first source that applies wins. An explicit dataDir is used as it is, without appFolder; a
  // relative XDG_DATA_HOME is ignored; with HOME=/h the default folder is
  // /h/.local/share/velmar-strike.
  if (s.dataPath.empty()) {
    if (!s.settings.dataDir.empty()) {
      s.dataPath = s.settings.dataDir;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
      s.dataPath = fs::path(xdg) / s.settings.appFolder;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
      s.dataPath = fs::path(home) / ".local/share" / s.settings.appFolder;
    } else {
      s.dataPath = fs::temp_directory_path() / s.settings.appFolder;
    }
    std::error_code ec;
    fs::create_directories(s.dataPath, ec);
    // A failure is only logged: the path stays cached, so creation is not tried again until
    // Configure clears it.
    if (ec) Log::Error("cannot create the data folder {}: {}", s.dataPath.string(), ec.message());
  }
  return s.dataPath;
}

// Tries whole language names first, then splits a locale. "zh_TW.UTF-8" is lowered to
// "zh_tw.utf-8", giving lang "zh", rest "tw.utf-8" and region "tw", hence ChineseTraditional.
SystemLanguage Device::ParseLanguage(std::string_view text) {
  std::string t = Lower(text);
  static const std::pair<const char*, SystemLanguage> kNames[] = {
      {"english", SystemLanguage::English},
      {"chinesesimplified", SystemLanguage::ChineseSimplified},
      {"chinesetraditional", SystemLanguage::ChineseTraditional},
      {"chinese", SystemLanguage::Chinese},
      {"japanese", SystemLanguage::Japanese},
      {"portuguese", SystemLanguage::Portuguese},
      {"spanish", SystemLanguage::Spanish},
      {"french", SystemLanguage::French},
      {"german", SystemLanguage::German},
      {"russian", SystemLanguage::Russian},
      {"korean", SystemLanguage::Korean},
      {"italian", SystemLanguage::Italian},
  };
  for (auto& [n, l] : kNames)
    if (t == n) return l;
  // Locale form: language[_TERRITORY][.codeset][@modifier]
  std::string lang = t.substr(0, t.find_first_of("_-.@"));
  // Without a separator lang is the whole text, and substr one past its end would throw; the size
  // test avoids that for "ja".
  std::string rest = t.size() > lang.size() ? t.substr(lang.size() + 1) : "";
  std::string region = rest.substr(0, rest.find_first_of(".@"));
  if (lang == "zh") {
    if (region == "tw" || region == "hk" || region == "mo" || region == "hant")
      return SystemLanguage::ChineseTraditional;
    if (region == "cn" || region == "sg" || region == "hans") return SystemLanguage::ChineseSimplified;
    return SystemLanguage::Chinese;
  }
  // The region plays no part here, so pt_BR and pt_PT both give Portuguese. "C" and "POSIX" are
  // the standard default locales and count as English.
  static const std::pair<const char*, SystemLanguage> kCodes[] = {
      {"en", SystemLanguage::English}, {"ja", SystemLanguage::Japanese},   {"pt", SystemLanguage::Portuguese},
      {"es", SystemLanguage::Spanish}, {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
      {"ru", SystemLanguage::Russian}, {"ko", SystemLanguage::Korean},     {"it", SystemLanguage::Italian},
      {"c", SystemLanguage::English},  {"posix", SystemLanguage::English},
  };
  for (auto& [c, l] : kCodes)
    if (lang == c) return l;
  return SystemLanguage::Unknown;
}

SystemLanguage Device::systemLanguage() {
  const State& s = S();
  // An override that cannot be parsed gives Unknown; it does not fall back to the environment.
  if (!s.settings.languageOverride.empty()) return ParseLanguage(s.settings.languageOverride);
  // LANGUAGE may list several ("pt_BR:en"); the first one is the user's choice.
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // Unset and empty variables pass the turn to the next one, as does a list starting with ':'.
    // The first usable entry decides, even if it parses to Unknown.
    if (!v || !*v) continue;
    std::string first(v);
    first = first.substr(0, first.find(':'));
    if (!first.empty()) return ParseLanguage(first);
  }
  return SystemLanguage::Unknown;
}

const std::string& Device::deviceUniqueIdentifier() {
  State& s = S();
  if (s.deviceId.empty()) s.deviceId = KeptIdentifier("device-id");
  return s.deviceId;
}

const std::string& Device::advertisingIdentifier() {
  State& s = S();
  if (s.adId.empty()) s.adId = KeptIdentifier("advertising-id");
  return s.adId;
}

std::string Device::operatingSystem() {
  std::string pretty;
  std::ifstream os("/etc/os-release");
  for (std::string line; std::getline(os, line);)
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      // 12 is the length of "PRETTY_NAME=". The line PRETTY_NAME="Foo 1" leaves Foo 1, and the
      // result reads like "Foo 1 (Linux 6.1 x86_64)".
      pretty = line.substr(12);
      std::erase(pretty, '"');
    }
  utsname u{};
  if (uname(&u) == 0) {
    std::string kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    return pretty.empty() ? kernel : pretty + " (" + kernel + ")";
  }
  return pretty.empty() ? "Linux" : pretty;
}

int Device::screenWidth() { return S().settings.screenWidth; }
int Device::screenHeight() { return S().settings.screenHeight; }
void Device::SetScreenSize(int width, int height) {
  S().settings.screenWidth = width;
  S().settings.screenHeight = height;
}

void Device::SetUrlOpener(std::function<bool(const std::string&)> opener) { S().opener = std::move(opener); }

bool Device::OpenURL(const std::string& url) {
  // A leading dash would be read as an option of the opener; control characters have no place
  // in a link.
  if (url.empty() || url.front() == '-' ||
      std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    Log::Warning("refused to open a malformed link");
    return false;
  }
  // The checks above come first, so a custom opener sees only links that passed them.
  if (S().opener) return S().opener(url);
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) {
    Log::Warning("cannot open the link: xdg-open is not available");
    return false;
  }
  // Reaped on a thread of its own: the main thread never waits for a browser.
  std::thread([pid] {
    // Without this wait the finished child would stay a zombie for as long as the game runs.
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  // True means the opener process was started, not that the link was shown.
  return true;
}

// Only records the request, so the code after the call still runs. A later call replaces the exit
// code.
void Device::Quit(int exitCode) {
  S().quit = true;
  S().exitCode = exitCode;
}
bool Device::quitRequested() { return S().quit; }
int Device::exitCode() { return S().exitCode; }

}  // namespace engine
