#pragma once
// Reading the service's answers into the client's records. The bodies come from the network, so
// each reader takes any JSON and either returns a record or throws std::exception (the call then
// fails with "InvalidResponse"); the fuzz targets call these directly.
#include <nlohmann/json.hpp>

#include "playerservice/PlayerServiceClient.h"

namespace platform::playerservice::answers {

LoginResult Login(const nlohmann::json& j);
PlayerProfile Profile(const nlohmann::json& j);
std::string DisplayName(const nlohmann::json& j);
std::map<std::string, UserDataRecord> UserData(const nlohmann::json& j);
int64_t DataVersion(const nlohmann::json& j);
std::map<std::string, std::string> TitleData(const nlohmann::json& j);
std::vector<LeaderboardEntry> Entries(const nlohmann::json& j);
std::string DownloadUrl(const nlohmann::json& j);
// The failure of a non-2xx answer: the service's code and message when it sent them as strings.
Error Failure(int status, const nlohmann::json& doc, std::string code, std::string message);

}  // namespace platform::playerservice::answers
