/*
 * Checks the rules for addresses, keys and proxy blocks, the country lookup, and how settings are
 * loaded and refused. Most tests run a table of cases through one function and stream the case
 * into the assertion, so a failure names its row. The configuration tests feed Config::Load either
 * a temporary JSON file or environment variables. Those variables belong to the whole process, so
 * a test that sets one must unset it before it ends, or later loads in the same run would see it.
 */
#include "Validation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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
      {"8.8.8.8", true},        {"81.2.69.160", true},      {"127.0.0.1", false},   {"10.1.2.3", false},
      {"172.16.0.1", false},    {"172.32.0.1", true},       {"192.168.1.1", false}, {"100.64.0.1", false},
      {"169.254.1.1", false},   {"0.0.0.0", false},         {"224.0.0.1", false},   {"::1", false},
      {"fe80::1", false},       {"fd00::1", false},         {"2001:db8::1", false}, {"2a00:1450:4001::1", true},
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
  // One row for length: 65 characters are refused although the letter itself is allowed.
  EXPECT_FALSE(validate::Key(std::string(65, 'a')));
}

TEST(GeoIp, CountryOfPublicAddressesOnly) {
  Config c;
  GeoIpLocator geo(c.geoipDatabase, c.geoipV6Database);
  // The database is a file on the machine, so its absence skips the test instead of failing it.
  if (!geo.Available()) GTEST_SKIP() << "GeoIP country database not installed";
  EXPECT_EQ(geo.CountryOf("8.8.8.8"), "US");
  EXPECT_EQ(geo.CountryOf("192.168.0.1"), "");
  EXPECT_EQ(geo.CountryOf("127.0.0.1"), "");
}

TEST(ConfigTest, EnvironmentOverridesFile) {
  // The last argument, 1, makes setenv replace a value already present in the caller's
  // environment.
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
  // 4294967297 is 2^32 + 1, which would turn into the believable port 1 if it were cut to 32 bits.
  // 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit number.
  const char* bad[] = {R"({"port": 1e300})", R"({"threads": 2.5})", R"({"port": 4294967297})",
                       R"({"max_request_bytes": -1})", R"({"session_ttl_seconds": 18446744073709551615})"};
  std::string path = ::testing::TempDir() + "velmar-config-test.json";
  for (const char* text : bad) {
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and
    // closed before Load opens the file. Opening it again truncates, so no row sees the text of
    // the one before.
    std::ofstream(path) << text;
    EXPECT_THROW(Config::Load(path), std::runtime_error) << text;
  }
  // The counterpart of the refusals: whole numbers in range load, and the integer 2 is accepted
  // for a rate compared as a double.
  std::ofstream(path) << R"({"port": 8080, "max_request_bytes": 1024, "write_rate_per_second": 2})";
  Config c = Config::Load(path);
  EXPECT_EQ(c.port, 8080);
  EXPECT_EQ(c.maxRequestBytes, 1024u);
  EXPECT_EQ(c.writeRatePerSecond, 2.0);
  std::remove(path.c_str());
}

TEST(ConfigTest, BoardIndexSettingsAreChecked) {
  struct Case {
    const char *index, *port;
    bool ok;
  } cases[] = {{"memory", "6379", true},
               {"redis", "6379", true},
               {"redis", "0", false},
               {"redis", "70000", false},
               {"shared", "6379", false}};
  // Redis with port 6379 loads, so the refusals of 0 and 70000 are down to the port alone; 70000
  // is above the highest TCP port, 65535.
  for (const auto& c : cases) {
    setenv("VELMAR_PLAYERD_BOARD_INDEX", c.index, 1);
    setenv("VELMAR_PLAYERD_REDIS_PORT", c.port, 1);
    if (c.ok)
      EXPECT_EQ(Config::Load("").boardIndex, c.index);
    else
      EXPECT_THROW(Config::Load(""), std::runtime_error) << c.index << " " << c.port;
  }
  unsetenv("VELMAR_PLAYERD_BOARD_INDEX");
  unsetenv("VELMAR_PLAYERD_REDIS_PORT");
}

TEST(ConfigTest, TheExampleConfigLoadsAndTrustsNoProxy) {
  // Loads the example from the source tree, so an edit there that Load refuses fails this test.
  Config c = Config::Load(std::string(VELMAR_SOURCE_DIR) + "/server/deploy/config.example.json");
  EXPECT_TRUE(c.trustedProxies.empty());
  EXPECT_EQ(c.shutdownDrainSeconds, 10);
}

TEST(ConfigTest, SettingsThatCannotBeServedAreRefusedByName) {
  auto dir = std::filesystem::temp_directory_path() / ("playerd_config_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* json;
    const char* mentions;
  } cases[] = {
      {R"({"trust_forwarded_for": true})", "trusted_proxies"},
      {R"({"trusted_proxies": ["10.0.0.0/33"]})", "10.0.0.0/33"},
      {R"({"trusted_proxies": ["proxy.example.org"]})", "proxy.example.org"},
      {R"({"admin_key": "aaaaaaaaaaaaaaaaaaaaaaaa"})", "admin_key"},
      {R"({"admin_key": "0101010101010101"})", "admin_key"},
      {R"({"header_timeout_seconds": 0})", "header_timeout_seconds"},
  };
  // Refusal is not enough: the message must contain the setting or value at fault. A prefix of 33
  // is longer than an IPv4 address, and the two admin keys repeat one or two characters, unlike
  // the 20-digit key that loads above.
  for (const auto& c : cases) {
    auto path = (dir / "c.json").string();
    std::ofstream(path) << c.json;
    try {
      Config::Load(path);
      // Reached only when Load did not throw; ADD_FAILURE records the failure and lets the
      // remaining rows run.
      ADD_FAILURE() << c.json << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
  // The list from the environment is split at commas and the blank after the comma is dropped, as
  // the expected entries show.
  setenv("VELMAR_PLAYERD_TRUSTED_PROXIES", "127.0.0.1, 10.0.0.0/8", 1);
  Config env = Config::Load("");
  unsetenv("VELMAR_PLAYERD_TRUSTED_PROXIES");
  EXPECT_EQ(env.trustedProxies, (std::vector<std::string>{"127.0.0.1", "10.0.0.0/8"}));
}

TEST(Validation, ProxyBlocks) {
  struct Case {
    const char* block;
    const char* address;
    bool inside;
  } cases[] = {
      {"10.0.0.0/8", "10.200.1.1", true},      {"10.0.0.0/8", "11.0.0.1", false},
      {"10.0.0.0/8", "::ffff:10.1.1.1", true}, {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},       {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false}, {"192.168.1.0/25", "192.168.1.130", false},
      {"10.0.0.0/8", "not-an-ip", false},
  };
  for (const auto& c : cases) {
    validate::Cidr cidr;
    // An ASSERT, because a block that did not parse leaves nothing meaningful for InCidr to test.
    ASSERT_TRUE(validate::ParseCidr(c.block, cidr)) << c.block;
    EXPECT_EQ(validate::InCidr(c.address, cidr), c.inside) << c.block << " " << c.address;
  }
}

}  // namespace
}  // namespace playerd
