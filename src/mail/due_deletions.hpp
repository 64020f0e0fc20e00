// The due-deletion pass: the cached messages whose automatic deletion is
// due are deleted on their IMAP servers and then dropped from the cache.
// Run at start-up (`auto_delete_sweep`) and at the end of a prefetch.
#pragma once

#include "db/database.hpp"

namespace vantaro::mail {

// Which expunge a pass may send on a server without UIDPLUS. A plain
// EXPUNGE removes every message flagged \Deleted in the mailbox, also those
// another client only flagged: the start-up pass never sends it
// (`OwnOnly`); the prefetch's pass does (`Mailbox`).
enum class Expunge { OwnOnly, Mailbox };

// Takes the work list (at most 100 due messages, oldest first) from
// `connection` and closes it before any network use. The entries of one
// account and mailbox share one session, in the order of their first
// entry: SELECT once, then per message UID STORE +FLAGS (\Deleted) and the
// expunge (UID EXPUNGE of that UID when the server offers UIDPLUS, else a
// plain EXPUNGE where `expunge` allows it), LOGOUT once. A cached row is
// removed only when the server accepted both its STORE and its expunge;
// otherwise it stays, with one more delete attempt and the error kept. A
// message that `Expunge::OwnOnly` leaves flagged keeps its row as it was,
// still due, so a later pass that may expunge finishes it. An account whose session
// cannot be opened, or whose connection timed out or dropped, is not tried
// again in the same pass: its further messages get the same attempt and
// error. A mailbox whose UIDVALIDITY changed since its rows were cached
// loses those rows at its SELECT and none of its entries is tried; an entry
// whose row is gone by then is not tried either. Nothing is reported to the
// caller.
void purge_due_deletions(db::Database connection, Expunge expunge);

}  // namespace vantaro::mail
