#include "ops/iso_time.hpp"

#include <gtest/gtest.h>

namespace velune::relay {
namespace {

TEST(IsoTime, ParsesDatesWithAZone) {
  struct Case {
    const char* text;
    Millis want;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00.001Z", 1},
      {"2024-02-29T12:34:56.789Z", 1709210096789},
      {"2024-02-29T12:34:56.7891234Z", 1709210096789},
      {"2024-02-29T13:34:56.789+01:00", 1709210096789},
      {"2024-02-29T07:04:56.789-0530", 1709210096789},
      {"1969-12-31T23:59:59Z", -1000},
      {"2000-03-01T00:00:00Z", 951868800000},
  };
  for (const auto& c : cases) {
    auto got = parseIso(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(IsoTime, RefusesEverythingElse) {
  const char* cases[] = {
      "",
      "2024-02-29",
      "2024-02-29T12:34Z",
      "2024-02-29T12:34:56",
      "2023-02-29T00:00:00Z",
      "2024-13-01T00:00:00Z",
      "2024-04-31T00:00:00Z",
      "2024-01-01T24:00:00Z",
      "2024-01-01T00:60:00Z",
      "2024-01-01 00:00:00Z",
      "2024-01-01T00:00:00.Z",
      "2024-01-01T00:00:00Zjunk",
      "2024-01-01T00:00:00+1",
      "+2024-01-01T00:00:00Z",
      "1893456000000",
  };
  for (const char* text : cases) EXPECT_FALSE(parseIso(text).has_value()) << text;
}

TEST(IsoTime, FormatsAndReadsBack) {
  for (Millis t : {Millis{0}, Millis{1709210096789}, Millis{-1}, Millis{253402300799999}}) {
    EXPECT_EQ(parseIso(isoMillis(t)), t) << t;
    EXPECT_EQ(parseIso(isoSeconds(t)), t - ((t % 1000) + 1000) % 1000) << t;
  }
  EXPECT_EQ(isoMillis(1709210096789), "2024-02-29T12:34:56.789Z");
  EXPECT_EQ(isoSeconds(1709210096789), "2024-02-29T12:34:56Z");
  EXPECT_EQ(isoSeconds(-1), "1969-12-31T23:59:59Z");
}

}  // namespace
}  // namespace velune::relay
