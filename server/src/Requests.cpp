#include "Requests.h"

#include "Validation.h"

namespace playerd::request {

using json = nlohmann::json;

json Body(std::string_view body) {
  if (body.empty()) throw ApiError{400, "InvalidRequest", "request body must be a JSON object"};
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) throw ApiError{400, "InvalidRequest", "request body is not valid JSON"};
  if (!j.is_object()) throw ApiError{400, "InvalidRequest", "request body must be a JSON object"};
  return j;
}

std::string StringField(const json& body, const char* name, bool required, const std::string& fallback) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) {
    if (required) throw ApiError{400, "InvalidParameter", std::string(name) + " is required"};
    return fallback;
  }
  if (!it->is_string()) throw ApiError{400, "InvalidParameter", std::string(name) + " must be a string"};
  return it->get<std::string>();
}

int64_t Integer(const char* name, const std::string& v, int64_t lo, int64_t hi) {
  if (v.empty() || v.size() > 12) throw ApiError{400, "InvalidParameter", std::string(name) + " must be an integer"};
  size_t used = 0;
  int64_t n = 0;
  try {
    n = std::stoll(v, &used);
  } catch (...) {
    used = 0;
  }
  if (used != v.size()) throw ApiError{400, "InvalidParameter", std::string(name) + " must be an integer"};
  if (n < lo || n > hi)
    throw ApiError{400, "InvalidParameter", std::string(name) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi)};
  return n;
}

std::vector<std::string> SplitKeys(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    std::string k = s.substr(start, comma - start);
    if (!k.empty()) out.push_back(k);
    start = comma + 1;
  }
  return out;
}

Login ReadLogin(const json& body) {
  Login r;
  r.customId = StringField(body, "customId", true);
  if (r.customId.size() < limits::kCustomIdMin || r.customId.size() > limits::kCustomIdMax)
    throw ApiError{400, "InvalidParameter", "customId must be 1 to 128 bytes"};
  if (body.contains("createAccount")) {
    if (!body["createAccount"].is_boolean()) throw ApiError{400, "InvalidParameter", "createAccount must be true or false"};
    r.createAccount = body["createAccount"].get<bool>();
  }
  std::string region = StringField(body, "region", false);
  if (!region.empty() && !validate::CountryCode(region, r.region))
    throw ApiError{400, "InvalidParameter", "region must be a two-letter country code"};
  return r;
}

DataWrite ReadDataWrite(const json& body) {
  DataWrite w;
  w.value = StringField(body, "value", true);
  if (w.value.size() > limits::kPlayerValueMax) throw ApiError{400, "ValueTooLarge", "a value holds at most 16384 bytes"};
  std::string perm = StringField(body, "permission", false, "private");
  if (perm == "public") w.permission = Permission::Public;
  else if (perm == "private") w.permission = Permission::Private;
  else throw ApiError{400, "InvalidParameter", "permission must be public or private"};
  WriteCondition& cond = w.condition;
  if (body.contains("expectedVersion") && !body["expectedVersion"].is_null()) {
    if (!body["expectedVersion"].is_number_integer() || body["expectedVersion"].get<int64_t>() < 0)
      throw ApiError{400, "InvalidParameter", "expectedVersion must be a non-negative integer"};
    cond.kind = WriteCondition::Kind::ExpectVersion;
    cond.expectedVersion = body["expectedVersion"].get<int64_t>();
  }
  if (body.contains("onlyIfAbsent") && !body["onlyIfAbsent"].is_null()) {
    if (!body["onlyIfAbsent"].is_boolean()) throw ApiError{400, "InvalidParameter", "onlyIfAbsent must be true or false"};
    if (body["onlyIfAbsent"].get<bool>()) {
      if (cond.kind != WriteCondition::Kind::None)
        throw ApiError{400, "InvalidParameter", "send expectedVersion or onlyIfAbsent, not both"};
      cond.kind = WriteCondition::Kind::OnlyIfAbsent;
    }
  }
  return w;
}

std::map<std::string, int64_t> ReadStatistics(const json& body) {
  auto it = body.find("statistics");
  if (it == body.end() || !it->is_array() || it->empty())
    throw ApiError{400, "InvalidParameter", "statistics must be a non-empty array of {name, value}"};
  if (it->size() > limits::kStatisticsPerRequest) throw ApiError{400, "InvalidParameter", "at most 25 statistics per request"};
  std::map<std::string, int64_t> wanted;
  for (const auto& s : *it) {
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("value"))
      throw ApiError{400, "InvalidParameter", "each statistic needs a string name and an integer value"};
    if (!s["value"].is_number_integer())
      throw ApiError{400, "InvalidParameter", "statistic values must be integers"};
    std::string name = s["name"];
    int64_t v = 0;
    try {
      v = s["value"].get<int64_t>();
    } catch (...) {
      throw ApiError{400, "StatisticOutOfRange", "statistic values must be between -2147483648 and 2147483647"};
    }
    if (s["value"].is_number_unsigned() && s["value"].get<uint64_t>() > static_cast<uint64_t>(limits::kStatisticMax))
      throw ApiError{400, "StatisticOutOfRange", "statistic values must be between -2147483648 and 2147483647"};
    if (v < limits::kStatisticMin || v > limits::kStatisticMax)
      throw ApiError{400, "StatisticOutOfRange", "statistic values must be between -2147483648 and 2147483647"};
    if (!wanted.emplace(name, v).second) throw ApiError{400, "InvalidParameter", "statistic " + name + " appears twice"};
  }
  return wanted;
}

}  // namespace playerd::request
