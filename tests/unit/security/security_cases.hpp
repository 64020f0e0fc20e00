// Inputs of the registrable-domain routines, the spam-score reader and the
// security scorer with what each must give. The unit tests check every
// case; the security fuzz target starts from the same inputs.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vantaro::security::test {

struct DomainCase {
  const char* name;
  std::string input;
  std::string expected;
};

inline std::vector<DomainCase> registrable_domain_cases() {
  return {
      {"empty", "", ""},
      {"dots_only", "...", "..."},
      {"single_dot", ".", "."},
      {"single_label_lowered", "LocalHost", "localhost"},
      {"single_label_keeps_its_dots", ".Intranet.", ".intranet."},
      {"three_labels_keep_two", "mail.eu.Example.COM", "example.com"},
      {"address_with_upper_case", "Alice.Smith@Mail.Example.ORG", "example.org"},
      {"second_level_suffix", "shop.example.co.uk", "example.co.uk"},
      {"every_listed_pair", "a.b.com.au", "b.com.au"},
      {"listed_pair_com_br", "x.loja.com.br", "loja.com.br"},
      {"listed_pair_com_mx", "x.tienda.com.mx", "tienda.com.mx"},
      {"listed_pair_co_nz", "x.shop.co.nz", "shop.co.nz"},
      {"listed_pair_co_jp", "x.shop.co.jp", "shop.co.jp"},
      {"listed_pair_co_in", "x.shop.co.in", "shop.co.in"},
      {"unlisted_pair", "shop.example.org.uk", "org.uk"},
      {"pair_alone", "co.uk", "co.uk"},
      {"full_link",
       "https://user:secret@www.shop.example.com.au:8443/path/x?q=1#frag", "example.com.au"},
      {"query_before_path", "example.org?next=/a/b", "example.org"},
      {"fragment_only", "example.org#top", "example.org"},
      {"several_at_signs", "a@b@mail.example.net", "example.net"},
      {"port_dropped", "example.net:25", "example.net"},
      {"repeated_prefixes", "https://https://http://mailto:www.www.example.org/x", "example.org"},
      {"http_then_https_leaves_the_scheme", "http://https://example.org", "https"},
      {"prefixes_compared_exactly", "WWW.co.uk", "www.co.uk"},
      {"mailto_link", "mailto:Info@Example.com?subject=Hello", "example.com"},
      {"stripped_characters", "(<\"'Example.COM'\">)", "example.com"},
      {"only_stripped_characters", "<\"()\">", ""},
      {"empty_labels_dropped", "a..Example..com.", "example.com"},
      {"empty_labels_under_a_pair", "x..shop..co.uk", "shop.co.uk"},
      {"dotted_ipv4", "192.168.1.20", "1.20"},
      {"unicode_white_space_trimmed", "\xC2\xA0 www.Example.org\xE3\x80\x80", "example.org"},
      {"unicode_lowered", "B\xC3\x9C" "CHER.Example.DE", "example.de"},
      {"unicode_label_kept", "shop.B\xC3\x9C" "CHER.DE", "b\xC3\xBC" "cher.de"},
  };
}

