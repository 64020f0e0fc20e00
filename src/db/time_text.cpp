/*
 * Formats a time point as RFC 3339 text in UTC by splitting it into a calendar day, whole seconds
 * and leftover nanoseconds.
 */
#include "db/time_text.hpp"

#include <cstdio>

namespace vantaro::db {

std::string format_rfc3339_utc(TimePoint t) {
  using namespace std::chrono;
  // floor rounds towards the past, where a cast would round towards zero. One nanosecond before
  // 1970 gives 1969-12-31 and 23:59:59.999999999.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const auto in_day = t - day;  // 0 <= in_day < 24 h, also before 1970
  const auto secs = floor<seconds>(in_day);
  const long long nanos = (in_day - secs).count();
  const long long s = secs.count();

  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", int(ymd.year()),
                        unsigned(ymd.month()), unsigned(ymd.day()), s / 3600, (s / 60) % 60, s % 60);
  std::string text(buf, static_cast<std::size_t>(n));
  // Picks the shortest exact form: 250000000 gives ".250", while 987654300 leaves 300 after
  // division by 1000 and so needs all nine digits.
  if (nanos != 0) {
    if (nanos % 1000000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03lld", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06lld", nanos / 1000);
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  text += "+00:00";
  return text;
}

std::string now_rfc3339() {
  return format_rfc3339_utc(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

}  // namespace vantaro::db
