// Table cases of the header, address, URL and date routines. The unit tests
// check them, and the helpers' fuzz target starts from their inputs.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vantaro::helpers::test {

// One lookup of a header in a raw block. An empty expected text stands both for an absent header
// and for one without a value, so the cases do not tell these apart.
struct HeaderCase {
  const char* name;
  std::string block;
  std::string header;
  std::string expected;
};

// Shared by the tables for encoded words, HTML entities and vendor URLs, which each map one text
// to another.
struct MappingCase {
  const char* name;
  // Held as a std::string so that it can contain a NUL byte: decode_raw_controls_as_blanks passes
  // an explicit length of 5, without which the literal would end at the NUL.
  std::string input;
  std::string expected;
};

// The address keeps its written case while the domain is lower-cased. The domain can be empty
// beside a non-empty address, as for "j@".
struct SenderCase {
  const char* name;
  std::string from;
  std::string email;
  std::string domain;
};

struct AddDaysCase {
  const char* name;
  std::string date;
  // 64 bits wide so that the table can reach the counts at which multiplying by the seconds of a
  // day overflows.
  std::int64_t days;
  // Empty when no date results: the date is unreadable, the day count is zero or negative, or the
  // sum leaves the range.
  std::string expected;
};

// The last field of a name wins, and names match without regard to case, even beyond ASCII. A fold
// joins its parts with one blank, whatever blanks stood around the break. An empty line or a line
// without a colon ends the fold, so the "b" after "garbage" is dropped.
inline std::vector<HeaderCase> header_cases() {
  // Blanks between two encoded words vanish, so the blank in header_rfc2047_split_charsets comes
  // from the underscore in the second word, not from the fold. A literal is split after a hex
  // escape when a hex digit follows, as before "BER"; otherwise the escape would swallow the
  // letters B and E.
  return {
      {"header_last_wins", "subject: a\r\nFrom: x@y.z\r\nSubject: b\r\n", "SUBJECT", "b"},
      {"header_folded_tab", "Subject: part one\r\n\tpart two\r\nTo: t@u.v\r\n", "Subject", "part one part two"},
      {"header_folded_several", "Subject:  one \r\n two\r\n   three  \r\n", "subject", "one two three"},
      // A continuation of another header is not appended, and never read
      // as a field of its own, whatever it holds.
      {"header_continuation_of_other", "Subject: s\r\nX-Other: o\r\n continued\r\n", "Subject", "s"},
      {"header_continuation_never_a_field", "X-A: 1\r\n Subject: inner\r\n", "subject", ""},
      {"header_continuation_spoofing_a_sender",
       "From: attacker@evil.test\r\nX-Note: hello\r\n From: \"CEO\" <ceo@company.test>\r\n\tFrom: x@y.test\r\n",
       "From", "attacker@evil.test"},
      {"header_continuation_after_a_line_without_colon", "garbage\r\n Subject: inner\r\n", "Subject", ""},
      {"header_blank_before_colon", "Subject :  hello\r\n", "Subject", "hello"},
      {"header_absent", "From: a@b.c\r\nTo: d@e.f\r\n", "Subject", ""},
      {"header_empty_block", "", "Subject", ""},
      {"header_empty_line_ends_fold", "Subject: a\r\n\r\n\tb\r\n", "Subject", "a"},
      {"header_line_without_colon_ends_fold", "Subject: a\r\ngarbage\r\n\tb\r\n", "Subject", "a"},
      {"header_bare_lf_and_extra_cr", "Subject: a\r\r\n\tb\nTo: c\n", "Subject", "a b"},
      {"header_last_line_without_newline", "To: c\r\nSubject: tail", "Subject", "tail"},
      {"header_value_with_colons", "Subject: Re: Fwd: x:y\r\n", "subject", "Re: Fwd: x:y"},
      {"header_empty_value", "Subject:\r\n", "Subject", ""},
      {"header_unicode_name", "\xC3\x9C" "BER: x\r\n", "\xC3\xBC" "ber", "x"},
      {"header_rfc2047_b", "Subject: =?UTF-8?B?SGVsbG8gV29ybGQ=?=\r\n", "Subject", "Hello World"},
      // Encoded words split across folded lines and character sets.
      {"header_rfc2047_split_charsets",
       "Subject: =?UTF-8?Q?caf=C3=A9?=\r\n =?ISO-8859-1?Q?_na=EFve?=\r\n", "Subject",
       "caf\xC3\xA9 na\xC3\xAFve"},
      // A character cut between two encoded words is joined again.
      {"header_rfc2047_split_character", "Subject: =?UTF-8?B?8J+Y?=\r\n =?UTF-8?B?gA==?= ok\r\n",
       "Subject", "\xF0\x9F\x98\x80 ok"},
      {"header_rfc2047_with_text", "Subject: Re: =?utf-8?q?r=C3=A9union_demain?= 10h\r\n", "Subject",
       "Re: r\xC3\xA9union demain 10h"},
  };
}

