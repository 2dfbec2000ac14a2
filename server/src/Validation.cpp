/*
 * Decides whether text from outside may be used, and turns display names, country codes and CIDR
 * blocks into the form the rest of the program works with. A display name is decoded to code
 * points, judged one code point at a time, composed to NFC, measured and encoded back to UTF-8.
 * Address rules lean on inet_pton and then compare network-order bytes or prefixes. The functions
 * share no mutable state and report refusal by returning false, so an output argument is
 * meaningful after true alone.
 */
#include "Validation.h"

#include <arpa/inet.h>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace playerd::validate {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>& out) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp;
    size_t len;
    // Working on unsigned bytes keeps values from 0x80 up positive, which the comparison and masks
    // below rely on. A stray continuation byte (0x80..0xBF) matches no lead pattern and is refused
    // in the last branch.
    unsigned char c = s[i];
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else
      return false;
    // Must come before the continuation loop, which would otherwise read past the end of a
    // sequence cut short.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms can be told just after assembly: C0 80 has a valid shape but yields 0, below
    // the 0x80 that needs two bytes.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    out.push_back(cp);
    i += len;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  // Expects a code point that DecodeUtf8 or ToNfc produced; there is no range check here. U+20AC
  // takes the three-byte branch and becomes E2 82 AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// NFC through ICU; the input is valid UTF-8 already.
bool ToNfc(const std::vector<uint32_t>& points, std::vector<uint32_t>& out) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return false;
  std::u16string src;
  for (uint32_t cp : points) {
    // ICU works in UTF-16, so code points above the BMP are split into a surrogate pair: U+1F600
    // leaves 0xF600, giving D83D and DE00.
    if (cp >= 0x10000) {
      src += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      src += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      src += static_cast<char16_t>(cp);
    }
  }
  // NFC grows UTF-16 text at most threefold, so this fits in one call. Were it too small, ICU
  // would set a failure code and the name would be refused, not truncated.
  std::u16string dst(src.size() * 3 + 16, u'\0');
  int32_t n = unorm2_normalize(nfc, reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()),
                               reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()), &err);
  if (U_FAILURE(err)) return false;
  out.clear();
  for (int32_t i = 0; i < n; ++i) {
    uint32_t u = dst[static_cast<size_t>(i)];
    // Joins a surrogate pair back into one code point, so that the length limits count characters
    // beyond the BMP once. The extra increment skips the low half.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n)
      u = 0x10000 + ((u - 0xD800) << 10) + (dst[static_cast<size_t>(++i)] - 0xDC00);
    out.push_back(u);
  }
  return true;
}

}  // namespace

// Checks run on the code points as sent, before composition, and the first failure sets `why`.
// `normalized` is written at the very end, so a refused name leaves it untouched.
bool DisplayName(const std::string& name, std::string& normalized, std::string& why) {
  std::vector<uint32_t> raw, points;
  if (!DecodeUtf8(name, raw)) {
    why = "display name is not valid UTF-8";
    return false;
  }
  bool visible = false;
  uint32_t prev = 0;
  for (uint32_t cp : raw) {
    auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(cp)));
    bool variationSelector = (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || type == U_CONTROL_CHAR || cp == 0x2028 ||
        cp == 0x2029) {
      why = "display name contains a control character";
      return false;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_BIDI_CONTROL)) {
      why = "display name contains a text-direction control character";
      return false;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_NONCHARACTER_CODE_POINT) || type == U_UNASSIGNED ||
        type == U_PRIVATE_USE_CHAR || type == U_SURROGATE) {
      why = "display name contains a noncharacter, unassigned or private-use code point";
      return false;
    }
    // A variation selector right after a visible character picks its look (emoji); anywhere
    // else it, like every other default-ignorable, is invisible.
    bool invisible = type == U_FORMAT_CHAR || (cp != ' ' && u_isUWhiteSpace(static_cast<UChar32>(cp))) ||
                     (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) &&
                      !(variationSelector && prev != 0 && prev != ' ')) ||
                     cp == 0x2800 || cp == 0x115F || cp == 0x1160 || cp == 0x3164 || cp == 0xFFA0;
    if (invisible) {
      why = "display name contains an invisible or format character";
      return false;
    }
    // Marks need a base character, so they don't count as something to see; a name of spaces and
    // combining accents stays not visible.
    bool mark = type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
    if (cp != ' ' && !mark && !variationSelector) visible = true;
    prev = cp;
  }
  if (!ToNfc(raw, points)) {
    why = "display name cannot be normalised";
    return false;
  }
  // Length is measured after NFC, so "e" followed by U+0301 counts as one character. An empty name
  // fails here, while three spaces pass and are caught by the next test.
  if (points.size() < limits::kDisplayNameMin || points.size() > limits::kDisplayNameMax) {
    why = "display name must be 3 to 25 characters";
    return false;
  }
  if (!visible) {
    why = "display name must not be blank";
    return false;
  }
  normalized.clear();
  for (uint32_t cp : points) AppendUtf8(normalized, cp);
  return true;
}

