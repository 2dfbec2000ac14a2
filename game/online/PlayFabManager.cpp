/*
 * Logs the device in to the player service and carries its later traffic: ranks, profile, cloud
 * data, title data, boards and promotion pictures. Activate starts the client and the log-in, and
 * OnLoginSuccess then sends the first requests, none of which waits for another's answer. Requests
 * that need the session go through Send, which can renew it once, and callbacks that touch the
 * manager are wrapped in Guard, so they do nothing after it is gone. Results are kept in fields
 * here or in ArchiveData, and listeners learn of them through events on the shared bus.
 */
#include "game/online/PlayFabManager.h"

#include <stb_image.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/CommandLineOption.h"
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Random.h"
#include "engine/ui/Sprite.h"
#include "game/core/ArchiveData.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/ResourceManager.h"
#include "game/online/GamePlayData.h"

namespace fs = std::filesystem;
namespace ps = platform::playerservice;
namespace Log = engine::Log;
using json = nlohmann::json;

// Set by the constructor and cleared by the destructor. The record code in GamePlayData reaches
// the manager through it and tests it for null first.
PlayFabManager* PlayFabManager::instance = nullptr;

namespace {

const engine::CommandLineOption kServiceUrlOption{
    {.name = "service-url",
     .placeholder = "URL",
     .help =
         "the player service (http:// or https://); without it, online.json of the data folder, else an embedded one",
     .value = engine::OptionValue::Text,
     .check = [](const std::string& v) -> std::string {
       // rfind with position 0 can match only at the start, so this is a prefix test. An empty
       // answer accepts the value; other text is the reason for refusing it.
       if (v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0) return "";
       return "'" + v + "' is not an http:// or https:// address";
     }}};

EventManager& Bus() { return EventDispatcher::GetInstance().GetEventManagerInstance(); }

// OnLoginSuccess asks for exactly these keys and HandleTitleData compares the same spellings, so a
// new entry needs both its key here and a branch there.
const std::vector<std::string> kTitleDataKeys = {"UnityAdsPercentage_Interstitial", "UnityAdsPercentage_RewardVideo",
                                                 "UnityAdsFirstCountryCode",        "CommonPromotionMessages",
                                                 "HighlyPromotionMessages",         "FacebookNativeAds"};

// An integer written as a number or as decimal text ("60"), as the promotion lists carry both.
// A number outside int is refused: get<int> would wrap it, and casting a double that large is
// undefined.
std::optional<int> IntOf(const json& j) {
  // The unsigned test comes first because the library also reports unsigned numbers as integers;
  // read as signed 64-bit, a huge one would turn negative.
  if (j.is_number_unsigned()) {
    if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(j.get<std::uint64_t>());
  }
  if (j.is_number_integer()) {
    const std::int64_t v = j.get<std::int64_t>();
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
  }
  if (j.is_number()) {
    const double d = j.get<double>();
    // The cast drops the fraction, so the limits lie one further out: 2147483647.9 passes and
    // becomes 2147483647, while 2147483648.0 is refused. Written as a negation, the test refuses a
    // NaN as well.
    if (!(d > double(INT_MIN) - 1.0 && d < double(INT_MAX) + 1.0)) return std::nullopt;
    return static_cast<int>(d);
  }
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "60" gives 60, while "60s", " 60" and an empty text give
    // nothing.
    if (ec == std::errc() && p == s.data() + s.size()) return v;
  }
  return std::nullopt;
}

// Why a promotion message cannot be used, or "" when every entry has what the lists need.
std::string CheckPromotionMessage(const json& j, bool withWeight) {
  if (!j.is_object()) return "not a JSON object";
  auto content = j.find("AdContent");
  if (content == j.end() || !content->is_array()) return "no \"AdContent\" array";
  for (std::size_t i = 0; i < content->size(); ++i) {
    const json& e = (*content)[i];
    // The order of the tests matters: indexing a const object with a missing key is undefined, so
    // contains must have answered first.
    for (const char* field : {"GameName", "GameTextureName", "GamePackageId"})
      if (!e.is_object() || !e.contains(field) || !e[field].is_string())
        return "AdContent[" + std::to_string(i) + "] lacks the text \"" + field + "\"";
    if (withWeight && (!e.contains("DisplayWeight") || !IntOf(e["DisplayWeight"])))
      return "AdContent[" + std::to_string(i) + "] lacks the number \"DisplayWeight\"";
  }
  return "";
}

