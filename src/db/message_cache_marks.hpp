// The re-classification marks, folder retention and re-sorts of the message
// cache: the statements on mail_messages behind the rule, folder, vendor and
// contact commands and the classification report.
//
// Error rule: failures are silent unless a function says otherwise; those
// that can fail in a way the caller must tell give the engine's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "db/message_cache_store.hpp"

namespace vantaro::db {

class Database;
class Statement;

// Marks every cached message, of every account and mailbox, for
// re-classification (needs_reclassify 0 -> 1; rows marked already are not
// written again). The error is the engine's text.
Result<void> mark_all_for_reclassify(Database& db);

// Schedules the deletion of the cached messages of `account_id` filed under
// exactly `folder` that have no schedule yet: delete_status 'pending',
// auto_delete_days = `days`, delete_after_at = their Date plus the days in
// the Date's own offset ('' when the Date cannot be read). Each message is
// its own statement; one that fails is skipped. When the selection cannot
// be read in full, nothing is scheduled. Does nothing for `days` below 1.
void schedule_folder_deletions(Database& db, const std::string& account_id,
                               const std::string& folder, std::int64_t days,
                               const std::string& now);

// A cached message whose sender text passed a re-sort's pre-filter.
struct ResortCandidate {
  std::string account_id;
  std::string mailbox;
  std::uint32_t uid = 0;
  std::string from_addr;
  std::string subject;
  std::string body_text;
};

// The cached messages, of every account and mailbox, whose ASCII-lowered
// sender text is LIKE `pattern`, read in full before the caller writes.
// Unreadable rows are left out; a failing step ends the list.
std::vector<ResortCandidate> find_resort_candidates(Database& db, const std::string& pattern);

// Files a re-sorted message under `folder` (updated_at = now). When that is
// not the folder it had, the deletion its old classification scheduled is
// cleared too (no matched rule, 0 days, status 'none', no due time); a
// re-sort never schedules one. The error is the engine's text.
Result<void> set_resorted_folder(Database& db, const ResortCandidate& message,
                                 const std::string& folder, const std::string& now);

// The columns of one cached message that the classification report reads.
struct ReportMessage {
  std::string from_addr;
  std::string subject;
  std::string body_text;
  std::string folder;
};

// The message (account, mailbox, UID); the error is the engine's text, or
// "Query returned no rows" when it is not cached.
Result<ReportMessage> load_report_message(Database& db, const std::string& account_id,
                                          const std::string& mailbox, std::uint32_t uid);

}  // namespace vantaro::db
