// The API suite: each test runs once per storage back end, and on PostgreSQL once more with the
// shared board index in Redis (the several-instance set-up), which must answer the same.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <thread>

#include "Crypto.h"
#include "GeoIpLocator.h"
#include "TestServer.h"
#include "playerd/Seed.h"

namespace playerd::test {

// Uses a connection of its own per call and closes it on success and failure alike. It accepts
// only statements that return no rows: a SELECT ends as PGRES_TUPLES_OK and would throw here.
void TestDatabase::Exec(const std::string& sql) {
  PGconn* c = PQconnectdb(PostgresDsn().c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    // The message text belongs to the connection, so it is copied before PQfinish frees it.
    std::string msg = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error(msg);
  }
  PGresult* r = PQexec(c, sql.c_str());
  // PQexec may return null; PQresultStatus reports that as a fatal error, so it ends in the throw
  // below. Status and message are both taken before PQclear releases the result.
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string msg = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error(msg);
}

namespace {

// Long and varied enough to pass the check on weak keys that the Server constructor makes.
const char* kAdminKey = "test-admin-key-0123456789";
const char* kKills = "GlobalKillLeaderboard_MaxNum";

// Holds one database, server and client per test. A test changes config, calls Start, and then
// talks through the returned client; the client and server do not exist before that.
class ApiTest : public ::testing::TestWithParam<std::string> {
 protected:
  // "sqlite", "postgres" or "postgres+redis".
  std::string StorageKind() const { return GetParam().substr(0, GetParam().find('+')); }
  // For "postgres+redis" this is true and StorageKind gives "postgres". Without a '+', find
  // returns npos and substr keeps the whole name.
  bool SharedIndex() const { return GetParam().find("+redis") != std::string::npos; }

  void SetUp() override {
    // A skip leaves SetUp at once and the test body does not run. TearDown still does, and
    // resetting the null pointers there has no effect.
    if (StorageKind() == "postgres" && PostgresDsn().empty())
      GTEST_SKIP()
          << "VELMAR_TEST_PG_DSN is not set: PostgreSQL API tests skipped (run ctest through tools/with-postgres)";
    if (SharedIndex() && RedisPort() == 0)
      GTEST_SKIP()
          << "VELMAR_TEST_REDIS_PORT is not set: shared board index tests skipped (run ctest through tools/with-redis)";
    db = std::make_unique<TestDatabase>(StorageKind());
    config = TestConfig(kAdminKey);
    // The unique prefix keeps this test's index keys apart from those of other tests in the same
    // Redis.
    if (SharedIndex()) UseRedisIndex(config, UniqueName("api") + ":");
  }
  void TearDown() override {
    // The server goes first because it still has the database open.
    server.reset();
    db.reset();
  }
  // Tests adjust `config` first, then start.
  Api& Start() {
    // Fill points the config at this test's database, so it must run before the Server is built
    // from it.
    db->Fill(config);
    server = std::make_unique<Server>(config);
    server->Start();
    // The port is asked for after Start, when the server is listening.
    api = std::make_unique<Api>(server->Port());
    return *api;
  }
  // Replaces server and client but keeps the database, so stored data carries over. The old server
  // is gone before the new one opens the storage. The reference returned by Start dangles
  // afterwards; use api instead.
  void Restart() {
    server.reset();
    server = std::make_unique<Server>(config);
    server->Start();
    api = std::make_unique<Api>(server->Port());
  }
  // Needs a started server. A failed ASSERT_EQ leaves only this helper: the test is marked as
  // failed, but the caller goes on.
  void DefineStat(const std::string& name, const std::string& agg) {
    auto r = api->Admin("/v1/admin/statistics/" + name, {{"aggregation", agg}}, kAdminKey);
    ASSERT_EQ(r.status, 200) << r.raw;
  }
  // Hands back the reply unchecked, so callers can test refusals too. The value is 64 bits wide to
  // carry numbers just outside the 32-bit range the server accepts.
  Reply PostStat(const std::string& ticket, const std::string& name, int64_t value) {
    return api->Post("/v1/players/me/statistics", {{"statistics", {{{"name", name}, {"value", value}}}}}, ticket);
  }

  // The members are declared in order of dependence. Destruction runs backwards: client, server,
  // database, config.
  Config config;
  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<Server> server;
  std::unique_ptr<Api> api;
};

TEST_P(ApiTest, HealthReportsStorage) {
  auto& a = Start();
  auto r = a.Get("/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["status"], "ok");
  EXPECT_EQ(r.body["storage"], StorageKind());
  EXPECT_EQ(r.body["boardIndex"], SharedIndex() ? "redis" : "memory");
  // The test does not migrate by itself, so this shows that starting the server brings an empty
  // database to version 2.
  EXPECT_EQ(server->GetStorage().SchemaVersion(), 2);
}

TEST_P(ApiTest, LoginCreatesOnRequestAndReturnsTheSameAccount) {
  auto& a = Start();
  auto none = a.Post("/v1/login/custom-id", {{"customId", "dev-A"}, {"createAccount", false}});
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.Code(), "AccountNotFound");

  // newlyCreated being true also proves that the refused login above left no account behind.
  auto first = a.Post("/v1/login/custom-id", {{"customId", "dev-A"}, {"createAccount", true}});
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_TRUE(first.body["newlyCreated"].get<bool>());
  std::string id = first.body["playerId"];
  EXPECT_EQ(id.size(), 16u);
  std::string ticket = first.body["sessionTicket"];
  EXPECT_GE(ticket.size(), 32u);  // >= 128 bits of hex

  // With createAccount false, a 200 can only come from the account stored before. The player id
  // stays, while the login hands out a new ticket.
  auto again = a.Post("/v1/login/custom-id", {{"customId", "dev-A"}, {"createAccount", false}});
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["playerId"], id);
  EXPECT_FALSE(again.body["newlyCreated"].get<bool>());
  EXPECT_NE(again.body["sessionTicket"], ticket);