// Blanks are dropped only between adjacent encoded words; those inside plain text stay as written.
// Text that merely resembles an encoded word passes through unchanged.
inline std::vector<MappingCase> decode_header_cases() {
  // The windows-1252 reading is for Latin-1 and ASCII labels only: under iso-8859-2, B1 still
  // gives U+0105. A language suffix such as *en is ignored, and byte 81, which windows-1252 leaves
  // undefined, becomes U+0081. In the controls case CR and LF each turn into a blank, so two stand
  // before the c, while the final escape character becomes a blank that is trimmed away.
  return {
      {"decode_b_utf8", "=?UTF-8?B?w6l0w6k=?=", "\xC3\xA9t\xC3\xA9"},
      {"decode_plain_unchanged", "Invoice #42 (paid) [ok]", "Invoice #42 (paid) [ok]"},
      {"decode_spaces_kept_inside", "a  b\tc", "a  b\tc"},
      {"decode_adjacent_words_joined", "=?UTF-8?Q?a?=  =?UTF-8?Q?b?=", "ab"},
      {"decode_latin1_q", "=?ISO-8859-1?Q?Gr=FC=DFe?=", "Gr\xC3\xBC\xC3\x9F" "e"},
      // Latin-1 and ASCII labels are read as windows-1252: 0x92 is U+2019.
      {"decode_latin1_means_windows_1252", "=?iso-8859-1?q?We=92ve_=93Search=94?=",
       "We\xE2\x80\x99ve \xE2\x80\x9CSearch\xE2\x80\x9D"},
      {"decode_ascii_b_means_windows_1252", "=?US-ASCII?B?kg==?= x", "\xE2\x80\x99 x"},
      {"decode_windows_1252_undefined_byte", "=?windows-1252?Q?=81?=", "\xC2\x81"},
      {"decode_label_with_language", "=?latin1*en?Q?=85?=", "\xE2\x80\xA6"},
      {"decode_windows_1252_word_beside_utf8", "=?l1?q?a=92?= =?UTF-8?Q?_=C3=A9?= end",
       "a\xE2\x80\x99 \xC3\xA9 end"},
      {"decode_adjacent_windows_1252_words_joined", "=?iso-8859-1?q?a?= =?ISO-8859-1?B?Yg==?= =?latin1?B?Yw==?=",
       "abc"},
      {"decode_other_latin_charset_unchanged", "=?iso-8859-2?q?=B1?=", "\xC4\x85"},
      {"decode_not_a_word", "=?x and ?= alone", "=?x and ?= alone"},
      {"decode_utf8_text_unchanged", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xA6", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xA6"},
      {"decode_empty", "", ""},
      // Control characters (C0 but the tab, and DEL) are shown as blanks,
      // wherever they come from; blanks they leave at the ends are trimmed.
      {"decode_controls_in_words_as_blanks", "=?UTF-8?Q?a=00b=0D=0Ac=09d=7Fe=1B?=", "a b  c\td e"},
      {"decode_raw_controls_as_blanks", std::string("x\x01y\0z", 5) + "\x7f", "x y z"},
      // Raw 8-bit text that is not UTF-8 is read as windows-1252.
      {"decode_raw_latin1", "Caf\xE9 \xA3" "10 \x93q\x94", "Caf\xC3\xA9 \xC2\xA3" "10 \xE2\x80\x9Cq\xE2\x80\x9D"},
  };
}

