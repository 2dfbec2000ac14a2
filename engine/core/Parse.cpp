/*
 * Lets the library read as much of a number as it can, then accepts it only if reading stopped at
 * the very end.
 */
#include "engine/core/Parse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace engine {

bool ParseDouble(std::string_view text, double& out) {
  if (text.empty()) return false;
  std::string s(text);  // strtod needs a terminated string
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The finite check refuses overflow: "1e999" comes back from strtod as infinity.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseFloat(std::string_view text, float& out) {
  double d;
  if (!ParseDouble(text, d)) return false;
  out = static_cast<float>(d);
  return true;
}

bool ParseInt(std::string_view text, long long& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && p == text.data() + text.size();
}

}  // namespace engine