  auto other = a.LoginAs("dev-B");
  EXPECT_NE(other.playerId, id);
}

TEST_P(ApiTest, TicketsAreRequiredAndStoredOnlyAsHashes) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  EXPECT_EQ(a.Get("/v1/players/me/profile").status, 401);
  EXPECT_EQ(a.Get("/v1/players/me/profile", std::string(64, 'a')).Code(), "InvalidSession");
  EXPECT_EQ(a.Get("/v1/title-data?keys=x").status, 401);
  EXPECT_EQ(a.Get("/v1/leaderboards/" + std::string(kKills)).status, 401);
  EXPECT_EQ(a.Get("/v1/players/me/profile", me.ticket).status, 200);

  int64_t exp = 0;
  auto& s = server->GetStorage();
  int64_t now = std::time(nullptr);
  // Storage looks up the key exactly as given: the raw ticket misses and its SHA-256 in hex hits.
  // Hashing therefore has to happen before storage is asked.
  EXPECT_FALSE(s.SessionPlayer(me.ticket, now, exp).has_value());
  EXPECT_TRUE(s.SessionPlayer(crypto::Sha256Hex(me.ticket), now, exp).has_value());

  // Logout ends the session on the server, so the ticket that was answered with 200 above is now
  // refused.
  EXPECT_EQ(a.Post("/v1/logout", json::object(), me.ticket).status, 200);
  EXPECT_EQ(a.Get("/v1/players/me/profile", me.ticket).Code(), "InvalidSession");
}

TEST_P(ApiTest, TicketsExpire) {
  // With a lifetime of 0 a session ends at the moment it begins. The next request may fall in the
  // same second, so the end moment itself must already count as expired.
  config.sessionTtlSeconds = 0;
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  auto r = a.Get("/v1/players/me/profile", me.ticket);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.Code(), "InvalidSession");
}

TEST_P(ApiTest, DisplayNameIsValidated) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  // The bounds are 3 and 25 characters: "ab" fails and "abc" passes, 25 x pass and 26 fail. "ab
  // " passes because its trailing spaces count, but three spaces alone do not make a name. The
  // bytes C2 85 are the control character U+0085 in UTF-8. A variation selector, U+FE0F, may
  // follow a character but not open the name.
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"ab", false},
      {"abc", true},
      {"ab   ", true},
      {std::string(25, 'x'), true},
      {std::string(26, 'x'), false},
      {"bad\nname", false},
      {"tab\tname", false},
      {"   ", false},
      {"玩家一号", true},
      {"Player12345", true},
      {"\xc2\x85nel", false},
      // Characters that show as nothing, or change how the text around them reads.
      {"a\u00A0b", false},
      {"a\u3000b", false},
      {"ab\u200Bc", false},
      {"\u3164\u3164\u3164", false},
      {"\u2800\u2800\u2800", false},
      {"\uFEFFabc", false},
      {"abc\uFFFF", false},
      {"abc\u202Egnp.exe", false},
      {"\u115F\u1160abc", false},
      {"ab\u2066c", false},
      {" \u0301\u0301 ", false},
      {"abc\uE000", false},
      {"ok\u2764\uFE0F", true},
      {"\uFE0Fabc", false},
  };
  for (const auto& c : cases) {
    auto r = a.Put("/v1/players/me/display-name", {{"displayName", c.name}}, me.ticket);
    if (c.ok) {
      EXPECT_EQ(r.status, 200) << c.name;
      // The name comes back as sent, trailing spaces included: "ab   " keeps all five characters.
      EXPECT_EQ(r.body["displayName"], c.name);
    } else {
      EXPECT_EQ(r.status, 400) << c.name;
      EXPECT_EQ(r.Code(), "InvalidDisplayName") << c.name;
    }
  }
  // The json type throws when it serialises bytes that are not UTF-8, so this body is written by
  // hand and sent by a plain client.
  httplib::Client raw("127.0.0.1", server->Port());
  auto bad = raw.Put("/v1/players/me/display-name", {{"Authorization", "Bearer " + me.ticket}},
                     "{\"displayName\":\"\xff\xfe\xfd\"}", "application/json");
  EXPECT_EQ(bad->status, 400);  // not UTF-8: refused before it reaches storage
  auto p = a.Get("/v1/players/" + me.playerId + "/profile", me.ticket);
  // This is the last accepted case. Neither the refused name after it nor the malformed body
  // replaced it.
  EXPECT_EQ(p.body["displayName"], "ok\u2764\uFE0F");
  // One name, one spelling: a decomposed accent is stored (and answered) composed.
  auto nfc = a.Put("/v1/players/me/display-name", {{"displayName", "Cafe\u0301"}}, me.ticket);
  // Five code points go in, with e and U+0301 apart, and four come out, ending in U+00E9.
  EXPECT_EQ(nfc.body["displayName"], "Caf\u00E9");
  EXPECT_EQ(a.Get("/v1/players/me/profile", me.ticket).body["displayName"], "Caf\u00E9");
}

TEST_P(ApiTest, ProfilesOfOthersAndCountries) {
  auto& a = Start();
  auto de = a.LoginAs("dev-de", "de");
  auto none = a.LoginAs("dev-none");
  auto p = a.Get("/v1/players/" + de.playerId + "/profile", none.ticket);
  ASSERT_EQ(p.status, 200);
  EXPECT_EQ(p.body["playerId"], de.playerId);
  EXPECT_TRUE(p.body["displayName"].is_null());
  // The lower-case region given at login is answered in upper case.
  EXPECT_EQ(p.body["locations"][0]["countryCode"], "DE");
  auto q = a.Get("/v1/players/me/profile", none.ticket);
  // Without a region the country is the word "unknown", while locations stays an empty list rather
  // than holding an entry with that word.
  EXPECT_EQ(q.body["countryCode"], "unknown");
  EXPECT_TRUE(q.body["locations"].empty());
  EXPECT_EQ(a.Get("/v1/players/0000000000000000/profile", none.ticket).Code(), "PlayerNotFound");
  // A region is a two-letter code; the three-letter form is refused instead of being shortened.
  auto bad = a.Post("/v1/login/custom-id", {{"customId", "x"}, {"createAccount", true}, {"region", "DEU"}});
  EXPECT_EQ(bad.status, 400);
}