inline std::vector<DomainCase> sender_domain_cases() {
  return {
      {"empty", "", ""},
      {"display_name_and_angle_brackets", "Alice <alice@Mail.Example.COM>", "example.com"},
      {"bare_address", "bob@news.example.org", "example.org"},
      {"no_at_sign", "Just A Name", ""},
      {"domain_without_dot", "bob@localhost", ""},
      {"one_letter_top_label", "bob@example.c", ""},
      {"numeric_top_label", "bob@10.0.0.1", ""},
      {"first_address_wins", "a@b.example.co.uk, c@d.example.com", "example.co.uk"},
      {"quoted_at_without_domain_skipped", "\"x@y\" <real@sender.example.org>", "example.org"},
      {"trailing_dot_left_out", "x@example.com.", "example.com"},
      {"non_ascii_after_at", "x@\xC3\xBC" "ber.example.com", ""},

      // Only the address itself counts, never an "@domain" around it.
      {"address_in_a_quoted_display_name", "\"boss@company.com\" <attacker@evil.test>", "evil.test"},
      {"address_in_a_bare_display_name", "boss@company.com <attacker@evil.test>", "evil.test"},
      {"angle_brackets_in_a_quoted_display_name", "\"Boss <boss@company.com>\" <attacker@evil.test>",
       "evil.test"},
      {"escaped_quotes_in_a_display_name",
       "\"Boss \\\"x\\\" <boss@company.com>, y\" <attacker@evil.test>", "evil.test"},
      {"decoded_display_name_holding_an_angle_address", "Boss <boss@company.com> <attacker@evil.test>",
       "evil.test"},
      {"angle_address_without_domain", "boss@company.com <attacker>", ""},
      {"comment_after_a_bare_address", "attacker@evil.test (boss@company.com)", "evil.test"},
      {"nested_comment_before_a_bare_address", "(a (boss@company.com) <b@company.com>) attacker@evil.test",
       "evil.test"},
      {"comment_inside_the_angle_address", "Boss <attacker(boss@company.com)@Evil.Test>", "evil.test"},
      {"quoted_local_part_with_at", "\"boss@company.com\"@mail.evil.test", "evil.test"},
      {"source_route", "<@relay.company.com:attacker@evil.test>", "evil.test"},
      {"unclosed_quote_is_an_ordinary_character", "\"boss@company.com <attacker@evil.test>", "evil.test"},
      {"unclosed_comment_is_an_ordinary_character", "(boss@company.com <attacker@evil.test>", "evil.test"},
      {"first_of_several_addresses", "Boss <a@first.example.com>, \"x\" <b@second.example.org>", "example.com"},
      {"first_address_with_a_domain", "Team <team>, Boss <boss@Company.COM>", "company.com"},
      {"comma_in_a_quoted_display_name", "\"Doe, John\" <john@example.org>", "example.org"},
      {"comma_in_a_bare_display_name", "Doe, John <john@example.org>", "example.org"},
      {"group_members", "Company staff: boss@company.com, b@example.org;", "company.com"},
      {"empty_group", "undisclosed-recipients:;", ""},
      {"quoted_group_name_with_at", "\"boss@company.com\": attacker@evil.test;", "evil.test"},
  };
}

struct SpamScoreCase {
  const char* name;
  std::string raw;
  std::optional<double> expected;
};

inline std::vector<SpamScoreCase> spam_score_cases() {
  return {
      {"no_header", "Subject: hi\r\n\r\nscore=5.0", std::nullopt},
      {"plain", "X-Spam-Status: Yes, score=5.2 required=5.0\r\n", 5.2},
      {"case_ignored", "x-spam-STATUS: No, SCORE=-1.5 required=5.0\r\n", -1.5},
      {"points_only", "X-Spam-Status: Yes, score=... required=5.0\r\n", std::nullopt},
      {"signs_only", "X-Spam-Status: Yes, score=-- required=5.0\r\n", std::nullopt},
      {"two_points", "X-Spam-Status: Yes, score=1.2.3\r\n", std::nullopt},
      {"sign_inside", "X-Spam-Status: Yes, score=1-2\r\n", std::nullopt},
      {"leading_point", "X-Spam-Status: No, score=.5\r\n", 0.5},
      {"trailing_point", "X-Spam-Status: Yes, score=5.\r\n", 5.0},
      {"negative_point", "X-Spam-Status: No, score=-.5\r\n", -0.5},
      {"score_before_the_header", "X-Report: score=9.0\r\nX-Spam-Status: No\r\n", std::nullopt},
      {"dot_crosses_lines", "X-Spam-Status: No\r\nX-Spam-Report: score=3.1\r\n", 3.1},
      {"first_score_with_a_number",
       "X-Spam-Status: Yes, score=high, score=score=2.6\r\n", 2.6},
      {"first_header_decides",
       "X-Spam-Status: No, score=1.0\r\nX-Spam-Status: Yes, score=9.0\r\n", 1.0},
      {"long_s_matches_s", "X-\xC5\xBFpam-Statu\xC5\xBF: Yes, \xC5\xBF" "core=4.1\r\n", 4.1},
      {"ill_formed_byte_stops_the_dot", "X-Spam-Status: Yes\xFF, score=7.0\r\n", std::nullopt},
      {"next_header_after_ill_formed_byte",
       "X-Spam-Status: \xC3(\r\nX-Spam-Status: No, score=3.0\r\n", 3.0},
      {"header_without_score_then_one_with",
       "X-Spam-Status: No\r\nSubject: x\r\n\r\nX-Spam-Status: y score=0.25", 0.25},
      {"too_large_for_a_double",
       "X-Spam-Status: Yes, score=" + std::string(400, '9') + "\r\n",
       std::numeric_limits<double>::infinity()},
      {"too_small_for_a_double",
       "X-Spam-Status: No, score=0." + std::string(400, '0') + "1\r\n", 0.0},
  };
}

