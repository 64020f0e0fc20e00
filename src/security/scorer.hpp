// Module security: the spam and phishing scorer with its registrable-domain
// rules, and the cryptographic primitives (strict Base64, AES-256-GCM, the
// system's random source). Everything here is pure: no store, key store,
// file or network.
//
// The spam and phishing verdict of a fully fetched message: a level, the
// reasons for it and a score from 0 to 100. It weighs what a server-side
// spam filter wrote into the message (its score and the names of the rules
// that fired) and heuristics of its own (phishing rule names, a display
// name that names another organisation than the sender, wording that asks
// for a sensitive action, links that lead away from the sender, financial
// scam wording). Pure: no store, key or file; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro::security {

inline constexpr std::string_view kLevelSafe = "safe";
inline constexpr std::string_view kLevelSuspicious = "suspicious";
inline constexpr std::string_view kLevelDanger = "danger";

// Every reason text a verdict can carry, in the order the signals are
// weighed.
inline constexpr std::array<std::string_view, 13> kSecurityReasons = {
    "Spam filter score is above the spam threshold",
    "Spam filter score is close to the spam threshold",
    "Spam filter score shows moderate suspicious activity",
    "Sender infrastructure appears on spam reputation blocklists",
    "Sender authentication is weak or missing",
    "Sender identity or domain reputation appears weak",
    "Message has spam-like content or formatting patterns",
    "Spam filters identified phishing-style links or security threats",
    "Display name claims a different organization than the sender domain",
    "Sensitive account or payment action includes links unrelated to the sender",
    "Message combines sensitive action, consequences, and unrelated links",
    "All message links are unrelated to the sender while requesting sensitive action",
    "Message contains financial scam-style language",
};

struct SecurityAssessment {
  std::string level;                 // "safe", "suspicious" or "danger"
  std::vector<std::string> reasons;  // byte-sorted, unique; empty when "safe"
  std::int64_t score = 0;            // 0 to 100
};

// The verdict on one message from its From header value, subject, HTML
// body, plain-text body and complete raw source (any may be empty). The
// plain text is the text as shown, read normalised
// (`helpers::decode_html_entities`). Never fails: a missing or malformed
// part only leaves its signals out.
SecurityAssessment assess_message_security(std::string_view from, std::string_view subject,
                                           std::string_view html, std::string_view text,
                                           std::string_view raw);

// True when the text contains the name of a spam-reputation blocklist rule
// (the names are lower case; callers pass lower-cased text).
bool has_blocklist_hit(std::string_view text);

// The score of the first X-Spam-Status header of a raw source: the run of
// minus signs, digits and points after the first "score=" that follows
// "x-spam-status:" (letter case ignored), read as a decimal number without
// regard to the locale. Absent without such a run or when it is not a
// number (signs or points only, two points, a sign after the start).
std::optional<double> parse_spam_score(std::string_view text);

// The run itself, exactly what the pattern
// (?is)x-spam-status:.*?score=([\-0-9.]+) captures in its first match under
// UTF matching that lets no match cross ill-formed UTF-8; found in one
// linear pass where the pattern would rescan the rest of the text from
// every "x-spam-status:" that has no "score=" after it.
std::optional<std::string_view> spam_score_run(std::string_view text);

}  // namespace vantaro::security