bool StorableText(const std::string& text) {
  std::vector<uint32_t> points;
  // U+0000 is valid UTF-8 and would decode, hence the separate search. Empty text is accepted.
  return text.find('\0') == std::string::npos && DecodeUtf8(text, points);
}

bool PublicPlayerId(const std::string& id) {
  return id.size() == 16 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

bool ParseCidr(const std::string& text, Cidr& out) {
  std::string addr = text;
  // -1 marks a missing prefix, which later becomes the full width of whichever family the address
  // turns out to be.
  int prefix = -1;
  size_t slash = text.find('/');
  if (slash != std::string::npos) {
    addr = text.substr(0, slash);
    std::string p = text.substr(slash + 1);
    // Three digits at most keep stoi from overflowing or throwing; 999 still gets through here and
    // fails the family's own limit below.
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), ::isdigit)) return false;
    prefix = std::stoi(p);
  }
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, addr.c_str(), &v4) == 1) {
    out.family = 4;
    // in_addr is already in network order, so byte 0 is the first octet, as InCidr's prefix
    // comparison needs. Host bits are kept as given, because InCidr masks both sides.
    std::memcpy(out.bytes, &v4, 4);
    out.prefix = prefix < 0 ? 32 : prefix;
    return out.prefix <= 32;
  }
  if (inet_pton(AF_INET6, addr.c_str(), &v6) == 1) {
    out.family = 6;
    std::memcpy(out.bytes, v6.s6_addr, 16);
    out.prefix = prefix < 0 ? 128 : prefix;
    return out.prefix <= 128;
  }
  return false;
}

bool InCidr(const std::string& address, const Cidr& cidr) {
  std::string a = address;
  // Accepts the bracketed form used in host:port notation, since inet_pton refuses brackets.
  if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  if (a.rfind("::ffff:", 0) == 0 && a.find('.') != std::string::npos) a = a.substr(7);
  unsigned char bytes[16];
  in_addr v4{};
  in6_addr v6{};
  int family = 0;
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) {
    family = 4;
    std::memcpy(bytes, &v4, 4);
  } else if (inet_pton(AF_INET6, a.c_str(), &v6) == 1) {
    family = 6;
    std::memcpy(bytes, v6.s6_addr, 16);
  }
  if (family == 0 || family != cidr.family) return false;
  int full = cidr.prefix / 8, rest = cidr.prefix % 8;
  if (std::memcmp(bytes, cidr.bytes, static_cast<size_t>(full)) != 0) return false;
  // This return also keeps a /128 from reading bytes[16], one past the array.
  if (rest == 0) return true;
  unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (bytes[full] & mask) == (cidr.bytes[full] & mask);
}

bool Key(const std::string& key) {
  if (key.empty() || key.size() > limits::kKeyMax) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  // Both names pass the character loop, yet as path segments they would mean a directory step.
  return key != "." && key != "..";
}

bool CountryCode(const std::string& code, std::string& out) {
  if (code.size() != 2) return false;
  // `code` and `out` must be different strings: clearing a shared one would empty the input before
  // the loop.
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
    if (std::memcmp(b, zero, 15) == 0) return false;                                 // :: and ::1
    if ((b[0] & 0xFE) == 0xFC) return false;                                         // fc00::/7 unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;                         // fe80::/10 link local
    if (b[0] == 0xFF) return false;                                                  // multicast
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;  // documentation
    // Works as an allow list: whatever lies outside 2000::/3 is not public, even if no test above
    // names it. The documentation range is the one exclusion above that lies inside this block.
    return (b[0] & 0xE0) == 0x20;                                                    // 2000::/3 global unicast
  }
  return false;
}

}  // namespace playerd::validate
