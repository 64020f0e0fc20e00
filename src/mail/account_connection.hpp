// The account connection: turns a stored account into an
// authenticated IMAP session. Reading the account row and decrypting its
// password belong here, above both the store and the protocol client, so
// the IMAP client itself knows nothing of the store.
#pragma once

#include <string>

#include "base/result.hpp"
#include "db/database.hpp"
#include "imap_client/session.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::mail {

// A new authenticated session for a stored account, outside the session
// pool (the IDLE watcher and the connection test): its settings are read
// from the `accounts` row (soft-deleted rows included) and its password
// decrypted, then `imap::imap_connect_tls` runs. Commands take theirs from the
// pool (mail/session_pool.hpp).
Result<imap::Session> connect_account(const std::string& account_id);

// A cached UID names a message only under the UIDVALIDITY the mailbox had
// when it was cached. After every SELECT of a mailbox whose cached rows a
// command reads or acts on, the value the server showed is compared with
// the stored one (db::note_uid_validity): true when it changed, in which
// case the mailbox's cached rows and deletion schedules are already gone
// and no UID the command took from the cache may be acted on. A server
// that shows no UIDVALIDITY leaves everything as it is. The store's text
// when the value cannot be read or stored.
Result<bool> mailbox_identity_changed(db::Database& db, const std::string& account_id,
                                      const std::string& mailbox, const imap::SelectInfo& selected);

// The same on a connection of its own, for callers that hold none.
Result<bool> mailbox_identity_changed(const std::string& account_id, const std::string& mailbox,
                                      const imap::SelectInfo& selected);

// The text of a command that refuses to act on cached UIDs after a change.
std::string identity_changed_text(const std::string& mailbox);

// The opening of every command that acts on cached UIDs: a session of the
// account's pool with `mailbox` selected, once its UIDVALIDITY is checked
// (on `db` when given, else on a connection of its own). The error is the
// text to answer with: the pool's, the SELECT's ("SELECT '<mailbox>'
// failed: ..."), `identity_changed_text` or the store's; a session that was
// taken goes back to the pool with it. `selected`, when given, gets what
// the SELECT showed.
Result<PooledSession> open_selected(const std::string& account_id, const std::string& mailbox,
                                    db::Database* db = nullptr, imap::SelectInfo* selected = nullptr);

}  // namespace vantaro::mail