// Entities are exact: another letter case or a missing semicolon leaves the text alone. The result
// of replacing &amp; is still open to the &lt; replacement, so &amp;lt; ends as <, yet &amp;amp;
// loses just one level. Runs of spaces shrink to one, including those made from &nbsp;, while tabs
// and line breaks stay. Trimming also takes U+00A0 and U+3000.
inline std::vector<MappingCase> html_entity_cases() {
  return {
      {"html_part_example", "  a&nbsp;&nbsp;b &amp;lt;  ", "a b <"},
      {"html_all_entities", "&zwnj;x&mdash;&lt;&gt;&quot;&#39;&amp;", "x-<>\"'&"},
      {"html_escaped_amp_once", "&amp;amp;", "&amp;"},
      {"html_case_sensitive", "&NBSP;&Amp;&nbsp", "&NBSP;&Amp;&nbsp"},
      {"html_space_runs", "a     b  c", "a b c"},
      {"html_tabs_and_breaks_kept", "a\t\tb\n\nc", "a\t\tb\n\nc"},
      {"html_unicode_trim", "\xC2\xA0x\xE3\x80\x80", "x"},
  };
}

// The first address found is the sender, so an empty group is passed over and a comma inside
// quotes does not split the name. Text without an at sign yields nothing, even a single word such
// as mailer-daemon. Malformed values still give an address where one can be picked out, as with an
// unclosed angle bracket or a name standing before a bare address.
inline std::vector<SenderCase> sender_cases() {
  // Lower-casing the domain goes beyond ASCII and can lengthen it: the two bytes of U+0130 become
  // an i and a combining dot, three bytes. For "bad@@" the domain is what follows the last at
  // sign, which is nothing.
  return {
      {"sender_display_name_and_angle", "John Doe <John.Doe@Example.COM>", "John.Doe@Example.COM", "example.com"},
      {"sender_display_name_only", "John Doe", "", ""},
      {"sender_single_word_only", "mailer-daemon", "", ""},
      {"sender_quoted_comma", "\"Doe, John\" <j@x.com>, other@y.com", "j@x.com", "x.com"},
      {"sender_group", "Team: a@X.com, b@y.com;", "a@X.com", "x.com"},
      {"sender_empty_group_skipped", "Nobody:;, c@z.com", "c@z.com", "z.com"},
      {"sender_bare_address", "  Sales@Shop.EXAMPLE  ", "Sales@Shop.EXAMPLE", "shop.example"},
      {"sender_no_angle_brackets", "Foo Bar foo@BAR.com", "foo@BAR.com", "bar.com"},
      {"sender_comment_name", "a@b.c (Real Name)", "a@b.c", "b.c"},
      {"sender_encoded_name", "=?UTF-8?B?w6k=?= <e@f.g>", "e@f.g", "f.g"},
      {"sender_in_parentheses", "\"Shop\" (shop@x.com)", "shop@x.com", "x.com"},
      {"sender_word_before_address", "john, x@Y.com", "x@Y.com", "y.com"},
      {"sender_unclosed_angle", "Bob <bob@x.com", "bob@x.com", "x.com"},
      {"sender_ends_at_at_sign", "j@", "j@", ""},
      {"sender_double_at", "bad@@", "bad@@", ""},
      {"sender_literal_domain", "Joe <joe@[127.0.0.1]>", "joe@[127.0.0.1]", "[127.0.0.1]"},
      {"sender_scan_stops_at_no_break_space", "Foo Bar\xC2\xA0\"foo@BAR.com\"", "foo@BAR.com", "bar.com"},
      {"sender_unicode_domain", "x@\xC4\xB0.com", "x@\xC4\xB0.com", "i\xCC\x87.com"},
      {"sender_empty", "", "", ""},
      {"sender_empty_angle", "<>", "", ""},
  };
}

inline std::vector<MappingCase> vendor_url_cases() {
  return {
      {"vendor_full_url", "  HTTPS://WWW.Example.COM/path?q=1#frag  ", "example.com"},
      {"vendor_doubled_prefixes", "https://https://www.www.shop.com", "shop.com"},
      {"vendor_http_then_https", "http://https://x.com", "https:"},
      {"vendor_query_before_path", "shop.com?x=/y", "shop.com"},
      {"vendor_fragment_only", "shop.com#top", "shop.com"},
      {"vendor_port_kept", "Shop.COM:8080/x", "shop.com:8080"},
      {"vendor_other_scheme_kept", "mailto:Sales@Shop.com", "mailto:sales@shop.com"},
      {"vendor_trailing_dot_kept", "example.com.", "example.com."},
      {"vendor_non_ascii_case_kept", "HTTPS://\xC3\x84RGER.de", "\xC3\x84rger.de"},
      {"vendor_www_inside_kept", "user@www.shop.com", "user@www.shop.com"},
      {"vendor_bare_domain", "amazon.com", "amazon.com"},
      {"vendor_empty", "", ""},
  };
}

