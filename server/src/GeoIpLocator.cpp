/*
 * Looks up the country of a public client address in the IPv4 or IPv6 GeoIP database and returns
 * an empty string whenever a step fails.
 */
#include "GeoIpLocator.h"

#include <GeoIP.h>

#include "Validation.h"
#include "playerd/Log.h"

namespace playerd {

// An empty path leaves its handle null, and CountryOf then skips that database.
GeoIpLocator::GeoIpLocator(const std::string& v4Path, const std::string& v6Path) {
  if (!v4Path.empty()) _v4 = GeoIP_open(v4Path.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
  if (!v6Path.empty()) _v6 = GeoIP_open(v6Path.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
  if (!_v4) log::Warn("geoip database unavailable; countries come from client regions", {{"path", v4Path}});
}

GeoIpLocator::~GeoIpLocator() {
  if (_v4) GeoIP_delete(static_cast<GeoIP*>(_v4));
  if (_v6) GeoIP_delete(static_cast<GeoIP*>(_v6));
}

std::string GeoIpLocator::CountryOf(const std::string& address) {
  if (!validate::IsPublicAddress(address)) return {};
  std::string a = address;
  // An IPv4 client on an IPv6 socket shows up with this seven-character prefix; without it the
  // address goes to the IPv4 database.
  if (a.rfind("::ffff:", 0) == 0 && a.find('.') != std::string::npos) a = a.substr(7);
  std::lock_guard lock(_mutex);
  const char* code = nullptr;
  if (a.find(':') == std::string::npos) {
    if (_v4) code = GeoIP_country_code_by_addr(static_cast<GeoIP*>(_v4), a.c_str());
  } else if (_v6) {
    code = GeoIP_country_code_by_addr_v6(static_cast<GeoIP*>(_v6), a.c_str());
  }
  std::string out;
  // A code that CountryCode rejects counts as not found.
  if (code && validate::CountryCode(code, out)) return out;
  return {};
}

}  // namespace playerd
