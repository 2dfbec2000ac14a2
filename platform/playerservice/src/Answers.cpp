/*
 * Turns the service's parsed JSON into the client's records, with one reader for each kind of
 * answer. A reader first insists on an object, then takes required fields through helpers that
 * throw and optional ones through helpers that fall back. One bad row or entry fails the whole
 * answer, so no half-read list gets out. Failure is the lenient one: it keeps the caller's
 * defaults where the document has nothing usable. No state is shared, so several workers can read
 * at once.
 */
#include "Answers.h"

#include <limits>
#include <stdexcept>

#include "playerprotocol/Protocol.h"

namespace platform::playerservice::answers {

using json = nlohmann::json;
namespace proto = playerprotocol;

namespace {

// nlohmann converts a float to an integer with a plain cast, which is undefined for 1e300: an
// integer field must arrive as an integer, and in range.
template <class T> T Integer(const json& v, const char* what) {
  // The limit checks below compare in signed 64-bit terms, which suits signed targets only.
  static_assert(std::is_signed_v<T>);
  // Parsed non-negative numbers are stored as unsigned, so they are compared as unsigned before
  // any cast. For an int, 3000000000 exceeds 2147483647 and throws; 5 passes.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      throw std::out_of_range(std::string(what) + " is out of range");
    return static_cast<T>(v.get<uint64_t>());
  }
  // Floats are refused even when whole, such as 1.0.
  if (!v.is_number_integer()) throw std::invalid_argument(std::string(what) + " is not an integer");
  int64_t n = v.get<int64_t>();
  if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
    throw std::out_of_range(std::string(what) + " is out of range");
  return static_cast<T>(n);
}

// A missing key throws too, from at().
template <class T> T IntegerAt(const json& j, const char* key) { return Integer<T>(j.at(key), key); }

template <class T> T IntegerOr(const json& j, const char* key, T fallback) {
  auto it = j.find(key);
  // Only an absent or null field gets the fallback; a wrong type or range still throws.
  return it == j.end() || it->is_null() ? fallback : Integer<T>(*it, key);
}

std::string StringAt(const json& j, const char* key) {
  const json& v = j.at(key);
  if (!v.is_string()) throw std::invalid_argument(std::string(key) + " is not a string");
  return v.get<std::string>();
}

std::optional<std::string> OptString(const json& j, const char* k) {
  auto it = j.find(k);
  // A field of the wrong type counts as absent here, where StringAt would throw.
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void RequireObject(const json& j) {
  if (!j.is_object()) throw std::invalid_argument("the answer is not a JSON object");
}

std::vector<Location> Locations(const json& j) {
  std::vector<Location> out;
  auto it = j.find(proto::field::kLocations);
  // Malformed locations are skipped, not fatal: a missing list or one without usable codes gives
  // an empty result.
  if (it != j.end() && it->is_array())
    for (auto& l : *it)
      if (l.is_object())
        if (auto code = OptString(l, proto::field::kCountryCode)) out.push_back({*code});
  return out;
}

}  // namespace

LoginResult Login(const json& j) {
  RequireObject(j);
  // Id and ticket are required; newlyCreated stays false unless a real boolean arrives.
  LoginResult r{StringAt(j, proto::field::kPlayerId), StringAt(j, proto::field::kSessionTicket), false};
  if (auto it = j.find(proto::field::kNewlyCreated); it != j.end() && it->is_boolean())
    r.newlyCreated = it->get<bool>();
  return r;
}

PlayerProfile Profile(const json& j) {
  RequireObject(j);
  // Only the id is required; a profile without name, avatar or locations is valid.
  return PlayerProfile{StringAt(j, proto::field::kPlayerId), OptString(j, proto::field::kDisplayName),
                       OptString(j, proto::field::kAvatarUrl), Locations(j)};
}

std::string DisplayName(const json& j) {
  RequireObject(j);
  return StringAt(j, proto::field::kDisplayName);
}

std::map<std::string, UserDataRecord> UserData(const json& j) {
  RequireObject(j);
  const json& list = j.at(proto::field::kData);
  if (!list.is_object()) throw std::invalid_argument("data is not an object");
  std::map<std::string, UserDataRecord> data;
  for (auto& [k, v] : list.items()) {
    RequireObject(v);
    auto perm = OptString(v, proto::field::kPermission);
    data[k] = UserDataRecord{StringAt(v, proto::field::kValue),
                             perm == proto::value::kPrivate ? DataPermission::Private : DataPermission::Public,
                             IntegerOr<int64_t>(v, proto::field::kVersion, 0),
                             IntegerOr<int64_t>(v, proto::field::kUpdatedAt, 0)};
  }
  return data;
}

int64_t DataVersion(const json& j) {
  RequireObject(j);
  // Required, unlike the version in UserData, because here it is the whole result.
  return IntegerAt<int64_t>(j, proto::field::kVersion);
}

std::map<std::string, std::string> TitleData(const json& j) {
  RequireObject(j);
  const json& list = j.at(proto::field::kData);
  if (!list.is_object()) throw std::invalid_argument("data is not an object");
  std::map<std::string, std::string> data;
  for (auto& [k, v] : list.items()) {
    // Naming the key in the message shows which entry made the call fail.
    if (!v.is_string()) throw std::invalid_argument("title data " + k + " is not a string");
    data[k] = v.get<std::string>();
  }
  return data;
}

std::vector<LeaderboardEntry> Entries(const json& j) {
  RequireObject(j);
  const json& list = j.at(proto::field::kEntries);
  if (!list.is_array()) throw std::invalid_argument("entries is not a list");
  std::vector<LeaderboardEntry> out;
  out.reserve(list.size());
  for (auto& e : list) {
    RequireObject(e);
    LeaderboardEntry r;
    // Read as int, so a position above the int range throws, while the value may use all 64 bits.
    r.position = IntegerAt<int>(e, proto::field::kPosition);
    r.value = IntegerAt<int64_t>(e, proto::field::kValue);
    r.playerId = StringAt(e, proto::field::kPlayerId);
    r.displayName = OptString(e, proto::field::kDisplayName);
    r.avatarUrl = OptString(e, proto::field::kAvatarUrl);
    r.locations = Locations(e);
    out.push_back(std::move(r));
  }
  return out;
}

std::string DownloadUrl(const json& j) {
  RequireObject(j);
  return StringAt(j, proto::field::kUrl);
}

Error Failure(int status, const json& doc, std::string code, std::string message) {
  Error e{status, std::move(code), std::move(message)};
  // Code and message are replaced independently: a document with only a code keeps the default
  // message, and a non-object keeps both.
  if (doc.is_object()) {
    if (auto c = OptString(doc, proto::field::kCode)) e.code = *c;
    if (auto m = OptString(doc, proto::field::kMessage)) e.message = *m;
  }
  return e;
}

}  // namespace platform::playerservice::answers