// ---- Scorer -----------------------------------------------------------------

inline const std::string R1 = "Spam filter score is above the spam threshold";
inline const std::string R2 = "Spam filter score is close to the spam threshold";
inline const std::string R3 = "Spam filter score shows moderate suspicious activity";
inline const std::string R4 = "Sender infrastructure appears on spam reputation blocklists";
inline const std::string R5 = "Sender authentication is weak or missing";
inline const std::string R6 = "Sender identity or domain reputation appears weak";
inline const std::string R7 = "Message has spam-like content or formatting patterns";
inline const std::string R8 = "Spam filters identified phishing-style links or security threats";
inline const std::string R9 = "Display name claims a different organization than the sender domain";
inline const std::string R10 =
    "Sensitive account or payment action includes links unrelated to the sender";
inline const std::string R11 = "Message combines sensitive action, consequences, and unrelated links";
inline const std::string R12 =
    "All message links are unrelated to the sender while requesting sensitive action";
inline const std::string R13 = "Message contains financial scam-style language";

struct ScorerCase {
  const char* name;
  std::string from, subject, html, text, raw;
  std::string level;
  long long score;
  std::vector<std::string> reasons;
};

// A raw source: the header lines given (each ended here) and a short body.
inline std::string raw_message(const std::string& headers) {
  return "From: Alice Example <alice@example.net>\r\n" + headers + "Subject: Lunch\r\n\r\nHi.\r\n";
}

