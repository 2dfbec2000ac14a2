#include "Validation.h"

#include <arpa/inet.h>

#include <cstring>

namespace playerd::validate {

bool DisplayName(const std::string& name, std::string& why) {
  size_t points = 0, i = 0;
  bool nonBlank = false;
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  while (i < name.size()) {
    uint32_t cp;
    size_t len;
    unsigned char c = s[i];
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { why = "display name is not valid UTF-8"; return false; }
    if (i + len > name.size()) { why = "display name is not valid UTF-8"; return false; }
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) { why = "display name is not valid UTF-8"; return false; }
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Reject overlong forms and surrogates so one name has one spelling.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      why = "display name is not valid UTF-8";
      return false;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) {
      why = "display name contains a control character";
      return false;
    }
    if (cp != ' ') nonBlank = true;
    ++points;
    i += len;
  }
  if (points < limits::kDisplayNameMin || points > limits::kDisplayNameMax) {
    why = "display name must be 3 to 25 characters";
    return false;
  }
  if (!nonBlank) {
    why = "display name must not be blank";
    return false;
  }
  return true;
}

bool Key(const std::string& key) {
  if (key.empty() || key.size() > limits::kKeyMax) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return key != "." && key != "..";
}

bool CountryCode(const std::string& code, std::string& out) {
  if (code.size() != 2) return false;
  out.clear();
  for (char c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return false;
    out += c;
  }
  return true;
}

bool AvatarUrl(const std::string& url) {
  if (url.empty()) return true;
  if (url.size() > limits::kAvatarUrlMax) return false;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  for (char c : url)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

bool IsPublicAddress(const std::string& address) {
  std::string a = address;
  if (a.rfind("::ffff:", 0) == 0 && a.find('.') != std::string::npos) a = a.substr(7);
  in_addr v4{};
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) {
    uint32_t ip = ntohl(v4.s_addr);
    auto in = [ip](uint32_t net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
    if (in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
        in(0xAC100000, 12) || in(0xC0000000, 24) || in(0xC0000200, 24) || in(0xC0A80000, 16) || in(0xC6120000, 15) ||
        in(0xC6336400, 24) || in(0xCB007100, 24) || in(0xE0000000, 4) || in(0xF0000000, 4))
      return false;
    return true;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, a.c_str(), &v6) == 1) {
    const unsigned char* b = v6.s6_addr;
    static const unsigned char zero[16] = {};
    if (std::memcmp(b, zero, 15) == 0) return false;                  // :: and ::1
    if ((b[0] & 0xFE) == 0xFC) return false;                          // fc00::/7 unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;          // fe80::/10 link local
    if (b[0] == 0xFF) return false;                                   // multicast
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;  // documentation
    return (b[0] & 0xE0) == 0x20;                                     // 2000::/3 global unicast
  }
  return false;
}

}  // namespace playerd::validate
