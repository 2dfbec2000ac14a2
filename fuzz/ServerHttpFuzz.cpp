// The player service's HTTP request heads: the input is the bytes up to and including the blank
// line, parsed as the event loop parses every request. Whatever it holds ends in a request or a
// status the layer answers; what it accepts must hold together.
#include <cstdint>
#include <string>
#include <string_view>

#include "Http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  playerd::http::Request req;
  bool keepAlive = false;
  int status = playerd::http::ParseRequestHead(head, 64, req, keepAlive);
  if (status != 0 && status != 400 && status != 431 && status != 505) __builtin_trap();
  if (status == 0) {
    // A request that reaches a route starts at the root and keeps its headers within the cap.
    if (req.method.empty() || req.target.empty() || req.target[0] != '/' || req.path.empty() || req.path[0] != '/')
      __builtin_trap();
    if (req.headers.size() > 64) __builtin_trap();
    for (const auto& [name, value] : req.headers)
      if (name.empty()) __builtin_trap();
    (void)req.get_header_value("Range");
    (void)req.get_param_value("count");
  }
  return 0;
}
