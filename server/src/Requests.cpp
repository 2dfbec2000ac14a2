/*
 * Turns raw client input (JSON bodies, query values, Range headers) into checked values. Body
 * parses the text into an object, and ReadLogin, ReadDataWrite and ReadStatistics then pick out
 * and check its members, with StringField handling plain strings. Bad input ends in an ApiError
 * with status 400, except in ParseRange, which returns false. The functions share no state, and a
 * reader that throws hands back no partial result.
 */
#include "Requests.h"

#include <algorithm>

#include "Validation.h"
#include "playerprotocol/Protocol.h"

namespace playerd::request {

using json = nlohmann::json;
namespace field = playerprotocol::field;
namespace error = playerprotocol::error;
namespace value = playerprotocol::value;

json Body(std::string_view body) {
  if (body.empty()) throw ApiError{400, error::kInvalidRequest, "request body must be a JSON object"};
  // With exceptions turned off, the parser reports bad JSON as a discarded value, which becomes an
  // ApiError below.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) throw ApiError{400, error::kInvalidRequest, "request body is not valid JSON"};
  if (!j.is_object()) throw ApiError{400, error::kInvalidRequest, "request body must be a JSON object"};
  return j;
}

// An optional member of the wrong type is still refused; the fallback covers just missing and
// null. An empty string counts as present, even when required.
std::string StringField(const json& body, const char* name, bool required, const std::string& fallback) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) {
    if (required) throw ApiError{400, error::kInvalidParameter, std::string(name) + " is required"};
    return fallback;
  }
  if (!it->is_string()) throw ApiError{400, error::kInvalidParameter, std::string(name) + " must be a string"};
  return it->get<std::string>();
}

int64_t Integer(const char* name, const std::string& v, int64_t lo, int64_t hi) {
  // Twelve characters cannot overflow int64_t, so a long number is refused here before conversion.
  if (v.empty() || v.size() > 12)
    throw ApiError{400, error::kInvalidParameter, std::string(name) + " must be an integer"};
  size_t used = 0;
  int64_t n = 0;
  try {
    n = std::stoll(v, &used);
  } catch (...) {
    used = 0;
  }
  // stoll stops at the first character it cannot use: "12x" gives 12 with used at 2 of 3, so it is
  // refused. Text with no number at all throws and leaves used at 0, which cannot match a
  // non-empty string.
  if (used != v.size()) throw ApiError{400, error::kInvalidParameter, std::string(name) + " must be an integer"};
  if (n < lo || n > hi)
    throw ApiError{400, error::kInvalidParameter,
                   std::string(name) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi)};
  return n;
}

std::vector<std::string> SplitKeys(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  // The bound includes s.size() so that the last piece is handled like the others: for "a,b" the
  // second pass finds no comma, takes "b" and moves start to 4, past the end. Empty pieces are
  // dropped, while order and duplicates are kept.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    std::string k = s.substr(start, comma - start);
    if (!k.empty()) out.push_back(k);
    start = comma + 1;
  }
  return out;
}

void RequireStorable(const std::string& text, const char* field) {
  if (!validate::StorableText(text))
    throw ApiError{400, error::kInvalidParameter, std::string(field) + " must be UTF-8 text without U+0000"};
}

// from and to are written just before returning true, so a false result leaves the caller's values
// alone. An empty file has no last byte and therefore no valid range.
bool ParseRange(const std::string& header, size_t size, size_t& from, size_t& to) {
  const std::string unit = "bytes=";
  if (header.compare(0, unit.size(), unit) != 0 || size == 0) return false;
  std::string range = header.substr(unit.size());
  size_t dash = range.find('-');
  if (dash == std::string::npos || range.find(',') != std::string::npos) return false;
  std::string a = range.substr(0, dash), b = range.substr(dash + 1);
  auto number = [](const std::string& t, size_t& out) {
    // Eighteen digits fit in 64 bits, so stoull cannot overflow; the digit test also rules out
    // signs and spaces, which stoull would accept.
    if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    out = std::stoull(t);
    return true;
  };
  size_t x = 0, y = 0;
  if (a.empty()) {
    if (!number(b, y) || y == 0) return false;
    // A suffix counts from the end: "bytes=-200" of 1000 bytes gives 800 to 999. One longer than
    // the file gives the whole file, and the test avoids unsigned wraparound in size - y.
    from = y >= size ? 0 : size - y;
    to = size - 1;
    return true;
  }
  if (!number(a, x) || x >= size) return false;
  if (b.empty())
    y = size - 1;
  else if (!number(b, y) || y < x)
    return false;
  from = x;
  // An end past the file is cut back: "bytes=900-5000" of 1000 bytes gives 900 to 999. A start
  // past the file was already refused above.
  to = std::min(y, size - 1);
  return true;
}

