/*
 * Deletes a mailbox's cached rows once a pooled session has managed to SELECT that mailbox.
 */
#include "mail/cache_refresh.hpp"

#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "imap_client/connect.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::mail {

Result<std::int64_t> clear_cache_for_refetch(const std::string& account_id, const std::string& mailbox) {
  {
    // The inner block ends the session's life before the database is opened, so it is not held
    // during the deletion. The SELECT serves purely as proof of reach; what it showed is not used.
    auto session = take_session(account_id);
    if (!session) return Err(ErrorKind::connection, kUnreachableKept + session.error());
    auto selected = session->first([&](imap::Session& s) { return imap::select_mailbox(s, mailbox); });
    if (!selected) return Err(ErrorKind::connection, kUnreachableKept + selected.error());
  }
  auto db = db::open_database();
  if (!db) return Err(ErrorKind::store, db.error());
  auto cleared = db::clear_cached_mailbox(*db, account_id, mailbox);
  if (!cleared) return Err(ErrorKind::store, "Failed to clear cache: " + cleared.error());
  return *cleared;
}

}  // namespace vantaro::mail
