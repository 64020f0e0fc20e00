/*
 * Turns mail and store date texts into checked calendar values, and writes one back out after
 * moving it by whole days. A cursor walks the RFC 2822 text part by part, and the first part that
 * does not fit ends the parse with nothing. That result keeps wall-clock time and offset apart, so
 * the day arithmetic can print in the same offset. The RFC 3339 reader works at fixed positions
 * instead and folds the offset in, giving a UTC instant. Nothing here keeps state between calls.
 */
#include "helpers/dates.hpp"

#include <cstdio>

#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below, and make an empty word match no name in the tables.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  return true;
}

// Index of `word` in `names` (ASCII case ignored), or -1.
template <std::size_t N>
int find_name(std::string_view word, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (equals_ignoring_ascii_case(word, names[i])) return static_cast<int>(i);
  return -1;
}

constexpr std::string_view kWeekdays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
// The order matters: the index plus one is the month number, so "mar" at index 2 becomes month 3.
constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

struct NamedZone {
  std::string_view name;
  int offset_hours;
};
constexpr NamedZone kNamedZones[] = {
    {"ut", 0},   {"gmt", 0},  {"utc", 0},  {"est", -5}, {"edt", -4}, {"cst", -6},
    {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7},
};

// A cursor over an RFC 2822 date-time.
class DateReader {
 public:
  explicit DateReader(std::string_view text) : text_(text) {}

  // White space and (nested) comments; false for a comment left open.
  bool skip_cfws() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '(') {
        int depth = 0;
        // The first pass consumes the opening parenthesis itself and raises depth to 1. For
        // "(a(b)c)" depth runs 1, 2, 1, 0, and the loop stops just after the last parenthesis.
        do {
          if (pos_ >= text_.size()) return false;
          const char d = text_[pos_++];
          if (d == '\\') {
            if (pos_ >= text_.size()) return false;
            // An escaped character is stepped over, so "\)" does not close the comment.
            ++pos_;
          } else if (d == '(') {
            ++depth;
          } else if (d == ')') {
            --depth;
          }
        } while (depth > 0);
      } else {
        break;
      }
    }
    return true;
  }

  std::string_view word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_alpha(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // A run of digits as a number with its length; nothing when there are
  // none or more than 9.
  std::optional<std::pair<int, std::size_t>> number() {
    const std::size_t start = pos_;
    int value = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      // A tenth digit fails before it is added, so value stays at or below 999,999,999 and fits an
      // int.
      if (pos_ - start == 9) return std::nullopt;
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return std::pair{value, pos_ - start};
  }

  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool peek_digit() const { return pos_ < text_.size() && is_digit(text_[pos_]); }
  bool at_end() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A two-digit time field within [0, max].
std::optional<int> time_field(DateReader& r, int max) {
  auto n = r.number();
  // A single digit passes as well: "9" reads as 9, while "009" is refused for its length.
  if (!n || n->second > 2 || n->first > max) return std::nullopt;
  return n->first;
}

// A zone name's offset in minutes.
std::optional<int> read_zone_name(DateReader& r) {
  const std::string_view name = r.word();
  if (name.empty()) return std::nullopt;
  for (const NamedZone& zone : kNamedZones)
    if (equals_ignoring_ascii_case(name, zone.name)) return zone.offset_hours * 60;
  // Military zones: their signs were defined backwards, so the standard
  // reads every one of them as an unknown offset from UTC.
  if (name.size() == 1 && ascii_lower_char(name[0]) != 'j') return 0;
  return std::nullopt;
}

std::optional<ZonedDateTime> parse(std::string_view text) {
  DateReader r(text);
  if (!r.skip_cfws()) return std::nullopt;
  // Without a leading digit the text must start with a known weekday and a comma. The weekday is
  // only checked for being a name and then dropped.
  if (!r.peek_digit()) {
    if (find_name(r.word(), kWeekdays) < 0) return std::nullopt;
    if (!r.skip_cfws() || !r.take(',') || !r.skip_cfws()) return std::nullopt;
  }
  auto day = r.number();
  if (!day || day->second > 2 || !r.skip_cfws()) return std::nullopt;
  const int month = find_name(r.word(), kMonths);
  if (month < 0 || !r.skip_cfws()) return std::nullopt;
  auto year_digits = r.number();
  if (!year_digits || !r.skip_cfws()) return std::nullopt;
  int year = year_digits->first;
  // The digit count, not the value, picks the rule: "49" gives 2049, "50" gives 1950, "124" gives
  // 2024, and "0049" stays year 49.
  switch (year_digits->second) {
    case 1: return std::nullopt;
    case 2: year += year < 50 ? 2000 : 1900; break;
    case 3: year += 1900; break;
    case 4: break;
    default: return std::nullopt;  // past 9999
  }

  auto hour = time_field(r, 23);
  if (!hour || !r.skip_cfws() || !r.take(':') || !r.skip_cfws()) return std::nullopt;
  auto minute = time_field(r, 59);
  if (!minute || !r.skip_cfws()) return std::nullopt;
  int second = 0;
  if (r.take(':')) {
    if (!r.skip_cfws()) return std::nullopt;
    auto s = time_field(r, 59);
    if (!s || !r.skip_cfws()) return std::nullopt;
    second = *s;
  }

  int offset = 0;
  int sign = 0;
  // A sign commits to the numeric form; without one the zone must be a name, so a missing zone
  // fails the parse.
  if (r.take('+')) sign = 1;
  else if (r.take('-')) sign = -1;
  if (sign != 0) {
    auto zone = r.number();
    // The length is checked because the value loses leading zeros: "-0530" arrives as 530 with
    // length 4, splits into 5 and 30, and gives -330 minutes.
    if (!zone || zone->second != 4) return std::nullopt;
    const int hh = zone->first / 100, mm = zone->first % 100;
    if (hh > 23 || mm > 59) return std::nullopt;
    offset = sign * (hh * 60 + mm);
  } else {
    auto named = read_zone_name(r);
    if (!named) return std::nullopt;
    offset = *named;
  }
  // Trailing white space and closed comments are consumed here; anything else left over refuses
  // the whole text.
  if (!r.skip_cfws() || !r.at_end()) return std::nullopt;

  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month + 1)},
                            std::chrono::day{unsigned(day->first)}};
  // Refuses days the earlier length check lets through, such as day 0 or 30 February.
  if (!date.ok()) return std::nullopt;
  ZonedDateTime out;
  // The offset is not applied here: local stays the time as written, and the UTC instant would be
  // local minus the offset.
  out.local = local_days{date} + hours{*hour} + minutes{*minute} + seconds{second};
  out.offset_minutes = offset;
  return out;
}

