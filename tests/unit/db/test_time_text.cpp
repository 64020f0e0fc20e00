/*
 * Checks the text form of UTC time points, comparing fixed instants with exact strings and the
 * current time, which has no fixed text, with a pattern.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "db/time_text.hpp"

namespace {

using namespace std::chrono;
using vantaro::db::format_rfc3339_utc;
using vantaro::db::TimePoint;

TEST(TimeText, FractionOnlyWhenNotZeroAndAlwaysPlusZeroOffset) {
  // The base has no fraction, so what each row adds is the whole fraction. Its width is the
  // shortest of three, six or nine digits that loses nothing: 5us gives .000005.
  const TimePoint base = sys_days{2025y / March / 1} + 9h + 30min + 15s;
  struct Case {
    TimePoint t;
    const char* text;
  } cases[] = {
      {base, "2025-03-01T09:30:15+00:00"},
      {base + 250ms, "2025-03-01T09:30:15.250+00:00"},
      {base + 987654us, "2025-03-01T09:30:15.987654+00:00"},
      {base + 987654300ns, "2025-03-01T09:30:15.987654300+00:00"},
      {base + 1ns, "2025-03-01T09:30:15.000000001+00:00"},
      {base + 5us, "2025-03-01T09:30:15.000005+00:00"},
      {base + 1ms, "2025-03-01T09:30:15.001+00:00"},
      {sys_days{1970y / January / 1} + 0s, "1970-01-01T00:00:00+00:00"},
      // Before the epoch the day and second still count forward.
      {sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms, "1969-12-31T23:59:59.500+00:00"},
      {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999999999ns,
       "2024-02-29T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339_utc(c.t), c.text);
}

TEST(TimeText, NowHasTheSameShape) {
  const std::string now = vantaro::db::now_rfc3339();
  // The fraction is optional because the clock may stand on a whole second.
  EXPECT_TRUE(std::regex_match(
      now, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)")))
      << now;
}

}  // namespace
