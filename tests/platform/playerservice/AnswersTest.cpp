// The client's readers of service answers: what a broken or hostile service sends must end in a
// refusal (the call's "InvalidResponse"), never in a made-up value.
#include "Answers.h"

#include <gtest/gtest.h>

namespace platform::playerservice {
namespace {

using nlohmann::json;

// Each bad text breaks one rule of kind, range or shape, and a single bad entry must refuse the
// whole answer. The good text then shows what is tolerated.
TEST(Answers, BoardEntriesWithNumbersOutOfKindOrRangeAreRefused) {
  const char* bad[] = {
      R"({"entries":[{"position":1e300,"value":1,"playerId":"A"}]})",  // a float cast to int is undefined
      R"({"entries":[{"position":0,"value":2.5,"playerId":"A"}]})",
      R"({"entries":[{"position":4294967296,"value":1,"playerId":"A"}]})",  // does not fit an int
      R"({"entries":[{"position":0,"value":18446744073709551615,"playerId":"A"}]})",
      R"({"entries":[{"position":"0","value":1,"playerId":"A"}]})",
      R"({"entries":[{"position":0,"value":1,"playerId":7}]})",
      R"({"entries":[7]})",
      R"({"entries":{"position":0}})",
      R"([])",
  };
  // The parse also runs inside the check, so every text has to be valid JSON; otherwise the row
  // would pass without reaching the reader.
  for (const char* text : bad) EXPECT_THROW(answers::Entries(json::parse(text)), std::exception) << text;

  auto rows = answers::Entries(json::parse(
      R"({"entries":[{"position":2,"value":-2147483648,"playerId":"A","displayName":null,
                      "locations":[{"countryCode":"PT"},{"countryCode":3},"XX"]}]})"));
  ASSERT_EQ(rows.size(), 1u);
  // A null displayName counts as absent and does not refuse the entry, unlike a playerId of the
  // wrong kind.
  EXPECT_EQ(rows[0].position, 2);
  EXPECT_EQ(rows[0].value, -2147483648LL);
  EXPECT_FALSE(rows[0].displayName);
  ASSERT_EQ(rows[0].locations.size(), 1u) << "locations that are not objects with a string code are skipped";
  EXPECT_EQ(rows[0].locations[0].countryCode, "PT");
}

TEST(Answers, PlayerDataAndTitleDataNeedTheirShapes) {
  EXPECT_THROW(answers::UserData(json::parse(R"({"data":{"k":{"value":"v","version":1e300}}})")), std::exception);
  EXPECT_THROW(answers::UserData(json::parse(R"({"data":{"k":"v"}})")), std::exception);
  EXPECT_THROW(answers::UserData(json::parse(R"({"data":["v"]})")), std::exception);
  EXPECT_THROW(answers::TitleData(json::parse(R"({"data":{"k":1}})")), std::exception);
  EXPECT_THROW(answers::DataVersion(json::parse(R"({"version":-1.5})")), std::exception);
  // A null ticket is refused, since a login without one could not be used for later calls.
  EXPECT_THROW(answers::Login(json::parse(R"({"playerId":"A","sessionTicket":null})")), std::exception);

  auto data = answers::UserData(json::parse(R"({"data":{"k":{"value":"v","permission":"private","version":3}}})"));
  ASSERT_EQ(data.count("k"), 1u);
  EXPECT_EQ(data["k"].permission, DataPermission::Private);
  EXPECT_EQ(data["k"].version, 3);
  // The answer carries no update time, and the reader reports that as 0.
  EXPECT_EQ(data["k"].updatedAt, 0);
}

TEST(Answers, ARefusalKeepsOnlyStringCodeAndMessage) {
  // The code is a string and is kept; the message is a number, so the caller's fallback text takes
  // its place.
  Error e = answers::Failure(429, json::parse(R"({"code":"RateLimited","message":7})"), "ServiceError", "refused");
  EXPECT_EQ(e.httpStatus, 429);
  EXPECT_EQ(e.code, "RateLimited");
  EXPECT_EQ(e.message, "refused");
  // An array has no fields to read, yet it must give the fallback code and not throw.
  e = answers::Failure(502, json::parse("[1]"), "ServiceError", "refused");
  EXPECT_EQ(e.code, "ServiceError");
}

}  // namespace
}  // namespace platform::playerservice
