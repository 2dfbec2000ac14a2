#pragma once
// The player service's wire protocol, shared by velmar-playerd and the game's client: a route,
// field name, error code or limit is written here once. Header-only and dependency-free, so a
// client that includes it carries nothing of the server. docs/player-service.md describes it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace playerprotocol {

// Paths. Routes with a parameter are a prefix and a suffix around it; the server matches
// prefix + one path segment + suffix, the client joins them around the escaped value.
namespace route {
constexpr const char* kHealth = "/health";
constexpr const char* kLogin = "/v1/login/custom-id";
constexpr const char* kLogout = "/v1/logout";
constexpr const char* kPlayers = "/v1/players/";  // + id ("me" for the caller) + suffix
constexpr const char* kProfileSuffix = "/profile";
constexpr const char* kDataSuffix = "/data";  // GET all entries of a player
constexpr const char* kMyDisplayName = "/v1/players/me/display-name";
constexpr const char* kMyAvatarUrl = "/v1/players/me/avatar-url";
constexpr const char* kMyData = "/v1/players/me/data/";  // + key
constexpr const char* kMyStatistics = "/v1/players/me/statistics";
constexpr const char* kTitleData = "/v1/title-data";
constexpr const char* kLeaderboards = "/v1/leaderboards/";  // + statistic [+ kAroundInfix + player id]
constexpr const char* kAroundInfix = "/around/";
constexpr const char* kContent = "/v1/content/";  // + key (signed download) [+ kDownloadUrlSuffix]
constexpr const char* kDownloadUrlSuffix = "/download-url";
constexpr const char* kAdminTitleData = "/v1/admin/title-data/";
constexpr const char* kAdminStatistics = "/v1/admin/statistics";  // list; + "/" + name to define
constexpr const char* kAdminContent = "/v1/admin/content/";
constexpr const char* kMe = "me";
}  // namespace route

// Query parameters.
namespace param {
constexpr const char* kKeys = "keys";
constexpr const char* kStart = "start";
constexpr const char* kCount = "count";
constexpr const char* kMethod = "method";
constexpr const char* kExpires = "expires";
constexpr const char* kSignature = "signature";
}  // namespace param

namespace header {
constexpr const char* kAuthorization = "Authorization";
constexpr const char* kBearerPrefix = "Bearer ";
constexpr const char* kAdminKey = "X-Admin-Key";
constexpr const char* kRetryAfter = "Retry-After";
constexpr const char* kForwardedFor = "X-Forwarded-For";
}  // namespace header

// JSON field names of request and answer bodies.
namespace field {
constexpr const char* kCustomId = "customId";
constexpr const char* kCreateAccount = "createAccount";
constexpr const char* kRegion = "region";
constexpr const char* kPlayerId = "playerId";
constexpr const char* kSessionTicket = "sessionTicket";
constexpr const char* kExpiresAt = "expiresAt";
constexpr const char* kNewlyCreated = "newlyCreated";
constexpr const char* kCountryCode = "countryCode";
constexpr const char* kDisplayName = "displayName";
constexpr const char* kAvatarUrl = "avatarUrl";
constexpr const char* kLocations = "locations";
constexpr const char* kCreatedAt = "createdAt";
constexpr const char* kLastLoginAt = "lastLoginAt";
constexpr const char* kData = "data";
constexpr const char* kKey = "key";
constexpr const char* kValue = "value";
constexpr const char* kPermission = "permission";
constexpr const char* kVersion = "version";
constexpr const char* kUpdatedAt = "updatedAt";
constexpr const char* kExpectedVersion = "expectedVersion";
constexpr const char* kOnlyIfAbsent = "onlyIfAbsent";
constexpr const char* kCurrentVersion = "currentVersion";
constexpr const char* kStatistics = "statistics";
constexpr const char* kStatistic = "statistic";
constexpr const char* kName = "name";
constexpr const char* kAggregation = "aggregation";
constexpr const char* kPlayers = "players";
constexpr const char* kEntries = "entries";
constexpr const char* kPosition = "position";
constexpr const char* kUrl = "url";
constexpr const char* kSize = "size";
constexpr const char* kStatus = "status";
constexpr const char* kStorage = "storage";
constexpr const char* kCode = "code";  // every error answer: {code, message}
constexpr const char* kMessage = "message";
}  // namespace field

