#pragma once
// Reading request bodies, query values and the Range header: everything a client sends passes
// through these before a handler acts on it (the HTTP layer has already split and decoded it). Each either returns what
// the request asks for or throws ApiError; the fuzz targets call them directly.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "playerd/Storage.h"

namespace playerd {

// Every failure the API reports: an HTTP status plus a stable code and a readable message.
struct ApiError {
  int status;
  std::string code;
  std::string message;
  nlohmann::json extra = nlohmann::json::object();
  int retryAfter = 0;
};

namespace request {

// The body as a JSON object.
nlohmann::json Body(std::string_view body);
// A string member; a missing or null member is `fallback`, or a fault when `required`.
std::string StringField(const nlohmann::json& body, const char* name, bool required, const std::string& fallback = {});
// A query value that must be a whole number in lo..hi.
int64_t Integer(const char* name, const std::string& value, int64_t lo, int64_t hi);
// "a,b,,c" -> {a, b, c}.
std::vector<std::string> SplitKeys(const std::string& s);
// Text bound for storage: PostgreSQL cannot keep U+0000 in text, so no back end is given one.
void RequireStorable(const std::string& text, const char* field);
// One range of a file of `size` bytes ("bytes=A-B", "bytes=A-", "bytes=-N"), as the first and
// last byte; false for anything else (lists of ranges multiply the answer).
bool ParseRange(const std::string& header, size_t size, size_t& from, size_t& to);

struct Login {
  std::string customId;
  bool createAccount = false;
  std::string region;  // upper-cased two letters, or empty
};
Login ReadLogin(const nlohmann::json& body);

struct DataWrite {
  std::string value;
  Permission permission = Permission::Private;
  WriteCondition condition;
};
DataWrite ReadDataWrite(const nlohmann::json& body);

// Statistic name -> posted value, each name once, values within the statistic range.
std::map<std::string, int64_t> ReadStatistics(const nlohmann::json& body);

}  // namespace request
}  // namespace playerd
