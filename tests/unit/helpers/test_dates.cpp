/*
 * Runs the shared date tables through the day adder and the strict reader, then checks single
 * instants. The adder's results are fed back to the reader, which ties the two formats together.
 * Instants are compared in UTC, while the mail date reader must keep local time and offset apart.
 */
#include <gtest/gtest.h>

#include "helpers/dates.hpp"
#include "mail_cases.hpp"

namespace {

using namespace vantaro::helpers;
namespace cases = vantaro::helpers::test;

TEST(Dates, AddDaysRfc3339) {
  for (const auto& c : cases::add_days_cases())
    EXPECT_EQ(add_days_rfc3339(c.date, c.days), c.expected) << c.name;
}

// What add_days_rfc3339 writes, the strict reader takes back.
TEST(Dates, AddDaysResultsAreRfc3339) {
  for (const auto& c : cases::add_days_cases()) {
    // An empty expectation means the adder gave no date, so there is nothing to read back.
    if (c.expected.empty()) continue;
    EXPECT_TRUE(parse_rfc3339(c.expected).has_value()) << c.name;
  }
}

TEST(Dates, Rfc3339ReaderIsStrict) {
  for (const auto& c : cases::rfc3339_cases())
    EXPECT_EQ(parse_rfc3339(c.text).has_value(), c.valid) << c.name;
}

TEST(Dates, Rfc3339InstantsCompareAcrossOffsets) {
  auto at = [](const char* text) {
    auto instant = parse_rfc3339(text);
    EXPECT_TRUE(instant.has_value()) << text;
    return instant.value_or(UtcInstant{});
  };
  // 16:00+02:00 is 14:00 UTC, an hour before 10:00-05:00.
  EXPECT_LT(at("2024-03-02T16:00:00+02:00"), at("2024-03-02T10:00:00-05:00"));
  EXPECT_EQ(at("2024-03-02T10:00:00-05:00"), at("2024-03-02T15:00:00Z"));
  EXPECT_EQ(at("2024-03-02T15:00:00.5+00:00").nanoseconds, 500000000u);
  EXPECT_LT(at("2024-03-02T15:00:00Z"), at("2024-03-02T15:00:00.000000001Z"));
  EXPECT_EQ(at("1970-01-01T00:00:00Z").unix_seconds, 0);
  EXPECT_EQ(at("1969-12-31T23:59:59Z").unix_seconds, -1);
  // The tenth digit is dropped.
  EXPECT_EQ(at("2025-03-01T09:30:15.1234567891+00:00").nanoseconds, 123456789u);
  EXPECT_EQ(at("0000-01-01T00:00:00Z").unix_seconds, -62167219200);
  // The offset is subtracted, so the last local second of 9999 falls 23:59 earlier in UTC.
  EXPECT_EQ(at("9999-12-31T23:59:59+23:59").unix_seconds, 253402300799 - 23 * 3600 - 59 * 60);
}

TEST(Dates, Rfc2822KeepsTheWrittenOffset) {
  auto parsed = parse_rfc2822("Fri, 01 Mar 2024 23:30:00 -0500");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->offset_minutes, -300);
  using namespace std::chrono;
  // The local time is not shifted by the -300 minutes.
  EXPECT_EQ(parsed->local, local_days{2024y / March / 1} + 23h + 30min);
}

}  // namespace