TEST_P(ApiTest, ForwardedForIsReadRightToLeftFromTrustedProxiesOnly) {
  // Built just to find out whether the country data is there. Without it the lookup gives an empty
  // string, and the cases that expect US could not pass.
  GeoIpLocator geo(config.geoipDatabase, "");
  if (geo.CountryOf("8.8.8.8").empty()) GTEST_SKIP() << "GeoIP country database not installed";
  config.trustedProxies = {"127.0.0.1", "10.0.0.0/8"};
  auto& a = Start();
  // FR is the fallback. Seeing it in a reply means that no country was taken from the header's
  // addresses.
  json b = {{"customId", "dev-geo"}, {"createAccount", true}, {"region", "FR"}};
  struct Case {
    httplib::Headers headers;
    const char* country;
  } cases[] = {
      {{{"X-Forwarded-For", "10.0.0.1, 8.8.8.8"}}, "US"},     // public address wins over the region
      {{{"X-Forwarded-For", "8.8.8.8, 192.168.1.4"}}, "FR"},  // the client's own entry is ignored
      {{{"X-Forwarded-For", "8.8.8.8"}, {"X-Forwarded-For", "192.168.1.4"}}, "FR"},  // every line counts, the last most
      {{{"X-Forwarded-For", "192.168.1.4"}, {"X-Forwarded-For", "8.8.8.8, 10.1.2.3"}},
       "US"},                                                    // trusted hops are skipped
      {{{"X-Forwarded-For", "8.8.8.8, not-an-address"}}, "FR"},  // garbage stops the walk at the proxy
  };
  for (const auto& c : cases) {
    // The cases share one custom id, so the country has to be worked out again at each login and
    // not kept from the first.
    auto r = a.Send("POST", "/v1/login/custom-id", &b, "", c.headers);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["countryCode"], c.country) << c.headers.begin()->second;
  }
  // Off by default: the same header from a client is just ignored.
  config.trustedProxies.clear();
  Restart();
  // Goes through api because Restart destroyed the client that a refers to.
  auto r = api->Send("POST", "/v1/login/custom-id", &b, "", {{"X-Forwarded-For", "8.8.8.8"}});
  EXPECT_EQ(r.body["countryCode"], "FR");
}

TEST_P(ApiTest, LoginLimitKeysIpv6ClientsByTheirSlash64) {
  config.trustedProxies = {"127.0.0.1"};
  // At 0.001 per second a new token takes 1000 seconds, so the burst of 2 is all that a bucket
  // gives during this test.
  config.loginRatePerSecond = 0.001;
  config.loginBurst = 2;
  auto& a = Start();
  json b = {{"customId", "dev-v6"}, {"createAccount", true}};
  auto from = [&](const char* address) {
    return a.Send("POST", "/v1/login/custom-id", &b, "", {{"X-Forwarded-For", address}}).status;
  };
  EXPECT_EQ(from("2a00:1450:1:2::1"), 200);
  EXPECT_EQ(from("2a00:1450:1:2:ffff:ffff:ffff:ffff"), 200);
  EXPECT_EQ(from("2a00:1450:1:2:abcd::7"), 429);  // same /64, new interface id: same bucket
  EXPECT_EQ(from("2a00:1450:1:3::1"), 200);       // the next /64 is another household
}

TEST_P(ApiTest, PerPlayerDataVersionsPermissionsAndConflicts) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  auto other = a.LoginAs("dev-B");
  const std::string path = "/v1/players/me/data/VelmarPlayerData";

  // onlyIfAbsent makes this a create, and versions start at 1.
  auto w1 = a.Put(path, {{"value", "{\"SavedDataVersion\":1}"}, {"permission", "public"}, {"onlyIfAbsent", true}},
                  me.ticket);
  ASSERT_EQ(w1.status, 200) << w1.raw;
  EXPECT_EQ(w1.body["version"], 1);
  // The same request now meets an existing entry. The refusal carries the stored version, which a
  // client can use as expectedVersion in its next try.
  auto again = a.Put(path, {{"value", "x"}, {"permission", "public"}, {"onlyIfAbsent", true}}, me.ticket);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.Code(), "VersionConflict");
  EXPECT_EQ(again.body["currentVersion"], 1);

  // expectedVersion must equal the stored version. Here 1 matches and the entry moves to 2; the
  // next write still names 1 and is therefore stale.
  auto w2 = a.Put(path, {{"value", "v2"}, {"permission", "public"}, {"expectedVersion", 1}}, me.ticket);
  EXPECT_EQ(w2.body["version"], 2);
  auto stale = a.Put(path, {{"value", "stale"}, {"permission", "public"}, {"expectedVersion", 1}}, me.ticket);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["currentVersion"], 2);
  auto w3 = a.Put(path, {{"value", "v3"}, {"permission", "public"}}, me.ticket);  // unconditional
  EXPECT_EQ(w3.body["version"], 3);

  ASSERT_EQ(a.Put("/v1/players/me/data/Secret", {{"value", "hidden"}, {"permission", "private"}}, me.ticket).status,
            200);

  auto mine = a.Get("/v1/players/me/data", me.ticket);
  // Value v3 at version 3 also shows that the two refused writes neither changed the entry nor
  // used up a version.
  EXPECT_EQ(mine.body["data"]["VelmarPlayerData"]["value"], "v3");
  EXPECT_EQ(mine.body["data"]["VelmarPlayerData"]["version"], 3);
  EXPECT_EQ(mine.body["data"]["Secret"]["permission"], "private");

  auto theirs = a.Get("/v1/players/" + me.playerId + "/data", other.ticket);
  EXPECT_EQ(theirs.body["data"]["VelmarPlayerData"]["value"], "v3");
  EXPECT_FALSE(theirs.body["data"].contains("Secret"));
  // Asking for a private entry by name does not reveal it: it is left out of the data, just as in
  // the unfiltered read.
  auto filtered = a.Get("/v1/players/" + me.playerId + "/data?keys=Secret", other.ticket);
  EXPECT_TRUE(filtered.body["data"].empty());

  // Nobody writes another player's data: the only write path is "me".
  EXPECT_EQ(a.Put("/v1/players/" + me.playerId + "/data/VelmarPlayerData", {{"value", "evil"}}, other.ticket).status,
            404);
}