// Fixed values of fields.
namespace value {
constexpr const char* kPublic = "public";
constexpr const char* kPrivate = "private";
constexpr const char* kUnknownCountry = "unknown";
constexpr const char* kLast = "last";
constexpr const char* kMax = "max";
constexpr const char* kSum = "sum";
}  // namespace value

// The `code` of every error answer.
namespace error {
constexpr const char* kInvalidRequest = "InvalidRequest";
constexpr const char* kInvalidParameter = "InvalidParameter";
constexpr const char* kInvalidKey = "InvalidKey";
constexpr const char* kInvalidDisplayName = "InvalidDisplayName";
constexpr const char* kNotAuthenticated = "NotAuthenticated";
constexpr const char* kInvalidSession = "InvalidSession";
constexpr const char* kAccountNotFound = "AccountNotFound";
constexpr const char* kPlayerNotFound = "PlayerNotFound";
constexpr const char* kStatisticNotFound = "StatisticNotFound";
constexpr const char* kStatisticOutOfRange = "StatisticOutOfRange";
constexpr const char* kContentNotFound = "ContentNotFound";
constexpr const char* kInvalidSignature = "InvalidSignature";
constexpr const char* kValueTooLarge = "ValueTooLarge";
constexpr const char* kTooManyEntries = "TooManyEntries";
constexpr const char* kVersionConflict = "VersionConflict";
constexpr const char* kRateLimited = "RateLimited";
constexpr const char* kAdminDisabled = "AdminDisabled";
constexpr const char* kAdminKeyInvalid = "AdminKeyInvalid";
constexpr const char* kNotFound = "NotFound";
constexpr const char* kMethodNotAllowed = "MethodNotAllowed";
constexpr const char* kRangeNotSupported = "RangeNotSupported";
constexpr const char* kRangeNotSatisfiable = "RangeNotSatisfiable";
constexpr const char* kInternalError = "InternalError";
// Answered by the HTTP layer before any handler runs.
constexpr const char* kRequestTooLarge = "RequestTooLarge";
constexpr const char* kHeadersTooLarge = "HeadersTooLarge";
constexpr const char* kRequestTimeout = "RequestTimeout";
constexpr const char* kUnsupportedEncoding = "UnsupportedEncoding";
constexpr const char* kExpectationFailed = "ExpectationFailed";
constexpr const char* kNotImplemented = "NotImplemented";
constexpr const char* kTooManyConnections = "TooManyConnections";
}  // namespace error

// Input rules the server enforces and the client can check before sending.
namespace limits {
constexpr size_t kCustomIdMin = 1, kCustomIdMax = 128;       // bytes
constexpr size_t kDisplayNameMin = 3, kDisplayNameMax = 25;  // Unicode code points, in NFC
constexpr size_t kKeyMax = 64;                               // data, title-data and content keys, bytes
constexpr size_t kPlayerValueMax = 16 * 1024;                // one per-player data value, bytes
constexpr int kPlayerEntriesMax = 100;                       // per-player data entries per player
constexpr size_t kTitleValueMax = 256 * 1024;                // one title-data value, bytes
constexpr int kTitleKeysPerRequest = 50;
constexpr size_t kAvatarUrlMax = 512;
constexpr int64_t kStatisticMin = -2147483648LL, kStatisticMax = 2147483647LL;
constexpr int kStatisticsPerRequest = 25;
constexpr int kLeaderboardRowsMax = 100;
}  // namespace limits

}  // namespace playerprotocol