// A picture's stored name may name a file in the cache folder and nothing else.
bool IsPlainFileName(const std::string& name) {
  // The name is later joined to the cache folder's path, so both kinds of slash are refused:
  // "ad.png" passes, "../ad.png" does not. A zero byte would end the name early in system calls.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Asks for four channels whatever the picture holds, so the buffer is width times height times 4
// bytes; 64 by 64 gives 16384. Returns null when the bytes cannot be decoded.
std::shared_ptr<engine::Sprite> DecodePicture(const std::string& bytes) {
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &w, &h, &n, 4);
  if (!data) return nullptr;
  auto t = std::make_shared<engine::Texture2D>();
  t->width = w;
  t->height = h;
  // The sizes are widened before multiplying, as the product could overflow an int. The texture
  // keeps its own copy, so the decoder's buffer can be freed right after.
  t->pixels.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(data);
  return engine::Sprite::Create(t);
}

}  // namespace

// The command line wins over online.json, and without a usable address from either, serviceUrl
// keeps its default. A bad file or field is logged or passed over and does not stop the start.
OnlineSettings ReadOnlineSettings(const engine::AppOptions& options, const std::string& dataFolder,
                                  const std::string& resourcesFolder) {
  OnlineSettings s;
  s.embeddedDataFolder = (fs::path(dataFolder) / "playerservice").string();
  s.embeddedSeedFolder = (fs::path(resourcesFolder) / "PlayerService" / "seed").string();
  if (const std::string* url = options.Extra(kServiceUrlOption.name())) {
    s.serviceUrl = *url;
    // Returning here means online.json is not read at all, so its timeoutSeconds does not apply to
    // an address from the command line.
    return s;
  }
  fs::path file = fs::path(dataFolder) / "online.json";
  std::error_code ec;
  // A missing file is the ordinary case and is not logged. The error_code form keeps a file system
  // error from throwing.
  if (!fs::exists(file, ec)) return s;
  std::ifstream in(file);
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Log::Error("{} is not a JSON object; the embedded player service is used", file.string());
    return s;
  }
  if (auto u = j.find("serviceUrl"); u != j.end()) {
    // A value that is not text becomes empty, fails the prefix test below and is reported like any
    // other bad address.
    std::string url = u->is_string() ? u->get<std::string>() : "";
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0)
      s.serviceUrl = url;
    else
      Log::Error("{}: \"serviceUrl\" must be an http:// or https:// address; the embedded player service is used",
                 file.string());
  }
  // Read whether or not the address was accepted. Zero, negative or non-numeric values leave the
  // default timeout in place.
  if (auto t = j.find("timeoutSeconds"); t != j.end() && t->is_number() && t->get<double>() > 0)
    s.timeoutSeconds = t->get<double>();
  return s;
}

// Wraps a callback so that it runs only while the manager lives. The wrapper holds a weak pointer
// to _alive, which the destructor resets; an answer that comes later finds it expired and is
// dropped before it can touch this.
template <class F> auto PlayFabManager::Guard(F f) {
  std::weak_ptr<bool> alive = _alive;
  return [alive, f = std::move(f)](auto&&... a) {
    if (alive.lock()) f(std::forward<decltype(a)>(a)...);
  };
}

PlayFabManager::PlayFabManager(const OnlineSettings& settings)
    : _settings(settings), _random(static_cast<std::uint32_t>(engine::Random::CurrentSeed() ^ 0x5EED0711u)) {
  instance = this;
  ps::ClientConfig c;
  c.serviceUrl = settings.serviceUrl;
  c.embedded = settings.embedded;
  c.dataFolder = settings.embeddedDataFolder;
  c.seedFolder = settings.embeddedSeedFolder;
  c.timeoutSeconds = settings.timeoutSeconds;
  // The client gets the main-thread queue for handing work back. The fields here have no lock, so
  // callbacks that change them must run on that thread.
  c.postToMainThread = [](std::function<void()> fn) { engine::MainThreadQueue::Main().Post(std::move(fn)); };
  _client = std::make_unique<ps::PlayerServiceClient>(std::move(c));
  Bus().AddEventListener(EventStringEnum::OnQuitByBackKey, this, &PlayFabManager::ClearPlayFabData);
  // SaveCloudData is static and finds the manager through instance, which is why no object is
  // passed, here or at removal.
  Bus().AddEventListener(EventStringEnum::OnUploadPlayerRecord, &GamePlayData::SaveCloudData);
}

