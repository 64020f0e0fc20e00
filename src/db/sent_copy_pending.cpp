#include "db/sent_copy_pending.hpp"

namespace vantaro::db {

Result<void> note_pending_sent_copy(Database& db, const PendingSentCopy& row) {
  return db.run(
      "INSERT INTO sent_copy_pending (id, account_id, subject, recipients, sent_at) VALUES (?1, ?2, ?3, ?4, ?5)",
      row.id, row.account_id, row.subject, row.recipients, row.sent_at);
}

Result<void> forget_pending_sent_copy(Database& db, const std::string& id) {
  return db.run("DELETE FROM sent_copy_pending WHERE id = ?1", id);
}

Result<std::vector<PendingSentCopy>> take_pending_sent_copies(Database& db, const std::string& account_id) {
  // Read first, with no lock taken: nearly every fetch finds nothing here.
  std::vector<PendingSentCopy> found;
  {
    auto st = db.prepare(
        "SELECT id, subject, recipients, sent_at FROM sent_copy_pending WHERE account_id = ?1 "
        "ORDER BY sent_at, rowid");
    if (!st) return std::move(st).take_error();
    st->bind(1, account_id);
    while (true) {
      auto row = st->step();
      if (!row) return std::move(row).take_error();
      if (!*row) break;
      found.push_back({st->text_or_empty(0), account_id, st->text_or_empty(1), st->text_or_empty(2),
                       st->text_or_empty(3)});
    }
  }
  // A row is told by whichever connection removes it, so another instance
  // fetching at the same time never tells it again.
  std::vector<PendingSentCopy> taken;
  for (PendingSentCopy& row : found) {
    if (auto gone = forget_pending_sent_copy(db, row.id); !gone) return std::move(gone).take_error();
    if (db.changes() == 1) taken.push_back(std::move(row));
  }
  return taken;
}

}  // namespace vantaro::db
