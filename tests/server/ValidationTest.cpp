#include "Validation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "GeoIpLocator.h"
#include "playerd/Config.h"

namespace playerd {
namespace {

TEST(Validation, PublicAddresses) {
  struct Case {
    const char* address;
    bool isPublic;
  } cases[] = {
      {"8.8.8.8", true},       {"81.2.69.160", true},    {"127.0.0.1", false},   {"10.1.2.3", false},
      {"172.16.0.1", false},   {"172.32.0.1", true},     {"192.168.1.1", false}, {"100.64.0.1", false},
      {"169.254.1.1", false},  {"0.0.0.0", false},       {"224.0.0.1", false},   {"::1", false},
      {"fe80::1", false},      {"fd00::1", false},       {"2001:db8::1", false}, {"2a00:1450:4001::1", true},
      {"::ffff:8.8.8.8", true}, {"::ffff:10.0.0.1", false}, {"not an ip", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validate::IsPublicAddress(c.address), c.isPublic) << c.address;
}

TEST(Validation, Keys) {
  EXPECT_TRUE(validate::Key("VelmarPlayerData"));
  EXPECT_TRUE(validate::Key("Sky_Fortress-1.png"));
  EXPECT_FALSE(validate::Key(""));
  EXPECT_FALSE(validate::Key(".."));
  EXPECT_FALSE(validate::Key("a/b"));
  EXPECT_FALSE(validate::Key("a b"));
  EXPECT_FALSE(validate::Key(std::string(65, 'a')));
}

TEST(GeoIp, CountryOfPublicAddressesOnly) {
  Config c;
  GeoIpLocator geo(c.geoipDatabase, c.geoipV6Database);
  if (!geo.Available()) GTEST_SKIP() << "GeoIP country database not installed";
  EXPECT_EQ(geo.CountryOf("8.8.8.8"), "US");
  EXPECT_EQ(geo.CountryOf("192.168.0.1"), "");
  EXPECT_EQ(geo.CountryOf("127.0.0.1"), "");
}

TEST(ConfigTest, EnvironmentOverridesFile) {
  setenv("VELMAR_PLAYERD_PORT", "9999", 1);
  setenv("VELMAR_PLAYERD_ADMIN_KEY", "12345678901234567890", 1);
  Config c = Config::Load("");
  EXPECT_EQ(c.port, 9999);
  EXPECT_EQ(c.adminKey, "12345678901234567890");  // digits stay a string
  unsetenv("VELMAR_PLAYERD_PORT");
  unsetenv("VELMAR_PLAYERD_ADMIN_KEY");
}

// A number of the wrong kind or range is refused rather than cast: 1e300 into an int is undefined
// and -1 into the size_t of a body limit lifts the limit.
TEST(ConfigTest, WholeNumberSettingsMustBeWholeAndInRange) {
  const char* bad[] = {R"({"port": 1e300})", R"({"threads": 2.5})", R"({"port": 4294967297})",
                       R"({"max_request_bytes": -1})", R"({"session_ttl_seconds": 18446744073709551615})"};
  std::string path = ::testing::TempDir() + "velmar-config-test.json";
  for (const char* text : bad) {
    std::ofstream(path) << text;
    EXPECT_THROW(Config::Load(path), std::runtime_error) << text;
  }
  std::ofstream(path) << R"({"port": 8080, "max_request_bytes": 1024, "write_rate_per_second": 2})";
  Config c = Config::Load(path);
  EXPECT_EQ(c.port, 8080);
  EXPECT_EQ(c.maxRequestBytes, 1024u);
  EXPECT_EQ(c.writeRatePerSecond, 2.0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace playerd