PlayFabManager::~PlayFabManager() {
  Bus().RemoveEventListener(EventStringEnum::OnQuitByBackKey, this, &PlayFabManager::ClearPlayFabData);
  Bus().RemoveEventListener(EventStringEnum::OnUploadPlayerRecord, &GamePlayData::SaveCloudData);
  // The order matters: _alive goes before the client, so a callback that runs while the client is
  // torn down already finds its Guard expired.
  _alive.reset();
  _client.reset();
  // If another manager has been created since, instance points to that one and must stay.
  if (instance == this) instance = nullptr;
}

// Takes effect once; later calls return at the first test. When the client cannot start,
// _loginFailed is set, which also makes LoginPlayFab_Local return without trying.
void PlayFabManager::Activate() {
  if (_activated) return;
  _activated = true;
  std::string why;
  if (!_client->Start(&why)) {
    Log::Error("the player service cannot start ({}); playing offline", why);
    _loginFailed = true;
    return;
  }
  LoginPlayFab_Local();
}

void PlayFabManager::ErrorReport(const ps::Error& e) {
  Log::Error("PlayFab Error CallBack {} request Error Des: {}", e.code, e.message);
}

void PlayFabManager::LoginPlayFab_Local() {
  if (_isLoginedPlayFab || _loginFailed) return;
  _client->LoginWithCustomId(engine::Device::deviceUniqueIdentifier(), true,
                             Guard([this](const ps::LoginResult& r) { OnLoginSuccess(r); }),
                             Guard([this](const ps::Error& e) {
                               // Not retried: the rest of the run plays offline.
                               _loginFailed = true;
                               ErrorReport(e);
                             }));
}

// Runs a request and stands between it and its error handler. The send function must be callable
// twice, since after a renewed log-in it is run again from the start; the values it needs are
// therefore captured by copy.
void PlayFabManager::Send(std::function<void(Fail)> send, Fail fail) {
  Fail renewing = Guard([this, send, fail](const ps::Error& e) {
    // Only a 401 leads to a new log-in, and only while none has been tried in this run. Other
    // errors go straight to the caller's handler.
    if (e.httpStatus != 401 || _sessionRenewed || !_isLoginedPlayFab) {
      fail(e);
      return;
    }
    // A long run outlives its session: log in again once and send the call once more.
    _sessionRenewed = true;
    Log::Warning("the service no longer knows the session ({}); logging in again", e.code);
    _client->LoginWithCustomId(engine::Device::deviceUniqueIdentifier(), true,
                               Guard([this, send, fail](const ps::LoginResult& r) {
                                 // Only the result is replaced. OnLoginSuccess is not run again,
                                 // so the sync and the first requests are not repeated.
                                 _loginResult = r;
                                 // The repeat gets the plain handler instead of the renewing one,
                                 // so a second 401 reaches the caller and cannot start a loop.
                                 send(fail);
                               }),
                               fail);
  });
  send(renewing);
}

void PlayFabManager::OnLoginSuccess(const ps::LoginResult& result) {
  _loginResult = result;
  // Must be set before the requests below, because RequestOwnRank and ClientGetUserData give up
  // while it is false.
  _isLoginedPlayFab = true;
  Bus().TriggerEvent(EventStringEnum::OnPlayFabLoginSuccess);
  const std::string self = result.playerId;
  RequestOwnRank(LeaderBoardType::HeadShot);
  RequestOwnRank(LeaderBoardType::Kill);
  Send([this, self](
           Fail f) { _client->GetPlayerProfile(self, Guard([this](const ps::PlayerProfile& p) { OnProfile(p); }), f); },
       Guard([](const ps::Error& e) { ErrorReport(e); }));
  // This read decides whether the run may upload: its success opens SaveCloudData, and the sync
  // then compares versions. After a failure nothing is synced.
  ClientGetUserData(self, [](bool ok, const UserData* data) {
    if (ok) GamePlayData::DealPlayFabSavedData(data);
  });
  Send(
      [this](Fail f) {
        _client->GetTitleData(kTitleDataKeys,
                              Guard([this](const std::map<std::string, std::string>& d) { HandleTitleData(d); }), f);
      },
      Guard([](const ps::Error& e) {
        Log::Error("Got error getting Regular Title Data:");
        ErrorReport(e);
      }));
}

