#pragma once
// Input rules of the API, in one place so the documentation can quote them.
#include <cstdint>
#include <string>

#include "playerprotocol/Protocol.h"

namespace playerd {
namespace limits = playerprotocol::limits;
}  // namespace playerd

namespace playerd::validate {

// Valid UTF-8, 3..25 code points once in NFC, nothing a reader cannot see or that changes how the
// text around it reads: no control, format or bidi control characters, no spaces other than
// U+0020, no default-ignorable or filler characters, no noncharacters, unassigned or private-use
// code points, and something other than spaces and marks. `normalized` receives the NFC form
// (the one stored and compared).
bool DisplayName(const std::string& name, std::string& normalized, std::string& why);
// Valid UTF-8 without U+0000: text every back end stores as sent.
bool StorableText(const std::string& text);
// A public player id: 16 characters of 0-9 A-F.
bool PublicPlayerId(const std::string& id);
// 1..64 bytes of A-Z a-z 0-9 _ - . (keys of data, title data, statistics and content).
bool Key(const std::string& key);
// Two ASCII letters; returned upper-cased in `out`.
bool CountryCode(const std::string& code, std::string& out);
// An http(s) URL of printable ASCII, at most 512 bytes, or empty (clears the avatar).
bool AvatarUrl(const std::string& url);
// An IPv4/IPv6 block: "10.0.0.0/8", "2001:db8::/32", or one address (a /32 or /128).
struct Cidr {
  int family = 0;  // 4 or 6
  unsigned char bytes[16] = {};
  int prefix = 0;
};
bool ParseCidr(const std::string& text, Cidr& out);
// True when `address` (IPv4-mapped IPv6 counts as IPv4) lies in the block.
bool InCidr(const std::string& address, const Cidr& cidr);
// True for a globally routable IPv4/IPv6 address (not loopback, private, link-local, CGNAT, ...).
bool IsPublicAddress(const std::string& address);

}  // namespace playerd::validate
