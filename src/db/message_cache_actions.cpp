#include "db/message_cache_actions.hpp"

#include <string>

#include "db/database.hpp"
#include "db/message_cache_store.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"

namespace vantaro::db {

void mark_mailbox_read(Database& db, std::string_view account_id, std::string_view mailbox) {
  (void)db.run("UPDATE mail_messages SET seen = 1, updated_at = ?1 WHERE account_id = ?2 AND mailbox = ?3",
               now_rfc3339(), account_id, mailbox);
}

void move_cached_message(Database& db, std::string_view account_id,
                         std::string_view source_mailbox, std::uint32_t source_uid,
                         std::string_view target_mailbox, std::optional<std::uint32_t> target_uid,
                         std::int64_t retention_days) {
  const std::string now = now_rfc3339();
  if (target_uid) {
    // The WHERE clause also keeps SQLite from reading ON CONFLICT as part
    // of the SELECT.
    (void)db.run(R"sql(
INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, to_addr, cc_addr, date,
  seen, flagged, updated_at)
SELECT account_id, ?4, ?5, subject, from_addr, to_addr, cc_addr, date, seen, flagged, ?6
FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3
ON CONFLICT(account_id, mailbox, uid) DO UPDATE SET
  subject = excluded.subject, from_addr = excluded.from_addr, to_addr = excluded.to_addr,
  cc_addr = excluded.cc_addr, date = excluded.date, seen = excluded.seen,
  flagged = excluded.flagged, updated_at = excluded.updated_at)sql",
                 account_id, source_mailbox, source_uid, target_mailbox, *target_uid, now);
  }
  delete_cached_message(db, account_id, source_mailbox, source_uid);
  if (!target_uid || retention_days <= 0) return;
  std::string date;
  if (auto st = db.prepare(
          "SELECT date FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 LIMIT 1")) {
    st->bind_all(account_id, target_mailbox, *target_uid);
    auto row = st->step();
    if (row && *row) date = st->text_or_empty(0);
  }
  (void)db.run(
      "UPDATE mail_messages SET auto_delete_days = ?1, delete_after_at = ?2, delete_status = 'pending', "
      "updated_at = ?3 WHERE account_id = ?4 AND mailbox = ?5 AND uid = ?6",
      retention_days, helpers::add_days_rfc3339(date, retention_days), now, account_id, target_mailbox,
      *target_uid);
}

}  // namespace vantaro::db