// Gives the text "null", not an empty one, while no player is known, so callers can compare and
// pass it on without a special case.
std::string PlayFabManager::GetSelfPlayFabId() const {
  if (!_loginResult || _loginResult->playerId.empty()) return "null";
  return _loginResult->playerId;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10. An é is stored as
// C3 A9: C3 counts, A9 does not, so "né" is 2 characters in 3 bytes.
std::size_t PlayFabManager::CharacterCount(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Brings a name to between 3 and 24 characters. An empty one becomes "Guest", "Al" gets three
// spaces and ends at 5 characters, and one of 30 characters keeps its first 24.
std::string PlayFabManager::NormaliseDisplayName(std::string name) {
  if (name.empty()) return "Guest";
  std::size_t chars = CharacterCount(name);
  if (chars <= 2) return name + "   ";
  if (chars > 24) {
    // Cut at the start of the 25th character, never inside one.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
      // seen rises only on bytes that start a character, as the second test is skipped for the
      // others. It is 24 when the 25th character begins, and the text is cut there.
      if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && seen++ == 24) {
        name.resize(i);
        break;
      }
    }
  }
  return name;
}

// Asks for a single row around the player, so the first row is the player's own. An empty answer
// leaves the earlier entry as it is.
void PlayFabManager::RequestOwnRank(LeaderBoardType type) {
  if (!_isLoginedPlayFab) return;
  const std::string self = GetSelfPlayFabId();
  const std::string stat(StatisticNameOf(type));
  Send(
      [this, self, stat, type](Fail f) {
        _client->GetLeaderboardAroundPlayer(stat, self, 1,
                                            Guard([this, type, self](const std::vector<ps::LeaderboardEntry>& rows) {
                                              if (rows.empty()) return;
                                              PlayFabPlayerInfo info;
                                              // Positions count from 0 and ranks from 1, so the
                                              // leader at position 0 gets rank 1.
                                              info._rank = rows[0].position + 1;
                                              info._maxRankItemCount = static_cast<int>(rows[0].value);
                                              info.playFabId = self;
                                              std::string name = GetSelfDisPlayName();
                                              // A name of one or two characters, or none, is
                                              // replaced by the player id for display.
                                              info.displayName = CharacterCount(name) > 2 ? name : self;
                                              Board(type).self = info;
                                              Bus().TriggerEvent(EventStringEnum::OnSelfInfoChanged);
                                            }),
                                            f);
      },
      Guard([](const ps::Error& e) { ErrorReport(e); }));
}

void PlayFabManager::OnProfile(const ps::PlayerProfile& profile) {
  const std::string self = GetSelfPlayFabId();
  // An answer for an id other than the one now logged in is dropped, so it cannot change the
  // player's own country or name.
  if (profile.playerId != self) return;
  if (!profile.locations.empty() && !profile.locations[0].countryCode.empty()) {
    ArchiveData::GetInstance().SetSelfCountryCode(profile.locations[0].countryCode.substr(0, 2));
    Bus().TriggerEvent(EventStringEnum::OnSelfInfoChanged);
  }
  // A name counts only with at least 4 characters and when it is not the id itself; "Anna" is
  // kept, while "Ann" is replaced by a generated name.
  if (profile.displayName && CharacterCount(*profile.displayName) > 3 && *profile.displayName != self) {
    selfDisPlayName = *profile.displayName;
    SetSelfName(*profile.displayName);
    return;
  }
  // No usable name yet: a new player gets one and a head icon at once.
  int n = std::uniform_int_distribution<int>(1000, 99999)(_random);
  // The true forces the request even when the generated name equals the one held locally.
  UpdateDisplayName("Player" + std::to_string(n), true);
  GetHeadIconIndex(true);
}

// Loads the name from the archive on first use and keeps it; later changes come through
// SetSelfName, which updates both places.
std::string PlayFabManager::GetSelfDisPlayName() {
  if (selfDisPlayName.empty()) selfDisPlayName = ArchiveData::GetInstance().GetSelfName();
  return selfDisPlayName;
}

void PlayFabManager::SetSelfName(const std::string& name) {
  selfDisPlayName = name;
  ArchiveData::GetInstance().SetSelfName(name);
  Bus().TriggerEvent(EventStringEnum::OnSelfInfoChanged);
}

