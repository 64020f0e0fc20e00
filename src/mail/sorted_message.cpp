/*
 * Turns a decoded message and its source into a cache row plus the security verdict behind the
 * row's score fields. Sorting comes first, either here against the database or beforehand by the
 * caller, and both ways meet in one function that stamps, scores and fills the row. The source is
 * only read until the scorer is done, then moved into the row.
 */
#include "mail/sorted_message.hpp"

#include <utility>
#include <vector>

#include "base/json.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"
#include "helpers/text.hpp"
#include "sorting/classification.hpp"

namespace vantaro::mail {

namespace {

// The reasons as a compact JSON array, "[]" if they cannot be written.
std::string reasons_json(const std::vector<std::string>& reasons) {
  // An exception while writing the reasons costs only their text: the row still gets its score and
  // level.
  try {
    return dump_json(Json(reasons));
  } catch (...) {
    return "[]";
  }
}

}  // namespace

std::string source_as_text(std::string source) {
  if (helpers::is_valid_utf8(source)) return source;
  return helpers::lossy_utf8(source);
}

SortedMessage sort_and_score(db::Database& db, const std::string& account_id, const std::string& mailbox,
                             std::uint32_t uid, const DecodedMessage& m, std::string source) {
  // The classification is an argument, so it has finished before the callee takes its time stamp.
  return score_sorted(sorting::classify_message(db, m.headers.from, m.headers.subject, m.text_body), account_id,
                      mailbox, uid, m, std::move(source));
}

SortedMessage score_sorted(sorting::ClassificationResult sorted, const std::string& account_id,
                           const std::string& mailbox, std::uint32_t uid, const DecodedMessage& m,
                           std::string source) {
  SortedMessage out;
  const std::string classified_at = db::now_rfc3339();
  {
    // A valid source is scored as it is; only one with invalid bytes is copied.
    const bool valid = helpers::is_valid_utf8(source);
    // Named outside the call because the scorer gets only a view, which needs these bytes alive
    // until it returns.
    const std::string lossy = valid ? std::string() : helpers::lossy_utf8(source);
    out.verdict = security::assess_message_security(m.headers.from, m.headers.subject, m.html_body, m.text_body,
                                                    valid ? std::string_view(source) : std::string_view(lossy));
  }

  db::CachedMessage& row = out.row;
  row.account_id = account_id;
  row.mailbox = mailbox;
  row.uid = uid;
  row.subject = m.headers.subject;
  row.from_addr = m.headers.from;
  row.to_addr = m.headers.to;
  row.cc_addr = m.headers.cc;
  row.date = m.headers.date;
  row.body_text = m.text_body;
  row.body_html = m.html_body;
  row.has_html = m.has_html;
  // Must come before the move below, which leaves `source` with an unspecified length.
  row.size_bytes = static_cast<std::int64_t>(source.size());
  row.raw_source = std::move(source);
  row.folder = std::move(sorted.folder);
  row.matched_rule_id = std::move(sorted.matched_rule_id);
  row.security_score = out.verdict.score;
  row.security_level = out.verdict.level;
  row.security_reasons = reasons_json(out.verdict.reasons);
  row.auto_delete_days = sorted.auto_delete_days;
  row.delete_after_at = helpers::add_days_rfc3339(m.headers.date, sorted.auto_delete_days);
  // 30 days give "pending"; 0 or a negative number gives "none".
  row.delete_status = sorted.auto_delete_days > 0 ? "pending" : "none";
  row.last_classified_at = classified_at;
  return out;
}

}  // namespace vantaro::mail
