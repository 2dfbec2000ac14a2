// The player service's request input: the first line of the input is a query string, the second
// a path segment (a key, statistic, player id or address), the rest a request body. Each goes
// through the server's own parsing and every check a route applies to it.
#include <httplib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "Requests.h"
#include "Validation.h"

using namespace playerd;

namespace {
template <class F> void Try(F&& f) {
  try {
    f();
  } catch (const ApiError&) {
  }
}

std::string Line(std::string_view& rest) {
  size_t nl = rest.find('\n');
  std::string line(rest.substr(0, nl));
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return line;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string query = Line(rest);
  const std::string segment = httplib::detail::decode_url(Line(rest), false);
  const std::string_view body = rest;

  httplib::Params params;
  httplib::detail::parse_query_text(query, params);
  auto param = [&](const char* name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  Try([&] { request::Integer("start", param("start"), 0, 1000000000); });
  Try([&] { request::Integer("count", param("count"), 1, limits::kLeaderboardRowsMax); });
  Try([&] { request::Integer("expires", param("expires"), 0, 99999999999); });
  for (const auto& k : request::SplitKeys(param("keys"))) (void)validate::Key(k);

  (void)validate::Key(segment);
  std::string code;
  (void)validate::CountryCode(segment, code);
  (void)validate::IsPublicAddress(segment);

  Try([&] {
    nlohmann::json j = request::Body(body);
    Try([&] { request::ReadLogin(j); });
    Try([&] { request::ReadDataWrite(j); });
    Try([&] { request::ReadStatistics(j); });
    Try([&] {
      std::string why;
      (void)validate::DisplayName(request::StringField(j, "displayName", true), why);
    });
    Try([&] { (void)validate::AvatarUrl(request::StringField(j, "avatarUrl", false)); });
    Try([&] { (void)request::StringField(j, "aggregation", true); });
    // Answers are rendered with invalid UTF-8 replaced, as the server sends them.
    (void)j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  return 0;
}