void PlayFabManager::UpdateDisplayName(std::string name, bool isMust) {
  if (!_isLoginedPlayFab) return;
  if (name == selfDisPlayName && !isMust) return;
  name = NormaliseDisplayName(std::move(name));
  // The name applies locally before the service has answered, and the answer then replaces it with
  // the text the service stored. If the request fails, the local name stays.
  SetSelfName(name);
  Send(
      [this, name](Fail f) {
        _client->UpdateUserTitleDisplayName(name, Guard([this](const std::string& stored) { SetSelfName(stored); }), f);
      },
      Guard([](const ps::Error& e) { ErrorReport(e); }));
}

// Valid indices start at 1, and 0 or less means that none has been chosen, in which case a random
// one is stored. With isUpdateNum an existing index is stored again, which raises the change
// event.
int PlayFabManager::GetHeadIconIndex(bool isUpdateNum) {
  _headIconIndex = ArchiveData::GetInstance().GetSelfHeadSpriteIndex();
  if (_headIconIndex <= 0) {
    // At least 1, because a distribution from 1 to 0 is undefined when no head sprites are loaded.
    int count = std::max<int>(1, static_cast<int>(ResourceManager::GetInstance().GetHeadSprites().size()));
    _headIconIndex = std::uniform_int_distribution<int>(1, count)(_random);
    ChangeHeadIconIndex(_headIconIndex);
    return _headIconIndex;
  }
  if (isUpdateNum) ChangeHeadIconIndex(_headIconIndex);
  return _headIconIndex;
}

// Stores the index on the device only; it reaches the service within the next uploaded record.
void PlayFabManager::ChangeHeadIconIndex(int index) {
  ArchiveData::GetInstance().SetSelfHeadSpriteIndex(index);
  Bus().TriggerEvent(EventStringEnum::OnSelfInfoChanged);
}

// Adds num to the stored total and sends the new total, not the gain: 40 stored and 3 more sends
// 43. The total is saved before anything is sent, so it also grows while offline.
void PlayFabManager::UpdateCurrentGameLeaderboard(int num, LeaderBoardType type) {
  ArchiveData& a = ArchiveData::GetInstance();
  int stored = 0;
  switch (type) {
    case LeaderBoardType::HeadShot: stored = a.GetHeadshotNum(); break;
    case LeaderBoardType::Kill: stored = a.GetKillNum(); break;
    case LeaderBoardType::Defuse: stored = a.GetDefuseBombNum(); break;
    default: return;
  }
  const int total = stored + num;
  if (total == stored) return;
  switch (type) {
    case LeaderBoardType::HeadShot: a.SetHeadshotNum(total); break;
    case LeaderBoardType::Kill: a.SetKillNum(total); break;
    // Only Defuse can arrive here, since the first switch has already returned for values that are
    // not boards.
    default: a.SetDefuseBombNum(total); break;
  }
  UpdatePlayerStatistics(total, std::string(StatisticNameOf(type)));
}

void PlayFabManager::UpdatePlayerStatistics(int updateValue, const std::string& targetLeaderboardName) {
  // An offline total is not queued. As totals are sent, the next successful update of the same
  // board includes what was missed.
  if (!_isLoginedPlayFab) {
    Log::Error(" Not LoginedPlayFab ");
    return;
  }
  std::vector<ps::StatisticUpdate> updates{{targetLeaderboardName, updateValue}};
  Send(
      [this, updates](Fail f) {
        _client->UpdatePlayerStatistics(
            updates, [] {}, f);
      },
      Guard([](const ps::Error& e) {
        Log::Error("{}", e.message);
        ErrorReport(e);
      }));
}

// Gives the address of a board's flag so that one download routine serves all boards. Null and
// unknown values give a null pointer, which must be tested before use.
bool* PlayFabManager::DownloadingFlag(LeaderBoardType type) {
  switch (type) {
    case LeaderBoardType::HeadShot: return &isDownLoadingGlobalHeadShotLeaderBoard;
    case LeaderBoardType::Kill: return &isDownLoadingGlobalKillLeaderBoard;
    case LeaderBoardType::Defuse: return &isDownLoadingGlobalDefuseLeaderBorad;
    default: return nullptr;
  }
}

bool* PlayFabManager::NeedDownloadFlag(LeaderBoardType type) {
  switch (type) {
    case LeaderBoardType::HeadShot: return &isNeedDownLoadGlobaHeadShotLeaderboard;
    case LeaderBoardType::Kill: return &isNeedDownLoadGlobaKillLeaderboard;
    case LeaderBoardType::Defuse: return &isNeedDownLoadGlobalDefuseDeaderboard;
    default: return nullptr;
  }
}