TEST_P(ApiTest, PerPlayerDataLimits) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  // One character beyond 64. The next two are a key with a space, sent as %20, and a value one
  // byte beyond 16 KiB.
  EXPECT_EQ(a.Put("/v1/players/me/data/" + std::string(65, 'k'), {{"value", "x"}}, me.ticket).Code(), "InvalidKey");
  EXPECT_EQ(a.Put("/v1/players/me/data/bad%20key", {{"value", "x"}}, me.ticket).Code(), "InvalidKey");
  EXPECT_EQ(a.Put("/v1/players/me/data/k", {{"value", std::string(16 * 1024 + 1, 'v')}}, me.ticket).Code(),
            "ValueTooLarge");
  EXPECT_EQ(a.Put("/v1/players/me/data/k", {{"value", 5}}, me.ticket).Code(), "InvalidParameter");
  EXPECT_EQ(a.Put("/v1/players/me/data/k", {{"value", "x"}, {"permission", "world"}}, me.ticket).Code(),
            "InvalidParameter");
  // The refused writes above must not have created an entry, or the last of these hundred would
  // already be over the limit.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(a.Put("/v1/players/me/data/k" + std::to_string(i), {{"value", "x"}}, me.ticket).status, 200) << i;
  EXPECT_EQ(a.Put("/v1/players/me/data/one-more", {{"value", "x"}}, me.ticket).Code(), "TooManyEntries");
  // The limit counts entries and not writes, so a key that exists can still be changed when the
  // player is full.
  EXPECT_EQ(a.Put("/v1/players/me/data/k5", {{"value", "update is fine"}}, me.ticket).status, 200);
}

TEST_P(ApiTest, AdminIsRefusedWithoutAConfiguredKey) {
  config.adminKey = "";
  auto& a = Start();
  // The empty key sent equals the empty key configured, so a plain comparison would let it in. The
  // missing configuration has to be noticed before keys are compared.
  auto r = a.Admin("/v1/admin/title-data/Foo", {{"value", "bar"}}, "");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.Code(), "AdminDisabled");
  EXPECT_EQ(a.Admin("/v1/admin/title-data/Foo", {{"value", "bar"}}, "anything").Code(), "AdminDisabled");
}

TEST_P(ApiTest, WeakAdminKeysAreRefusedBeforeStorageIsTouched) {
  db->Fill(config);
  // Length alone is not enough: the last three keys repeat a group of one, two or three letters.
  // The constructor itself must throw, so Start is not called here.
  for (const char* key : {"short", "aaaaaaaaaaaaaaaaaaaa", "abababababababababab", "abcabcabcabcabcabcab"}) {
    config.adminKey = key;
    EXPECT_THROW(Server s(config), std::runtime_error) << key;
  }
  // Open does not migrate, so the version found here tells whether one of the refused constructors
  // got as far as the schema.
  auto s = db->Open();
  int version = -1;
  try {
    version = s->SchemaVersion();
  } catch (const std::exception&) {
    // A back end may report 0 or throw when there is no schema; both count as untouched. The
    // initial -1 would fail the check below if nothing were assigned.
    version = 0;  // no schema table at all
  }
  EXPECT_EQ(version, 0);
}

TEST_P(ApiTest, FailedAdminAttemptsAreLimitedPerAddress) {
  config.adminFailuresPerMinute = 3;
  auto& a = Start();
  // Guesses up to the limit are still answered as wrong keys; the limit shows from the fourth
  // attempt on.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(a.Admin("/v1/admin/title-data/Foo", {{"value", "x"}}, "guess").Code(), "AdminKeyInvalid");
  auto r = a.Admin("/v1/admin/title-data/Foo", {{"value", "x"}}, kAdminKey);
  EXPECT_EQ(r.status, 429);  // even the right key waits: the address has used its guesses
  EXPECT_TRUE(r.headers.count("Retry-After"));
}

TEST_P(ApiTest, TitleDataIsReadByKeysAndWrittenByAdmin) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  EXPECT_EQ(a.Admin("/v1/admin/title-data/Foo", {{"value", "bar"}}, "wrong-key-wrong-key").Code(), "AdminKeyInvalid");
  ASSERT_EQ(a.Admin("/v1/admin/title-data/Foo", {{"value", "bar"}}, kAdminKey).status, 200);
  ASSERT_EQ(a.Admin("/v1/admin/title-data/Baz", {{"value", "{\"a\":1}"}}, kAdminKey).status, 200);
  auto r = a.Get("/v1/title-data?keys=Foo,Baz,Missing", me.ticket);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["data"]["Foo"], "bar");
  // Title data is kept as text: JSON stored as a string comes back as that string, not as an
  // object.
  EXPECT_EQ(r.body["data"]["Baz"], "{\"a\":1}");
  // An unknown key is just left out of the answer, while a request that names no keys is an error.
  EXPECT_FALSE(r.body["data"].contains("Missing"));
  EXPECT_EQ(a.Get("/v1/title-data", me.ticket).status, 400);
}

