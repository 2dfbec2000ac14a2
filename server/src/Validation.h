#pragma once
// Input rules of the API, in one place so the documentation can quote them.
#include <cstdint>
#include <string>

namespace playerd::limits {
constexpr size_t kCustomIdMin = 1, kCustomIdMax = 128;      // bytes
constexpr size_t kDisplayNameMin = 3, kDisplayNameMax = 25; // Unicode code points
constexpr size_t kKeyMax = 64;                              // data, title-data and content keys, bytes
constexpr size_t kPlayerValueMax = 16 * 1024;               // one per-player data value, bytes
constexpr int kPlayerEntriesMax = 100;                      // per-player data entries per player
constexpr size_t kTitleValueMax = 256 * 1024;               // one title-data value, bytes
constexpr int kTitleKeysPerRequest = 50;
constexpr size_t kAvatarUrlMax = 512;
constexpr int64_t kStatisticMin = -2147483648LL, kStatisticMax = 2147483647LL;
constexpr int kStatisticsPerRequest = 25;
constexpr int kLeaderboardRowsMax = 100;
}  // namespace playerd::limits

namespace playerd::validate {

// Valid UTF-8, 3..25 code points, no control characters (C0, DEL, C1), not all blank.
bool DisplayName(const std::string& name, std::string& why);
// 1..64 bytes of A-Z a-z 0-9 _ - . (keys of data, title data, statistics and content).
bool Key(const std::string& key);
// Two ASCII letters; returned upper-cased in `out`.
bool CountryCode(const std::string& code, std::string& out);
// An http(s) URL of printable ASCII, at most 512 bytes, or empty (clears the avatar).
bool AvatarUrl(const std::string& url);
// True for a globally routable IPv4/IPv6 address (not loopback, private, link-local, CGNAT, ...).
bool IsPublicAddress(const std::string& address);

}  // namespace playerd::validate
