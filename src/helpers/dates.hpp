// Date-time texts of mail and of the store: an RFC 2822 reader for Date
// headers, the automatic-deletion date computed from one, and a strict
// RFC 3339 reader. Locale-free, no calls into the C library's time parsing.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantaro::helpers {

// A date-time as written in a Date header: the wall-clock time and the
// offset from UTC it was written in.
struct ZonedDateTime {
  std::chrono::local_seconds local;
  int offset_minutes = 0;  // east of UTC, within ±23:59
};

// Reads an RFC 2822 date-time: an optional day of the week with its comma,
// day, month name, year (two- and three-digit years read as the standard's
// obsolete forms), hours and minutes with optional seconds, and a zone:
// +hhmm / -hhmm, UT, GMT, UTC, the North American names (EST, EDT, CST,
// CDT, MST, MDT, PST, PDT) or a military letter (read as +0000). White
// space and comments may stand between the parts; names ignore case. A day
// of the week that does not match the date is accepted. Years past 9999,
// seconds of 60 and offsets past ±23:59 are refused.
std::optional<ZonedDateTime> parse_rfc2822(std::string_view text);

// The Date value plus `days` days (of 86,400 seconds each) as RFC 3339 text
// in the date's own offset, "+00:00" for a zero one:
// "2024-03-02T23:30:00-05:00". The empty text when `days` is below 1, the
// date cannot be read (a trailing comment is cut off for a second attempt),
// or the result would overflow or pass the year 9999.
std::string add_days_rfc3339(std::string_view date_value, std::int64_t days);

// An instant: seconds since 1970-01-01T00:00:00Z and the nanoseconds
// after them. Ordered by time.
struct UtcInstant {
  std::int64_t unix_seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend auto operator<=>(const UtcInstant&, const UtcInstant&) = default;
};

// Reads an RFC 3339 date-time and nothing else: "YYYY-MM-DDTHH:MM:SS",
// an optional fraction of one or more digits (digits past nanoseconds are
// dropped), then "Z" or ±HH:MM; "T" and "Z" may be lower case. Dates that do
// not exist, hours past 23, minutes or seconds past 59 and offsets past
// ±23:59 are refused, and so are a space for the "T", missing seconds and
// anything before or after the text.
std::optional<UtcInstant> parse_rfc3339(std::string_view text);

}  // namespace vantaro::helpers