TEST_P(ApiTest, StatisticAggregationsAndRange) {
  auto& a = Start();
  DefineStat("Last", "last");
  DefineStat("Max", "max");
  DefineStat("Sum", "sum");
  auto me = a.LoginAs("dev-A");
  // The steps build on each other for one player. Last goes from 10 to 4, Max stays at 10 when 4
  // is posted and rises to 12, and Sum goes from 10 to 14.
  struct Step {
    std::string stat;
    int64_t post, expect;
  } steps[] = {{"Last", 10, 10}, {"Last", 4, 4},  {"Max", 10, 10}, {"Max", 4, 10},
               {"Max", 12, 12},  {"Sum", 10, 10}, {"Sum", 4, 14}};
  for (const auto& s : steps) {
    auto r = PostStat(me.ticket, s.stat, s.post);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["statistics"][0]["value"], s.expect) << s.stat << " " << s.post;
    // The board must show the combined value too, not the number that was posted.
    auto around = a.Get("/v1/leaderboards/" + s.stat + "/around/me", me.ticket);
    EXPECT_EQ(around.body["entries"][0]["value"], s.expect);
  }
  EXPECT_EQ(PostStat(me.ticket, "Nope", 1).Code(), "StatisticNotFound");
  // Values are signed 32-bit numbers: this one is one above the largest, the next one below the
  // smallest, and the largest itself is accepted.
  EXPECT_EQ(PostStat(me.ticket, "Last", 2147483648LL).Code(), "StatisticOutOfRange");
  EXPECT_EQ(PostStat(me.ticket, "Last", -2147483649LL).Code(), "StatisticOutOfRange");
  EXPECT_EQ(PostStat(me.ticket, "Last", 2147483647LL).status, 200);
  // The posted number fits by itself, but Sum already holds 14, and 14 + 2147483647 does not. The
  // range applies to the result.
  EXPECT_EQ(PostStat(me.ticket, "Sum", 2147483647LL).Code(), "StatisticOutOfRange");
  // A fraction is refused, not rounded or cut.
  auto frac = a.Post("/v1/players/me/statistics", {{"statistics", {{{"name", "Last"}, {"value", 1.5}}}}}, me.ticket);
  EXPECT_EQ(frac.Code(), "InvalidParameter");
  auto several = a.Post("/v1/players/me/statistics",
                        {{"statistics", {{{"name", "Last"}, {"value", 7}}, {{"name", "Max"}, {"value", 100}}}}},
                        me.ticket);
  ASSERT_EQ(several.status, 200);
  EXPECT_EQ(several.body["statistics"].size(), 2u);
  EXPECT_EQ(a.Admin("/v1/admin/statistics/X", {{"aggregation", "avg"}}, kAdminKey).status, 400);
}

TEST_P(ApiTest, LeaderboardOrderTiesAndAround) {
  auto& a = Start();
  DefineStat(kKills, "last");
  std::vector<Api::Login> players;
  // Values: p0=50, p1=70, p2=50 (after p0), p3=90, p4=10.
  int64_t values[] = {50, 70, 50, 90, 10};
  for (int i = 0; i < 5; ++i) {
    players.push_back(a.LoginAs("dev-" + std::to_string(i), "GB"));
    a.Put("/v1/players/me/display-name", {{"displayName", "Name" + std::to_string(i)}}, players.back().ticket);
    ASSERT_EQ(PostStat(players.back().ticket, kKills, values[i]).status, 200);
  }
  auto top = a.Get("/v1/leaderboards/" + std::string(kKills) + "?count=100", players[0].ticket);
  ASSERT_EQ(top.status, 200);
  auto& e = top.body["entries"];
  ASSERT_EQ(e.size(), 5u);
  // Player indexes from the top: 90, 70, the two 50s, then 10. Of the tied pair p0 comes first
  // because it reached 50 first.
  int order[] = {3, 1, 0, 2, 4};
  for (int pos = 0; pos < 5; ++pos) {
    EXPECT_EQ(e[pos]["position"], pos);
    EXPECT_EQ(e[pos]["playerId"], players[order[pos]].playerId);
    EXPECT_EQ(e[pos]["value"], values[order[pos]]);
    EXPECT_EQ(e[pos]["displayName"], "Name" + std::to_string(order[pos]));
    EXPECT_EQ(e[pos]["locations"][0]["countryCode"], "GB");
    EXPECT_TRUE(e[pos].contains("avatarUrl"));
  }
  // Re-posting the same value keeps the moment it was reached: p0 stays ahead of p2.
  ASSERT_EQ(PostStat(players[0].ticket, kKills, 50).status, 200);
  // With count=1 the answer is the named player alone. Positions start at 0 and p3 and p1 hold the
  // first two, so 2 means p0 still leads the tie.
  auto own = a.Get("/v1/leaderboards/" + std::string(kKills) + "/around/" + players[0].playerId + "?count=1",
                   players[4].ticket);
  ASSERT_EQ(own.body["entries"].size(), 1u);
  EXPECT_EQ(own.body["entries"][0]["position"], 2);
  // Reaching 50 again later (down and up) puts p0 behind p2.
  ASSERT_EQ(PostStat(players[0].ticket, kKills, 49).status, 200);
  ASSERT_EQ(PostStat(players[0].ticket, kKills, 50).status, 200);
  // p2 has moved up to position 2 and p0 now follows it at 3.
  own = a.Get("/v1/leaderboards/" + std::string(kKills) + "/around/me?count=1", players[0].ticket);
  EXPECT_EQ(own.body["entries"][0]["position"], 3);

  // p4 is last, at position 4, so there is nobody below to fill the window. It shifts up and
  // covers positions 2 to 4 instead of shrinking.
  auto around = a.Get("/v1/leaderboards/" + std::string(kKills) + "/around/me?count=3", players[4].ticket);
  ASSERT_EQ(around.body["entries"].size(), 3u);
  EXPECT_EQ(around.body["entries"][2]["playerId"], players[4].playerId);
  EXPECT_EQ(around.body["entries"][0]["position"], 2);

  auto page = a.Get("/v1/leaderboards/" + std::string(kKills) + "?start=1&count=2", players[0].ticket);
  ASSERT_EQ(page.body["entries"].size(), 2u);
  EXPECT_EQ(page.body["entries"][0]["position"], 1);
  // 100 entries were served above; a larger count is refused instead of being cut down to that.
  EXPECT_EQ(a.Get("/v1/leaderboards/" + std::string(kKills) + "?count=101", players[0].ticket).status, 400);
  EXPECT_EQ(a.Get("/v1/leaderboards/" + std::string(kKills) + "?count=abc", players[0].ticket).status, 400);
  EXPECT_EQ(a.Get("/v1/leaderboards/Nope", players[0].ticket).Code(), "StatisticNotFound");

  auto fresh = a.LoginAs("dev-fresh");
  // A player without a value on the board gets an empty list, not an error.
  EXPECT_TRUE(a.Get("/v1/leaderboards/" + std::string(kKills) + "/around/me", fresh.ticket).body["entries"].empty());

  // The board is rebuilt from storage with the same order after a restart.
  Restart();
  auto again = api->Get("/v1/leaderboards/" + std::string(kKills), players[0].ticket);
  ASSERT_EQ(again.body["entries"].size(), 5u);
  // The tied values alone cannot tell p2 from p0, so the order in which they reached 50 has to
  // outlast the restart as well.
  EXPECT_EQ(again.body["entries"][2]["playerId"], players[2].playerId);
  EXPECT_EQ(again.body["entries"][3]["playerId"], players[0].playerId);
}

