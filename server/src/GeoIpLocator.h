#pragma once
// Country of a client address from Debian's GeoIP country databases (legacy GeoIP format).
#include <mutex>
#include <string>

namespace playerd {

class GeoIpLocator {
 public:
  GeoIpLocator(const std::string& v4Path, const std::string& v6Path);
  ~GeoIpLocator();
  GeoIpLocator(const GeoIpLocator&) = delete;
  GeoIpLocator& operator=(const GeoIpLocator&) = delete;
  // Two-letter code, or empty when the address is not public, not found or the database is missing.
  std::string CountryOf(const std::string& address);
  bool Available() const { return _v4 || _v6; }

 private:
  void* _v4 = nullptr;  // GeoIP*, kept opaque so the header needs no GeoIP include
  void* _v6 = nullptr;
  std::mutex _mutex;  // libGeoIP handles are not documented as thread safe
};

}  // namespace playerd
