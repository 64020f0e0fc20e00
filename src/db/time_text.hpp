// The current-time text written into every time column the program fills:
// RFC 3339 in UTC, the offset always "+00:00" (never "Z"), with a fraction
// only when the sub-second part is not zero: 3 digits for a whole number of
// milliseconds, 6 for microseconds, 9 otherwise.
//   2025-03-01T09:30:15+00:00
//   2025-03-01T09:30:15.250+00:00
//   2025-03-01T09:30:15.987654300+00:00
#pragma once

#include <chrono>
#include <string>

namespace vantaro::db {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

// The text of `t` (pure; table-tested).
std::string format_rfc3339_utc(TimePoint t);

// The text of the current time. Take it once per operation and use the
// same value for every time column the operation writes.
std::string now_rfc3339();

}  // namespace vantaro::db