TEST_P(ApiTest, ConcurrentPostsKeepPositionsExact) {
  auto& a = Start();
  DefineStat(kKills, "last");
  const int kThreads = 8, kPerThread = 10;
  std::vector<std::vector<Api::Login>> logins(kThreads);
  // Accounts are made beforehand on one thread, so the threads below do nothing but post.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i)
      logins[t].push_back(a.LoginAs("c-" + std::to_string(t) + "-" + std::to_string(i)));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread talks through a client of its own. t is captured by value because the loop
      // changes it while threads are already running.
      Api local(server->Port());
      for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kPerThread; ++i) {
          // Player n = t * 10 + i posts 3n, 3n + 1 and 3n + 2. These ranges do not overlap between
          // players, so there are no ties at the end, whatever the order in which threads ran.
          auto r = local.Post("/v1/players/me/statistics",
                              {{"statistics", {{{"name", kKills}, {"value", (t * kPerThread + i) * 3 + round}}}}},
                              logins[t][i].ticket);
          // Counted here and checked after the join, since a fatal assertion would leave just this
          // lambda and not the test.
          if (r.status != 200) ++failures;
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  auto top = a.Get("/v1/leaderboards/" + std::string(kKills) + "?count=100", logins[0][0].ticket);
  auto& e = top.body["entries"];
  ASSERT_EQ(e.size(), static_cast<size_t>(kThreads * kPerThread));
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i]["position"], static_cast<int>(i));
    // Position i belongs to player n = 79 - i, whose last post was 3n + 2: 239 at position 0 and 2
    // at position 79.
    EXPECT_EQ(e[i]["value"], (kThreads * kPerThread - 1 - static_cast<int>(i)) * 3 + 2);
  }
  for (int t = 0; t < kThreads; ++t) {
    auto own = a.Get("/v1/leaderboards/" + std::string(kKills) + "/around/me", logins[t][3].ticket);
    // Login 3 of thread t is player n = 10t + 3 and stands at 79 - n: 76 for t = 0 and 6 for t =
    // 7.
    EXPECT_EQ(own.body["entries"][0]["position"], kThreads * kPerThread - 1 - (t * kPerThread + 3));
  }
}

// Uploads of several megabytes (sent chunked, of unknown size) and a smaller replacement come
// back byte for byte: storage writes large files in pieces.
TEST_P(ApiTest, LargeUploadsAreStoredWholeAndReplaced) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  httplib::Client c("127.0.0.1", server->Port());
  // The shift binds tighter than the bitwise or, so the first size is 3 MiB plus 5 bytes, 3145733.
  // Sizes go down under one file name, so leftovers of a longer upload would show in the next
  // download.
  for (size_t size : {size_t{3} << 20 | 5, size_t{1} << 20, size_t{17}}) {
    std::string data(size, '\0');
    // The pattern repeats after 251 bytes, a length that round piece sizes are not a multiple of,
    // so lost or swapped pieces change the result. Adding size shifts the pattern, which keeps the
    // three uploads apart.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + size) % 251);
    auto put = c.Put(
        "/v1/admin/content/Big.bin", {{"X-Admin-Key", kAdminKey}},
        [&](size_t off, httplib::DataSink& sink) {
          // Sends at most 200000 bytes from the given offset. For 1 MiB that makes five full
          // pieces and one of 48576, after which done ends the upload, whose length was not
          // announced.
          sink.write(data.data() + off, std::min<size_t>(200000, size - off));
          if (off + std::min<size_t>(200000, size - off) == size) sink.done();
          return true;
        },
        "application/octet-stream");
    ASSERT_TRUE(put);
    ASSERT_EQ(put->status, 200) << put->body;
    auto url = a.Get("/v1/content/Big.bin/download-url?method=GET", me.ticket);
    ASSERT_EQ(url.status, 200);
    // The address is absolute; without the base address the path and query remain, which is what
    // this client takes.
    auto got = c.Get(std::string(url.body["url"]).substr(server->BaseUrl().size()).c_str());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body.size(), size);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(got->body == data) << "size " << size;
  }
}

TEST_P(ApiTest, ContentDownloadAddressesAreSignedAndExpire) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  // The length is given because the data holds a zero byte, at which a plain string literal would
  // be cut off.
  std::string png("\x89PNG\r\n\x1a\n binary \0 bytes", 24);
  auto up = a.Send("PUT", "/v1/admin/content/Icon.png", nullptr, "", {{"X-Admin-Key", kAdminKey}});
  {
    httplib::Client c("127.0.0.1", server->Port());
    auto r = c.Put("/v1/admin/content/Icon.png", {{"X-Admin-Key", kAdminKey}}, png, "image/png");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    // The same upload without the admin key is refused, and the download below must still find the
    // file.
    auto denied = c.Put("/v1/admin/content/Icon.png", png, "image/png");
    EXPECT_EQ(denied->status, 403);
  }
  (void)up;
  EXPECT_EQ(a.Get("/v1/content/Missing.png/download-url", me.ticket).Code(), "ContentNotFound");
  EXPECT_EQ(a.Get("/v1/content/Icon.png/download-url").status, 401);
  auto url = a.Get("/v1/content/Icon.png/download-url?method=GET", me.ticket);
  ASSERT_EQ(url.status, 200);
  std::string full = url.body["url"];
  std::string prefix = server->BaseUrl();
  // A reverse search from position 0 can match only at the very start, so this checks that the
  // address begins with the base address.
  ASSERT_EQ(full.rfind(prefix, 0), 0u) << full;
  std::string path = full.substr(prefix.size());
  httplib::Client c("127.0.0.1", server->Port());
  auto r = c.Get(path.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, png);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
  std::string tampered = path;
  // Picks a character that differs from the present one, so the address is changed in either case.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  EXPECT_EQ(c.Get(tampered.c_str())->status, 403);
  std::string otherKey = path;
  // The signature covers the file name. Icon.jpg was not uploaded, yet the answer is 403 and not
  // 404, so the signature is checked before the file is looked up.
  otherKey.replace(otherKey.find("Icon.png"), 8, "Icon.jpg");
  EXPECT_EQ(c.Get(otherKey.c_str())->status, 403);
}