bool PlayFabManager::IsDownloadingLeaderBoard(LeaderBoardType type) const {
  switch (type) {
    case LeaderBoardType::HeadShot: return isDownLoadingGlobalHeadShotLeaderBoard;
    case LeaderBoardType::Kill: return isDownLoadingGlobalKillLeaderBoard;
    case LeaderBoardType::Defuse: return isDownLoadingGlobalDefuseLeaderBorad;
    default: return false;
  }
}

void PlayFabManager::DownloadGlobalHeadShotLeaderBoard() { DownloadGlobalLeaderBoard(LeaderBoardType::HeadShot); }
void PlayFabManager::DownloadGlobalKillLeaderBoard() { DownloadGlobalLeaderBoard(LeaderBoardType::Kill); }
void PlayFabManager::DownloadGlobalDefuseLeaderBoard() { DownloadGlobalLeaderBoard(LeaderBoardType::Defuse); }

// Allows one download per board at a time. The flag set here is cleared by OnBoard on success and
// by the error handler on failure; a path that cleared it in neither way would block the board for
// the rest of the run.
void PlayFabManager::DownloadGlobalLeaderBoard(LeaderBoardType type) {
  bool* downloading = DownloadingFlag(type);
  if (!downloading || *downloading) return;
  // Asked before the log-in has answered: nothing is sent, and the flag stays clear so the
  // next ask after the log-in is not refused for a download that never went out.
  if (!_isLoginedPlayFab) return;
  *downloading = true;
  const std::string stat(StatisticNameOf(type));
  Send(
      [this, stat, type](Fail f) {
        _client->GetLeaderboard(
            stat, 0, maxDownloadNum,
            Guard([this, type](const std::vector<ps::LeaderboardEntry>& rows) { OnBoard(type, rows); }), f);
      },
      Guard([this, type](const ps::Error& e) {
        *DownloadingFlag(type) = false;
        ErrorReport(e);
      }));
}

// Merges a downloaded list into the cache. A player already cached keeps the old row, so
// ClearLeaderBoardInfo has to run first when fresh numbers are wanted.
void PlayFabManager::OnBoard(LeaderBoardType type, const std::vector<ps::LeaderboardEntry>& rows) {
  *DownloadingFlag(type) = false;
  *NeedDownloadFlag(type) = false;
  BoardCache& board = Board(type);
  const std::string self = GetSelfPlayFabId();
  for (const ps::LeaderboardEntry& row : rows) {
    PlayFabPlayerInfo info;
    info.playFabId = row.playerId;
    info.displayName = row.displayName && !row.displayName->empty() ? *row.displayName : row.playerId;
    info.countryCode = row.locations.empty() ? "UnKnown" : row.locations[0].countryCode;
    info._rank = row.position + 1;
    info._maxRankItemCount = static_cast<int>(row.value);
    bool known = std::any_of(board.rows.begin(), board.rows.end(),
                             [&](const PlayFabPlayerInfo& r) { return r.playFabId == info.playFabId; });
    // Ranks beyond 100 are not cached as rows, though the player's own entry below is kept at any
    // rank.
    if (!known && info._rank <= 100) board.rows.push_back(info);
    if (row.playerId == self) board.self = info;
    if (row.avatarUrl && row.avatarUrl->size() >= 6) FetchAvatar(row.playerId, *row.avatarUrl);
  }
  // Sent once, after all rows are in. Avatars arrive later and announce themselves one by one.
  Bus().TriggerEvent(EventStringEnum::OnPlayFabLeaderBoardChanged);
}

// Looks the row up by player id when the bytes arrive instead of remembering a pointer, since the
// rows may have been cleared or moved in memory meanwhile. If no row matches, the picture is
// dropped.
void PlayFabManager::FetchAvatar(const std::string& playerId, const std::string& url) {
  _client->Download(
      url, Guard([this, playerId, url](const std::string& bytes) {
        for (LeaderBoardType t : {LeaderBoardType::HeadShot, LeaderBoardType::Kill, LeaderBoardType::Defuse}) {
          for (PlayFabPlayerInfo& row : Board(t).rows) {
            if (row.playFabId != playerId) continue;
            auto sprite = DecodePicture(bytes);
            if (!sprite) {
              Log::Error("the avatar at {} is not a picture", url);
              return;
            }
            row.playerHeadSprite = sprite;
            // The pointer leads into the cache's vector, so it stays valid only until rows are
            // added or cleared.
            Bus().TriggerEvent(EventStringEnum::OnLeaderboardPlayerInfoChanged, &row);
            return;
          }
        }
      }),
      [](const ps::Error&) {});  // an avatar that cannot be fetched leaves the row without one
}

