// The player service's request input: the first line of the input is a query string, the second
// a path segment (a key, statistic, player id or address, also tried as a Range header), the rest
// a request body. Each goes through the server's own parsing and every check a route applies to it.
#include <cstdint>
#include <string>
#include <string_view>

#include "Http.h"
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
  const std::string rawSegment = Line(rest);
  const std::string_view body = rest;

  // The query and the segment are split and decoded by the HTTP layer, as a request's would be.
  http::Request req;
  bool keepAlive = true;
  const std::string prefix = "/v1/x/";
  std::string segment = rawSegment;  // a head the layer refuses never reaches a route
  if (http::ParseRequestHead("GET " + prefix + rawSegment + "?" + query + " HTTP/1.1\r\n\r\n", 64, req, keepAlive) == 0)
    segment = req.path.substr(prefix.size());
  auto param = [&](const char* name) { return req.get_param_value(name); };
  Try([&] { request::Integer("start", param("start"), 0, 1000000000); });
  Try([&] { request::Integer("count", param("count"), 1, limits::kLeaderboardRowsMax); });
  Try([&] { request::Integer("expires", param("expires"), 0, 99999999999); });
  for (const auto& k : request::SplitKeys(param("keys"))) (void)validate::Key(k);

  (void)validate::Key(segment);
  std::string code;
  (void)validate::CountryCode(segment, code);
  (void)validate::IsPublicAddress(segment);
  size_t from = 0, to = 0;
  for (size_t fileSize : {size_t{0}, size_t{1}, body.size(), size_t{1} << 40})
    if (request::ParseRange(rawSegment, fileSize, from, to) && (from > to || to >= fileSize)) __builtin_trap();

  Try([&] {
    nlohmann::json j = request::Body(body);
    Try([&] { request::RequireStorable(request::StringField(j, "value", false), "value"); });
    Try([&] { request::ReadLogin(j); });
    Try([&] { request::ReadDataWrite(j); });
    Try([&] { request::ReadStatistics(j); });
    Try([&] {
      std::string normalized, why;
      (void)validate::DisplayName(request::StringField(j, "displayName", true), normalized, why);
    });
    Try([&] { (void)validate::AvatarUrl(request::StringField(j, "avatarUrl", false)); });
    Try([&] { (void)request::StringField(j, "aggregation", true); });
    // Answers are rendered with invalid UTF-8 replaced, as the server sends them.
    (void)j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  return 0;
}