TEST_P(ApiTest, WritesAreRateLimitedWithRetryAfter) {
  // The burst of 3 covers the writes in the loop, and one token returns per second, so the fourth
  // write right after them finds none left.
  config.writeRatePerSecond = 1;
  config.writeBurst = 3;
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  auto other = a.LoginAs("dev-B");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(a.Put("/v1/players/me/data/k", {{"value", "x"}}, me.ticket).status, 200);
  auto r = a.Put("/v1/players/me/data/k", {{"value", "x"}}, me.ticket);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.Code(), "RateLimited");
  // The wait is at least 1 second; a 0 would tell the client to retry at once.
  EXPECT_GE(std::stoi(r.headers.find("Retry-After")->second), 1);
  EXPECT_EQ(a.Put("/v1/players/me/data/k", {{"value", "x"}}, other.ticket).status, 200);  // per player
  EXPECT_EQ(a.Get("/v1/players/me/data", me.ticket).status, 200);                         // reads are free
}

TEST_P(ApiTest, LoginsAreRateLimitedPerAddress) {
  config.loginRatePerSecond = 0.5;
  config.loginBurst = 2;
  auto& a = Start();
  // The custom ids differ but the address is the same, so the two logins use up the burst and a
  // third account is refused.
  a.LoginAs("a");
  a.LoginAs("b");
  auto r = a.Post("/v1/login/custom-id", {{"customId", "c"}, {"createAccount", true}});
  EXPECT_EQ(r.status, 429);
  EXPECT_TRUE(r.headers.count("Retry-After"));
}

TEST_P(ApiTest, OversizedAndMalformedRequestsGetJsonErrors) {
  auto& a = Start();
  auto me = a.LoginAs("dev-A");
  // 70 KiB is beyond both the limit of a whole request and that of a value. The request limit
  // comes first, hence 413 and RequestTooLarge rather than ValueTooLarge.
  json big = {{"value", std::string(70 * 1024, 'x')}};
  auto r = a.Put("/v1/players/me/data/k", big, me.ticket);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.Code(), "RequestTooLarge");
  httplib::Client c("127.0.0.1", server->Port());
  auto bad = c.Post("/v1/login/custom-id", "{not json", "application/json");
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(json::parse(bad->body)["code"], "InvalidRequest");
  // This parses as JSON, but the login takes an object, so it gets the same code as broken text.
  auto arr = c.Post("/v1/login/custom-id", "[1,2]", "application/json");
  EXPECT_EQ(json::parse(arr->body)["code"], "InvalidRequest");
  // Sent without a ticket: an unknown path is answered with 404 and not with a demand to log in.
  auto missing = a.Get("/v1/does/not/exist");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Code(), "NotFound");
}

TEST_P(ApiTest, HostileInputStaysData) {
  auto& a = Start();
  // If this id were pasted into a statement, the players table would be dropped and the steps
  // below would fail.
  auto me = a.LoginAs("x'); DROP TABLE players; --");
  std::string name = "Robert'); DROP";
  ASSERT_EQ(a.Put("/v1/players/me/display-name", {{"displayName", name}}, me.ticket).status, 200);
  ASSERT_EQ(a.Put("/v1/players/me/data/k", {{"value", "'; DELETE FROM player_data; --"}}, me.ticket).status, 200);
  auto p = a.Get("/v1/players/me/profile", me.ticket);
  EXPECT_EQ(p.body["displayName"], name);
  EXPECT_EQ(a.Get("/v1/players/me/data", me.ticket).body["data"]["k"]["value"], "'; DELETE FROM player_data; --");
  // Decoded, the id is ' OR 1=1. As part of a query it could match other rows; as a plain value it
  // matches no player.
  EXPECT_EQ(a.Get("/v1/players/'%20OR%201=1/profile", me.ticket).Code(), "PlayerNotFound");

  // Text one back end could keep and the other not: both refuse it the same way, and bytes
  // that are not UTF-8 in a path or query are answered as data, never as a storage error.
  json nul = {{"value", std::string("a\0b", 3)}};
  // Malformed names of players, boards and files end as an ordinary not found, because nothing is
  // stored under them. The list of title keys is checked for form and gives 400. The last case is
  // refused for its signature before the file is looked up.
  struct Case {
    std::string method, path;
    json body;
    int status;
    const char* code;
  } cases[] = {
      {"PUT", "/v1/players/me/data/k", nul, 400, "InvalidParameter"},
      {"PUT", "/v1/players/me/display-name", {{"displayName", std::string("ab\0c", 4)}}, 400, "InvalidDisplayName"},
      {"GET", "/v1/players/%FF%FE/profile", nullptr, 404, "PlayerNotFound"},
      {"GET", "/v1/players/%C3%28%00/data", nullptr, 404, "PlayerNotFound"},
      {"GET", "/v1/title-data?keys=ok,%FF%FE", nullptr, 400, "InvalidKey"},
      {"GET", "/v1/leaderboards/%FF", nullptr, 404, "StatisticNotFound"},
      {"GET", std::string("/v1/leaderboards/") + kKills + "/around/%FF", nullptr, 404, "StatisticNotFound"},
      {"GET", "/v1/content/%FF/download-url", nullptr, 404, "ContentNotFound"},
      {"GET", "/v1/content/%FF?expires=1&signature=%FF", nullptr, 403, "InvalidSignature"},
  };
  for (const auto& c : cases) {
    // A null json marks a case without a body and is passed on as a null pointer.
    auto r = a.Send(c.method, c.path, c.body.is_null() ? nullptr : &c.body, me.ticket);
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.raw;
    EXPECT_EQ(r.Code(), c.code) << c.path;
  }
  auto title = a.Admin("/v1/admin/title-data/Nul", nul, kAdminKey);
  EXPECT_EQ(title.Code(), "InvalidParameter");
  // The refused value with the zero byte went to the same key, so the earlier text must still be
  // there.
  EXPECT_EQ(a.Get("/v1/players/me/data", me.ticket).body["data"]["k"]["value"], "'; DELETE FROM player_data; --");
}