void PlayFabManager::ClearLeaderBoardInfo(LeaderBoardType lbt) {
  if (lbt == LeaderBoardType::Null) return;
  // Only the rows go; the player's own entry stays, and SelfRow can still show it until the next
  // download.
  Board(lbt).rows.clear();
}

// Null until a rank has been received for the board. The pointer leads into the cache, so it must
// not outlive the manager.
const PlayFabPlayerInfo* PlayFabManager::SelfRow(LeaderBoardType type) const {
  if (type == LeaderBoardType::Null) return nullptr;
  const auto& self = Board(type).self;
  return self ? &*self : nullptr;
}

// Reports back on success and on failure. Without a log-in, callBack runs before this function
// returns. The data pointer is meant for the duration of the callback only.
void PlayFabManager::ClientGetUserData(const std::string& playFabId,
                                       std::function<void(bool, const UserData*)> callBack) {
  if (!_isLoginedPlayFab) {
    if (callBack) callBack(false, nullptr);
    return;
  }
  Send(
      [this, playFabId, callBack](Fail f) {
        _client->GetUserData(playFabId, Guard([this, callBack, playFabId](const UserData& data) {
                               // Another player's data may be read through here too, so only the
                               // player's own opens uploading and sets the entry version.
                               if (playFabId == GetSelfPlayFabId()) {
                                 isFirstDownDownData = true;
                                 if (auto it = data.find(velmarPlayerData); it != data.end())
                                   cloudEntryVersion = it->second.version;
                               }
                               // Called after the fields are set, because the sync may call
                               // SaveCloudData at once and needs both the open gate and the
                               // current entry version.
                               if (callBack) callBack(true, &data);
                             }),
                             f);
      },
      Guard([callBack](const ps::Error& e) {
        Log::Error("Got error getting Regular Publisher Data:");
        if (callBack) callBack(false, nullptr);
        ErrorReport(e);
      }));
}

void PlayFabManager::UpdateUserData_Client(const std::string& key, const std::string& value) {
  UpdateUserData_Client(key, value, {}, nullptr);
}

// Without a log-in this returns and done is not called, so a caller that waits for it must check
// the log-in itself, as SendRecord does. Otherwise done gets either the new entry version or the
// error.
void PlayFabManager::UpdateUserData_Client(const std::string& key, const std::string& value,
                                           ps::DataWriteCondition condition,
                                           std::function<void(bool, std::int64_t, const ps::Error*)> done) {
  if (!_isLoginedPlayFab) return;
  Send(
      [this, key, value, condition, done](Fail f) {
        _client->UpdateUserData(key, value, ps::DataPermission::Public, condition,
                                Guard([this, key, done](const std::int64_t& version) {
                                  playfabDataSavedVersion = ArchiveData::GetInstance().GetLocalSavedVersion();
                                  // The next conditional write has to expect this number; with the
                                  // old one it would be refused as a conflict with the player's
                                  // own upload.
                                  if (key == velmarPlayerData) cloudEntryVersion = version;
                                  if (done) done(true, version, nullptr);
                                }),
                                f);
      },
      Guard([done](const ps::Error& e) {
        Log::Error("Error setting Regular User Publisher Data");
        ErrorReport(e);
        if (done) done(false, 0, &e);
      }));
}