// Days are added to the local date, leaving the clock time and offset as written: 1 March 23:30
// -0500 plus one day is 2 March 23:30-05:00, although the start is already 2 March in UTC. Short
// years are widened: 24 becomes 2024, 99 becomes 1999 and 124 becomes 2024.
inline std::vector<AddDaysCase> add_days_cases() {
  // The largest count splits two overflows. With max / 86400 + 1 the product in seconds no longer
  // fits; with max / 86400 it fits with 55807 to spare, and adding the date's own seconds
  // overflows.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  return {
      {"days_part_example_offset", "Fri, 01 Mar 2024 23:30:00 -0500", 1, "2024-03-02T23:30:00-05:00"},
      {"days_part_example_comment", "Tue, 5 Mar 2024 08:00:00 +0000 (UTC)", 30, "2024-04-04T08:00:00+00:00"},
      {"days_zero", "Tue, 5 Mar 2024 08:00:00 +0000", 0, ""},
      {"days_negative", "Tue, 5 Mar 2024 08:00:00 +0000", -3, ""},
      {"days_unreadable", "yesterday", 7, ""},
      {"days_empty", "", 7, ""},
      {"days_no_weekday_no_seconds", " 1 Mar 2024 10:00 +0100 ", 1, "2024-03-02T10:00:00+01:00"},
      {"days_named_zone_est", "Mon, 4 Mar 2024 10:00:00 EST", 2, "2024-03-06T10:00:00-05:00"},
      {"days_named_zone_pdt", "Mon, 4 Mar 2024 10:00:00 pdt", 1, "2024-03-05T10:00:00-07:00"},
      {"days_named_zone_gmt", "Mon, 4 Mar 2024 10:00:00 GMT", 1, "2024-03-05T10:00:00+00:00"},
      {"days_named_zone_utc", "Mon, 4 Mar 2024 10:00:00 UTC", 1, "2024-03-05T10:00:00+00:00"},
      {"days_military_zone", "Mon, 4 Mar 2024 10:00:00 Z", 1, "2024-03-05T10:00:00+00:00"},
      {"days_unknown_zone", "Mon, 4 Mar 2024 10:00:00 CEST", 1, ""},
      {"days_minus_zero", "Mon, 4 Mar 2024 10:00:00 -0000", 1, "2024-03-05T10:00:00+00:00"},
      {"days_half_hour_offset", "Mon, 4 Mar 2024 10:00:00 +0530", 1, "2024-03-05T10:00:00+05:30"},
      {"days_comments_everywhere", "(sent) Fri, (a (nested) one) 01 Mar 2024 23:30:00 -0500 (EST)", 1,
       "2024-03-02T23:30:00-05:00"},
      // An unclosed comment fails the first reading; the retry cuts it off.
      {"days_unclosed_comment", "Tue, 5 Mar 2024 08:00:00 +0000 (UTC", 1, "2024-03-06T08:00:00+00:00"},
      {"days_text_after_comment", "Tue, 5 Mar 2024 08:00:00 +0200 (CEST) extra", 1, "2024-03-06T08:00:00+02:00"},
      {"days_garbage_after_zone", "Tue, 5 Mar 2024 08:00:00 +0200 extra", 1, ""},
      {"days_offset_hours_out_of_range", "Tue, 5 Mar 2024 08:00:00 +2400", 1, ""},
      {"days_offset_minutes_out_of_range", "Tue, 5 Mar 2024 08:00:00 -0160", 1, ""},
      {"days_offset_short", "Tue, 5 Mar 2024 08:00:00 +100", 1, ""},
      {"days_largest_offset", "31 Dec 2023 23:59:59 +2359", 1, "2024-01-01T23:59:59+23:59"},
      {"days_leap_day", "Wed, 28 Feb 2024 12:00:00 +0000", 1, "2024-02-29T12:00:00+00:00"},
      {"days_not_a_day", "Fri, 30 Feb 2024 12:00:00 +0000", 1, ""},
      {"days_no_zone", "Fri, 01 Mar 2024 23:30:00", 1, ""},
      {"days_leap_second", "Fri, 01 Mar 2024 23:59:60 +0000", 1, ""},
      {"days_hour_24", "Fri, 01 Mar 2024 24:00:00 +0000", 1, ""},
      {"days_two_digit_year", "Fri, 01 Mar 24 10:00:00 +0000", 1, "2024-03-02T10:00:00+00:00"},
      {"days_two_digit_year_old", "Mon, 01 Mar 99 10:00:00 +0000", 1, "1999-03-02T10:00:00+00:00"},
      {"days_three_digit_year", "01 Mar 124 10:00:00 +0000", 1, "2024-03-02T10:00:00+00:00"},
      {"days_weekday_mismatch_accepted", "Mon, 01 Mar 2024 10:00:00 +0000", 1, "2024-03-02T10:00:00+00:00"},
      {"days_no_comma_after_weekday", "Fri 01 Mar 2024 10:00:00 +0000", 1, ""},
      {"days_lower_case_names", "fri, 01 mar 2024 10:00:00 +0000", 1, "2024-03-02T10:00:00+00:00"},
      {"days_to_last_representable_day", "Fri, 31 Dec 9998 00:00:00 +0000", 365, "9999-12-31T00:00:00+00:00"},
      {"days_past_year_9999", "Fri, 31 Dec 9998 00:00:00 +0000", 366, ""},
      {"days_five_digit_year", "01 Mar 10000 10:00:00 +0000", 1, ""},
      {"days_overflowing_product", "Fri, 01 Mar 2024 23:30:00 -0500", max / 86400 + 1, ""},
      {"days_overflowing_sum", "Fri, 01 Mar 2024 23:30:00 -0500", max / 86400, ""},
      {"days_max", "Fri, 01 Mar 2024 23:30:00 -0500", max, ""},
  };
}