Login ReadLogin(const json& body) {
  Login r;
  r.customId = StringField(body, field::kCustomId, true);
  if (r.customId.size() < limits::kCustomIdMin || r.customId.size() > limits::kCustomIdMax)
    throw ApiError{400, error::kInvalidParameter, "customId must be 1 to 128 bytes"};
  // Unlike the string members, a null createAccount is refused; leaving it out keeps the default
  // of false.
  if (body.contains(field::kCreateAccount)) {
    if (!body[field::kCreateAccount].is_boolean())
      throw ApiError{400, error::kInvalidParameter, "createAccount must be true or false"};
    r.createAccount = body[field::kCreateAccount].get<bool>();
  }
  std::string region = StringField(body, field::kRegion, false);
  // CountryCode fills r.region itself; a missing or empty region skips the call and leaves it
  // empty.
  if (!region.empty() && !validate::CountryCode(region, r.region))
    throw ApiError{400, error::kInvalidParameter, "region must be a two-letter country code"};
  return r;
}

DataWrite ReadDataWrite(const json& body) {
  DataWrite w;
  w.value = StringField(body, field::kValue, true);
  if (w.value.size() > limits::kPlayerValueMax)
    throw ApiError{400, error::kValueTooLarge, "a value holds at most 16384 bytes"};
  RequireStorable(w.value, field::kValue);
  std::string perm = StringField(body, field::kPermission, false, value::kPrivate);
  if (perm == value::kPublic)
    w.permission = Permission::Public;
  else if (perm == value::kPrivate)
    w.permission = Permission::Private;
  else
    throw ApiError{400, error::kInvalidParameter, "permission must be public or private"};
  WriteCondition& cond = w.condition;
  if (body.contains(field::kExpectedVersion) && !body[field::kExpectedVersion].is_null()) {
    // An unsigned number above the int64_t range turns negative when converted, so the test for
    // less than zero refuses it too.
    if (!body[field::kExpectedVersion].is_number_integer() || body[field::kExpectedVersion].get<int64_t>() < 0)
      throw ApiError{400, error::kInvalidParameter, "expectedVersion must be a non-negative integer"};
    cond.kind = WriteCondition::Kind::ExpectVersion;
    cond.expectedVersion = body[field::kExpectedVersion].get<int64_t>();
  }
  if (body.contains(field::kOnlyIfAbsent) && !body[field::kOnlyIfAbsent].is_null()) {
    if (!body[field::kOnlyIfAbsent].is_boolean())
      throw ApiError{400, error::kInvalidParameter, "onlyIfAbsent must be true or false"};
    // A value of false asks for nothing, so it may accompany expectedVersion. The clash test
    // relies on expectedVersion having been read first.
    if (body[field::kOnlyIfAbsent].get<bool>()) {
      if (cond.kind != WriteCondition::Kind::None)
        throw ApiError{400, error::kInvalidParameter, "send expectedVersion or onlyIfAbsent, not both"};
      cond.kind = WriteCondition::Kind::OnlyIfAbsent;
    }
  }
  return w;
}

std::map<std::string, int64_t> ReadStatistics(const json& body) {
  auto it = body.find(field::kStatistics);
  if (it == body.end() || !it->is_array() || it->empty())
    throw ApiError{400, error::kInvalidParameter, "statistics must be a non-empty array of {name, value}"};
  if (it->size() > limits::kStatisticsPerRequest)
    throw ApiError{400, error::kInvalidParameter, "at most 25 statistics per request"};
  std::map<std::string, int64_t> wanted;
  for (const auto& s : *it) {
    // The contains tests must come before the lookups: s is const, and operator[] on a const
    // object is undefined for a missing key.
    if (!s.is_object() || !s.contains(field::kName) || !s[field::kName].is_string() || !s.contains(field::kValue))
      throw ApiError{400, error::kInvalidParameter, "each statistic needs a string name and an integer value"};
    if (!s[field::kValue].is_number_integer())
      throw ApiError{400, error::kInvalidParameter, "statistic values must be integers"};
    std::string name = s[field::kName];
    int64_t v = 0;
    try {
      v = s[field::kValue].get<int64_t>();
    } catch (...) {
      throw ApiError{400, error::kStatisticOutOfRange, "statistic values must be between -2147483648 and 2147483647"};
    }
    // This must look at the unsigned value, because the conversion to int64_t can wrap:
    // 18446744073709551615 becomes -1, which would pass the range test below.
    if (s[field::kValue].is_number_unsigned() &&
        s[field::kValue].get<uint64_t>() > static_cast<uint64_t>(limits::kStatisticMax))
      throw ApiError{400, error::kStatisticOutOfRange, "statistic values must be between -2147483648 and 2147483647"};
    if (v < limits::kStatisticMin || v > limits::kStatisticMax)
      throw ApiError{400, error::kStatisticOutOfRange, "statistic values must be between -2147483648 and 2147483647"};
    // emplace does not overwrite, so a repeated name shows up as a failed insert and the whole
    // request is refused instead of one value silently winning.
    if (!wanted.emplace(name, v).second)
      throw ApiError{400, error::kInvalidParameter, "statistic " + name + " appears twice"};
  }
  return wanted;
}

}  // namespace playerd::request