inline std::vector<ScorerCase> scorer_cases() {
  using V = std::vector<std::string>;
  // An ordinary sender and wording that touches no list.
  const std::string alice = "Alice Example <alice@example.net>";
  const std::string lunch = "Lunch on Friday";
  const std::string note = "Hi, shall we meet at noon?\n";
  const std::string status = "X-Spam-Status: ";
  // A sensitive request from example.net.
  const std::string ask = "Please verify your account";
  const std::string own = "https://www.example.net/settings";
  const std::string other = "https://tracker.example.org/x";
  const std::string brand = "\"Examplebank.com Alerts\" <alerts@notices.example.net>";
  return {
      {"empty", "", "", "", "", "", "safe", 0, {}},
      {"ordinary", alice, lunch, "", note, raw_message(""), "safe", 0, {}},

      // Group A alone.
      {"r1_score_5", alice, lunch, "", note, raw_message(status + "Yes, score=5.0 required=5.0\r\n"),
       "suspicious", 45, V{R1}},
      {"r2_score_just_under_5", alice, lunch, "", note, raw_message(status + "Yes, score=4.99\r\n"),
       "safe", 25, {}},
      {"r2_score_4", alice, lunch, "", note, raw_message(status + "No, score=4.0\r\n"), "safe", 25, {}},
      {"r3_score_just_under_4", alice, lunch, "", note, raw_message(status + "No, score=3.99\r\n"),
       "safe", 10, {}},
      {"r3_score_2_5", alice, lunch, "", note, raw_message(status + "No, score=2.5\r\n"), "safe", 10, {}},
      {"score_just_under_2_5", alice, lunch, "", note, raw_message(status + "No, score=2.49\r\n"),
       "safe", 0, {}},
      {"unreadable_score", alice, lunch, "", note, raw_message(status + "Yes, score=9.9.9\r\n"),
       "safe", 0, {}},
      {"r4_blocklist", alice, lunch, "", note,
       raw_message("X-Spam-Report: RCVD_IN_MSPIKE_BL\r\n"), "suspicious", 40, V{R4}},
      {"r5_weak_spf", alice, lunch, "", note, raw_message(status + "No, tests=SPF_NONE\r\n"), "safe",
       20, {}},
      {"r5_not_with_an_spf_pass", alice, lunch, "", note,
       raw_message(status + "No, tests=SPF_HELO_PASS,SPF_SOFTFAIL\r\n"), "safe", 0, {}},
      {"r6_weak_identity", alice, lunch, "", note, raw_message(status + "No, tests=FROMSPACE\r\n"),
       "safe", 15, {}},
      {"r7_spam_content", alice, lunch, "", note, raw_message(status + "No, tests=MPART_ALT_DIFF\r\n"),
       "safe", 10, {}},
      {"rule_name_in_the_body_counts", alice, lunch, "<p>LOTS_OF_MONEY</p>", note, raw_message(""),
       "safe", 10, {}},

      // Group B alone.
      {"r8_phishing", alice, lunch, "", note, raw_message(status + "No, tests=URI_PHISH\r\n"), "danger",
       80, V{R8}},
      {"r9_display_name_brand", brand, "Statement ready", "", note, raw_message(""), "safe", 35, {}},
      {"r9_angle_display_name", "Examplebank.com <alerts@notices.example.net>", lunch, "", note,
       raw_message(""), "safe", 35, {}},
      {"r9_unclosed_quote", "\"Examplebank.com <alerts@notices.example.net>", lunch, "", note,
       raw_message(""), "safe", 35, {}},
      {"display_name_of_the_sender_itself", "\"Support.Example.net\" <help@mail.example.net>", lunch,
       "", note, raw_message(""), "safe", 0, {}},
      {"address_in_a_quoted_display_name_is_not_the_sender", "\"boss@company.com\" <attacker@evil.test>",
       ask, "", "Go to https://company.com/login\n", "", "danger", 85, V{R12, R9, R10}},
      {"display_name_without_sender_domain", "\"Examplebank.com\" <alerts@localhost>", lunch, "",
       note, "", "safe", 0, {}},
      {"r10_one_related_one_unrelated", "Support <help@example.net>", ask, "",
       "Go to " + own + " or " + other + "\n", "", "safe", 30, {}},
      {"r10_r12_all_unrelated", "Support <help@example.net>", ask, "", "Go to " + other + "\n", "",
       "suspicious", 50, V{R12, R10}},
      {"r11_without_sender_domain", "", ask, "",
       "Do it within 24 hours: " + other + " " + own + "\n", "", "safe", 25, {}},
      {"r13_scam_inside_a_word", alice, "Lotteryticket inside", "", note, raw_message(""), "safe", 20,
       {}},

      // Links.
      {"urgent_wording_all_unrelated", "Support <help@example.net>", "URGENT: " + ask, "",
       "Go to " + other + "\n", "", "danger", 75, V{R12, R11, R10}},
      {"urgent_wording_one_related", "Support <help@example.net>", "Urgent: " + ask,
       "<a href=\"" + own + "\">settings</a> <a href=\"" + other + "\">x</a>", "", "", "suspicious",
       55, V{R11, R10}},
      {"no_links_no_link_signal", "Support <help@example.net>", "Urgent: " + ask, "",
       "Reply to this mail.\n", "", "safe", 0, {}},
      {"subdomain_of_the_sender_is_related", "Support <help@example.net>", ask, "",
       "Go to https://a.b.Example.NET/x\n", "", "safe", 0, {}},
      {"bulk_mail_link_is_related", "Support <help@example.net>", ask, "",
       "Go to https://u1234.ct.sendgrid.net/ls/click?up=x and " + other + "\n", "", "safe", 30, {}},
      {"empty_host_ignored", "", "Urgent: " + ask, "", "Go to https:///reset\n", "", "safe", 0, {}},
      {"trailing_marks_removed_in_order", "Support <help@example.net>", ask, "",
       "Go to https://example.net,= now\n", "", "safe", 0, {}},
      {"comma_before_equals_kept", "Support <help@example.net>", ask, "",
       "Go to https://example.net=, now\n", "", "suspicious", 50, V{R12, R10}},
      {"links_only_in_the_raw_source_ignored", "Support <help@example.net>", ask, "", "",
       raw_message("") + other, "safe", 0, {}},
      {"return_path_gives_the_sender", "", ask, "", "Go to " + own + " or " + other + "\n",
       "Return-Path: <bounce@mx.example.net>\r\nSubject: x\r\n\r\n", "safe", 30, {}},
      {"from_line_only_in_the_raw_source", " ", "Statement ready", "", note,
       "From: \"Examplebank.com Service\" <service@mail.example.net>\r\n\r\nhi\r\n", "safe", 35, {}},

      // Trust, blocklist and the deduction.
      {"spam_header_with_spf_and_dkim_pass", alice, lunch, "", note,
       raw_message(status + "Yes, score=6.3 tests=SPF_PASS,DKIM_VALID_EF\r\n"), "safe", 35, {}},
      {"spam_header_without_passes", alice, lunch, "", note,
       raw_message(status + "Yes, score=6.3 tests=SPF_FAIL\r\n"), "suspicious", 65, V{R5, R1}},
      {"trusted_by_low_score", brand, "Claim your funds", "", note,
       raw_message(status + "No, score=-5.0 tests=SPF_PASS,DKIM_VALID,LOTS_OF_MONEY\r\n"), "safe", 0,
       {}},
      {"score_just_above_the_trust_line", brand, "Claim your funds", "", note,
       raw_message(status + "No, score=-4.9 tests=SPF_PASS,DKIM_VALID,LOTS_OF_MONEY\r\n"),
       "suspicious", 55, V{R9, R13, R7}},
      {"trusted_by_autolearn_despite_high_score", alice, lunch, "", note,
       raw_message(status + "Yes, score=9.9 tests=SPF_HELO_PASS autolearn=ham\r\n"
                   "Authentication-Results: mx; dkim=pass\r\n"),
       "safe", 0, {}},
      {"blocklist_beats_trust", alice, lunch, "", note,
       raw_message(status + "No, score=-7.0 tests=SPF_PASS,DKIM_VALID,RCVD_IN_MSPIKE_L5\r\n"),
       "suspicious", 30, V{R4}},
      {"phishing_beats_trust_without_deduction", alice, lunch, "", note,
       raw_message(status + "No, score=-7.0 tests=SPF_PASS,DKIM_VALID,PHISHTANK autolearn=ham\r\n"),
       "danger", 80, V{R8}},

      // Totals.
      {"total_35_safe_with_score", alice, lunch, "", note,
       raw_message(status + "No, score=4.2 tests=MPART_ALT_DIFF\r\n"), "safe", 35, {}},
      {"total_40_suspicious", alice, lunch, "", note,
       raw_message(status + "No, score=4.2 tests=FROMSPACE\r\n"), "suspicious", 40, V{R6, R2}},
      {"total_70_suspicious", alice, lunch, "", note,
       raw_message(status + "Yes, score=5.5 tests=FROMSPACE,LOTS_OF_MONEY\r\n"), "suspicious", 70,
       V{R7, R6, R1}},
      {"total_75_danger", alice, lunch, "", note,
       raw_message(status + "Yes, score=5.5 tests=SPF_NONE,LOTS_OF_MONEY\r\n"), "danger", 75,
       V{R7, R5, R1}},
      {"negative_total", alice, lunch, "", note,
       raw_message(status + "No, score=0.1 tests=SPF_PASS,DKIM_VALID\r\n"), "safe", 0, {}},
      {"total_above_100", alice, lunch, "", note,
       raw_message(status + "Yes, score=9.0 tests=RCVD_IN_BL_SPAMCOP_NET,SPF_SOFTFAIL,"
                            "FROM_FMBLA_NEWDOM,LOTS_OF_MONEY\r\n"),
       "danger", 100, V{R7, R5, R6, R4, R1}},
      {"every_signal_sorted", brand, "Urgent: verify your account", "",
       "Claim your prize at https://evil.example.org/login\n",
       raw_message(status + "Yes, score=8.0 tests=RCVD_IN_MSPIKE_BL,SPF_SOFTFAIL,FROMSPACE,"
                            "LOTS_OF_MONEY,URI_PHISH\r\n"),
       "danger", 100, V{R12, R9, R11, R13, R7, R5, R6, R4, R10, R1, R8}},
  };
}

}  // namespace vantaro::security::test