void PlayFabManager::HandleTitleData(const std::map<std::string, std::string>& data) {
  // Entries are handled one by one; a malformed one is reported and skipped, so it cannot hide
  // the entries the service lists after it.
  for (const auto& [key, value] : data) {
    if (key == "UnityAdsPercentage_Interstitial" || key == "UnityAdsPercentage_RewardVideo") {
      double v = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (ec != std::errc() || p != value.data() + value.size())
        Log::Error("title data {}: '{}' is not a number; skipped", key, value);
    } else if (key == "UnityAdsFirstCountryCode") {
      std::size_t start = 0;
      // Splits at dots and drops empty pieces: "US..GB" adds US and GB. The codes are appended, so
      // the list keeps what it held before.
      while (start <= value.size()) {
        std::size_t dot = value.find('.', start);
        std::string code = value.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!code.empty()) unityAdsFirstList.push_back(code);
        if (dot == std::string::npos) break;
        start = dot + 1;
      }
    } else if (key == "CommonPromotionMessages" || key == "HighlyPromotionMessages") {
      const bool highly = key == "HighlyPromotionMessages";
      json j = json::parse(value, nullptr, false);
      // The weight is demanded only for the highly recommended list; the common list passes
      // without it.
      std::string why = j.is_discarded() ? "not JSON" : CheckPromotionMessage(j, highly);
      std::optional<int> interval, start;
      if (why.empty() && highly) {
        interval = j.contains("ShowInterval") ? IntOf(j["ShowInterval"]) : std::nullopt;
        start = j.contains("IsStartRecommented") ? IntOf(j["IsStartRecommented"]) : std::nullopt;
        if (!interval || !start) why = "lacks the numbers \"ShowInterval\" and \"IsStartRecommented\"";
      }
      if (!why.empty()) {
        Log::Error("title data {}: {}; skipped", key, why);
        continue;
      }
      if (!highly) {
        commonPromotionMessages = value;
        continue;
      }
      // Nothing is assigned until every check has passed, so a malformed message leaves the
      // earlier values whole. The event comes after the fields, for listeners that read them.
      showInterval = *interval;
      isFirstAppShowHighRecommented = *start > 0;
      isHighlyRecommentedDataAlreadyDownload = true;
      highlyPromotionMessages = value;
      Bus().TriggerEvent(EventStringEnum::OnHighlyRecommentedDataDownload);
    }
  }
}

void PlayFabManager::DownLoadCommonPromotionImageFromFileManagement(const std::string& playfabTextureName) {
  FetchPromotionPicture(playfabTextureName, false);
}

void PlayFabManager::DownLoadHighlyPromotionImageFromFileManagement(const std::string& playfabTextureName) {
  FetchPromotionPicture(playfabTextureName, true);
}

// Works in two steps: the service turns the name into an address, then the bytes are downloaded
// from it. Both steps share f, so a 401 at either can renew the session and start over with a new
// address.
void PlayFabManager::FetchPromotionPicture(const std::string& name, bool highly) {
  if (!_isLoginedPlayFab) return;
  if (!IsPlainFileName(name)) {
    Log::Error("promotion picture '{}' is not a plain file name; not fetched", name);
    return;
  }
  Send(
      [this, name, highly](Fail f) {
        _client->GetContentDownloadUrl(name, "GET", Guard([this, name, highly, f](const std::string& address) {
                                         _client->Download(
                                             address, Guard([name, highly](const std::string& bytes) {
                                               // The promotion lists read their pictures from the device's cache
                                               // folder.
                                               fs::path dir = engine::Device::persistentDataPath() / "Cache" /
                                                              "Texture" / (highly ? "Highly" : "Common");
                                               // A folder that cannot be created is not reported
                                               // here; opening the file then fails, and the stream
                                               // test below logs it.
                                               std::error_code ec;
                                               fs::create_directories(dir, ec);
                                               // The bytes go to a .part file first and get their
                                               // real name only when written, so a reader does not
                                               // find half a picture under that name.
                                               fs::path tmp = dir / (name + ".part");
                                               {
                                                 // The inner block closes the stream before the
                                                 // rename; Windows would refuse to rename a file that
                                                 // is still open.
                                                 std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
                                                 out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                                                 if (!out) {
                                                   Log::Error("cannot write {}", tmp.string());
                                                   return;
                                                 }
                                               }
                                               // Replaces a picture already kept under the same
                                               // name. A failure is logged, and the .part file
                                               // stays in the folder.
                                               fs::rename(tmp, dir / name, ec);
                                               if (ec)
                                                 Log::Error("cannot keep {}: {}", (dir / name).string(), ec.message());
                                             }),
                                             f);
                                       }),
                                       f);
      },
      Guard([](const ps::Error& e) { ErrorReport(e); }));
}

// Runs when OnQuitByBackKey is raised, as the constructor registered it.
void PlayFabManager::ClearPlayFabData() { _client->ForgetAllCredentials(); }

void PlayFabManager::TriggerCustomEvent(const std::string& analystics) { (void)analystics; }