// RFC 3339 texts and whether the strict reader takes them.
struct Rfc3339Case {
  const char* name;
  std::string text;
  bool valid;
};

// Nothing is trimmed or repaired: a leading blank, a trailing blank or an offset without its colon
// is refused. A fraction may be longer than nine digits but not empty. Field ranges are checked
// too, so hour 24, second 60 and 29 February 2023 all fail.
inline std::vector<Rfc3339Case> rfc3339_cases() {
  return {
      {"rfc3339_offset", "2024-03-02T23:30:00-05:00", true},
      {"rfc3339_z", "2024-03-02T23:30:00Z", true},
      {"rfc3339_lower_t_z", "2024-03-02t23:30:00z", true},
      {"rfc3339_fraction", "2025-03-01T09:30:15.987654300+00:00", true},
      {"rfc3339_long_fraction", "2025-03-01T09:30:15.1234567891234+00:00", true},
      {"rfc3339_now_word", "now", false},
      {"rfc3339_empty", "", false},
      {"rfc3339_space_for_t", "2024-03-02 23:30:00+00:00", false},
      {"rfc3339_no_seconds", "2024-03-02T23:30+00:00", false},
      {"rfc3339_no_offset", "2024-03-02T23:30:00", false},
      {"rfc3339_offset_without_colon", "2024-03-02T23:30:00+0000", false},
      {"rfc3339_offset_hours_24", "2024-03-02T23:30:00+24:00", false},
      {"rfc3339_short_fields", "2024-3-2T23:30:00Z", false},
      {"rfc3339_not_a_day", "2023-02-29T00:00:00Z", false},
      {"rfc3339_hour_24", "2024-03-02T24:00:00Z", false},
      {"rfc3339_second_60", "2024-03-02T23:59:60Z", false},
      {"rfc3339_empty_fraction", "2024-03-02T23:30:00.Z", false},
      {"rfc3339_leading_space", " 2024-03-02T23:30:00Z", false},
      {"rfc3339_trailing_text", "2024-03-02T23:30:00Z ", false},
      {"rfc3339_date_only", "2024-03-02", false},
  };
}

}  // namespace vantaro::helpers::test