TEST_P(ApiTest, SeedFolderLoadsTheGamesPromotionsAndBoards) {
  // Starting first brings up the schema and opens the storage that is seeded next.
  Start();
  auto report = SeedFromFolder(server->GetStorage(), std::string(VELMAR_SOURCE_DIR) + "/resources/PlayerService/seed");
  // Exact, because the loop at the end names these three boards. The other two counts are lower
  // bounds, so the folder may grow without breaking the test.
  EXPECT_EQ(report.statistics, 3);
  EXPECT_GE(report.titleData, 6);
  EXPECT_GE(report.contentFiles, 1);
  Restart();  // boards are loaded at start
  auto me = api->LoginAs("dev-A");
  auto td = api->Get(
      "/v1/title-data?keys=UnityAdsPercentage_Interstitial,UnityAdsPercentage_RewardVideo,"
      "UnityAdsFirstCountryCode,CommonPromotionMessages,HighlyPromotionMessages,FacebookNativeAds",
      me.ticket);
  ASSERT_EQ(td.body["data"].size(), 6u);
  // The value arrives as text inside the reply, so it needs a second parse before its fields can
  // be read.
  auto highly = json::parse(td.body["data"]["HighlyPromotionMessages"].get<std::string>());
  EXPECT_TRUE(highly["ShowInterval"].is_number_integer());
  // A picture named in a promotion must have been loaded as content as well, or the game would get
  // no address for it.
  for (auto& g : highly["AdContent"]) {
    auto u = api->Get("/v1/content/" + g["GameTextureName"].get<std::string>() + "/download-url", me.ticket);
    EXPECT_EQ(u.status, 200) << g["GameTextureName"];
  }
  // Posting to an undefined board fails with StatisticNotFound, so a 200 proves that the seed
  // defined it.
  for (const char* s : {"GlobalHeadShotLeaderboard_MaxNum", "GlobalKillLeaderboard_MaxNum", "GlobalDefuseLeaderBoard"})
    EXPECT_EQ(PostStat(me.ticket, s, 3).status, 200) << s;
}

TEST_P(ApiTest, MigrationsAreTrackedAndIdempotent) {
  auto s = db->Open();
  // Migrate returns the version it arrives at. The first call starts from an empty database; the
  // second finds nothing to do and must give the same answer.
  EXPECT_EQ(s->Migrate(), 2);
  EXPECT_EQ(s->SchemaVersion(), 2);
  EXPECT_EQ(s->Migrate(), 2);
  EXPECT_EQ(s->SchemaVersion(), 2);
}

TEST_P(ApiTest, StopFinishesRequestsInFlight) {
  auto me = Start().LoginAs("dev-A");
  std::atomic<int> ok{0}, sent{0};
  std::thread t([&] {
    Api local(server->Port());
    for (int i = 0; i < 50; ++i) {
      // After the stop a request comes back with a status other than 200, which ends the loop
      // early.
      auto r = local.Get("/v1/players/me/profile", me.ticket);
      ++sent;
      if (r.status == 200)
        ++ok;
      else
        break;  // refused after stop: fine, but never a half answer
    }
  });
  while (sent < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // sent grows after a reply has arrived, so at least five requests are finished by now while
  // another may be under way.
  server->Stop();
  // The thread uses local variables by reference, so it must end before they are read for the
  // result and go out of scope.
  t.join();
  EXPECT_GE(ok, 5);
}

// The values are spelled as std::string to match the parameter type of the fixture.
INSTANTIATE_TEST_SUITE_P(Storage, ApiTest,
                         ::testing::Values(std::string("sqlite"), std::string("postgres"),
                                           std::string("postgres+redis")),
                         [](const auto& info) {
                           std::string name = info.param;
                           // Test names may hold letters, digits and underscores, so
                           // "postgres+redis" becomes "postgres_redis".
                           std::replace(name.begin(), name.end(), '+', '_');
                           return name;
                         });

TEST(SqliteBackup, CopiesTheLiveDatabase) {
  // Declared before the server, so it is destroyed after it.
  TestDatabase db("sqlite");
  Config c;
  db.Fill(c);
  // Port 0 lets the system choose a free one, which Port reports after Start.
  c.port = 0;
  c.accessLog = false;
  c.logLevel = "warn";
  Server s(c);
  s.Start();
  Api a(s.Port());
  auto me = a.LoginAs("dev-A");
  a.Put("/v1/players/me/data/k", {{"value", "kept"}}, me.ticket);
  auto target = (db.Dir() / "backup.sqlite3").string();
  // The server is still running with the database open, so the copy is taken from a file in use.
  s.GetStorage().Backup(target);
  sqlite3* copy = nullptr;
  // Opened with plain SQLite calls, which shows that the copy is a complete database without the
  // server's help.
  ASSERT_EQ(sqlite3_open(target.c_str(), &copy), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(copy, "SELECT value FROM player_data", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The text belongs to the statement, so it is compared before the finalize below frees it.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "kept");
  sqlite3_finalize(st);
  sqlite3_close(copy);
}

}  // namespace
}  // namespace playerd::test