// The last day the four-digit years of the texts can hold.
constexpr local_days kLastDay{year_month_day{year{9999}, December, day{31}}};

}  // namespace

std::optional<ZonedDateTime> parse_rfc2822(std::string_view text) { return parse(text); }

std::string add_days_rfc3339(std::string_view date_value, std::int64_t days) {
  if (days < 1) return {};
  const std::string_view trimmed = trim_view(date_value);
  auto parsed = parse_rfc2822(trimmed);
  if (!parsed) {
    std::string_view shorter = trimmed;
    // Cutting at the last " (" rescues a date whose final comment is never closed, such as "...
    // +0000 (abc", which skip_cfws refuses. When there is no " (", the second attempt reads the
    // same text and fails again.
    if (const std::size_t comment = trimmed.rfind(" ("); comment != std::string_view::npos)
      shorter = trim_view(trimmed.substr(0, comment));
    parsed = parse_rfc2822(shorter);
    if (!parsed) return {};
  }

  // The instant moves by days x 86,400 s; in its own fixed offset the
  // wall-clock time moves by the same amount.
  std::int64_t shift = 0;
  std::int64_t local = 0;
  // Both steps are checked because days comes from the caller unbounded and signed overflow would
  // be undefined.
  if (__builtin_mul_overflow(days, std::int64_t{86400}, &shift) ||
      __builtin_add_overflow(parsed->local.time_since_epoch().count(), shift, &local))
    return {};
  const local_seconds moved{seconds{local}};
  // The bound is the midnight after the last day, so 9999-12-31T23:59:59 still passes. It also
  // keeps the year at four digits and within what year_month_day can hold.
  if (moved >= kLastDay + std::chrono::days{1}) return {};

  // floor rounds toward the past, so in_day stays within 0 to 86,399 before 1970 too: -3,600
  // seconds falls on day -1 with in_day 82,800, which is 23:00.
  const auto day_start = floor<std::chrono::days>(moved);
  const year_month_day ymd{sys_days{day_start.time_since_epoch()}};
  const long long in_day = (moved - day_start).count();
  const int offset = parsed->offset_minutes;
  // The sign is printed separately, because -30 / 60 is 0 and would lose it; an offset of -30
  // minutes comes out as "-00:30".
  const int magnitude = offset < 0 ? -offset : offset;
  char buf[40];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld%c%02d:%02d",
                              int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                              in_day / 3600, (in_day / 60) % 60, in_day % 60,
                              offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return std::string(buf, static_cast<std::size_t>(n));
}

std::optional<UtcInstant> parse_rfc3339(std::string_view text) {
  // Fixed positions: YYYY-MM-DDTHH:MM:SS
  if (text.size() < 20) return std::nullopt;
  // Does no bounds check of its own: callers must make sure that at + count lies within the text.
  // The size test above covers the six fixed fields.
  auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!is_digit(text[i])) return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
  auto h = digits(11, 2), mi = digits(14, 2), s = digits(17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const year_month_day date{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

  std::size_t pos = 19;
  std::uint32_t nanos = 0;
  // Index 19 exists because the text has at least 20 characters: 19 for date and time and one for
  // the start of a fraction or zone.
  if (text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) {
      // Digits after the ninth are consumed but not added, which also keeps nanos below one
      // billion.
      if (pos - start < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      ++pos;
    }
    const std::size_t count = pos - start;
    if (count == 0) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".25" is read as 25 and multiplied by ten seven
    // times, giving 250,000,000.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }

  int offset_seconds = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    // The offset has to be exactly the last six characters; testing that first keeps the reads at
    // pos and pos + 3 inside the text.
    ++pos;
  } else if (pos + 6 == text.size() && (text[pos] == '+' || text[pos] == '-') && text[pos + 3] == ':') {
    auto oh = digits(pos + 1, 2), om = digits(pos + 4, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    offset_seconds = (*oh * 3600 + *om * 60) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const auto local = sys_days{date}.time_since_epoch().count() * 86400 + *h * 3600 + *mi * 60 + *s;
  // Local time is ahead of UTC for a positive offset, so the offset is subtracted: 12:00 at +02:00
  // becomes 10:00 UTC. Texts with different offsets therefore compare by actual time.
  return UtcInstant{static_cast<std::int64_t>(local) - offset_seconds, nanos};
}

}  // namespace vantaro::helpers
