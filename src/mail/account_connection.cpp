/*
 * Opens IMAP sessions for stored accounts and keeps commands from acting on cached UIDs that have
 * gone stale. A command's path runs through the pool, the SELECT and then the store, which
 * compares the UIDVALIDITY just shown with the one it holds. That order is fixed, because the
 * value to compare comes out of the SELECT.
 */
#include "mail/account_connection.hpp"

#include "db/account_settings.hpp"
#include "db/message_cache.hpp"
#include "imap_client/connect.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::mail {

Result<imap::Session> connect_account(const std::string& account_id) {
  auto settings = db::read_imap_settings(account_id);
  if (!settings) return Err(settings.failure());
  return mail::open_session(*settings);
}

Result<bool> mailbox_identity_changed(db::Database& db, const std::string& account_id,
                                      const std::string& mailbox, const imap::SelectInfo& selected) {
  if (!selected.uid_validity) return false;
  auto noted = db::note_uid_validity(db, account_id, mailbox, *selected.uid_validity);
  if (!noted) return Err("cannot check the UIDVALIDITY of '" + mailbox + "': ", noted.failure());
  return *noted == db::MailboxIdentity::Changed;
}

Result<bool> mailbox_identity_changed(const std::string& account_id, const std::string& mailbox,
                                      const imap::SelectInfo& selected) {
  // Tested before the database is opened, so a server that shows no UIDVALIDITY costs no
  // connection and cannot cause a store error here.
  if (!selected.uid_validity) return false;
  auto db = db::open_database();
  if (!db) return Err("cannot check the UIDVALIDITY of '" + mailbox + "': ", db.failure());
  return mailbox_identity_changed(*db, account_id, mailbox, selected);
}

std::string identity_changed_text(const std::string& mailbox) {
  return "Mailbox '" + mailbox +
         "' was replaced on the server (new UIDVALIDITY): its cached messages were dropped and none "
         "was changed; fetch the headers again";
}

Result<PooledSession> open_selected(const std::string& account_id, const std::string& mailbox,
                                    db::Database* db, imap::SelectInfo* shown) {
  auto session = take_session(account_id);
  if (!session) return Err(session.failure());
  auto selected = session->first([&](imap::Session& s) { return imap::select_mailbox(s, mailbox); });
  if (!selected) return Err(selected.failure());
  auto changed = db ? mailbox_identity_changed(*db, account_id, mailbox, *selected)
                    : mailbox_identity_changed(account_id, mailbox, *selected);
  if (!changed) return Err(changed.failure());
  // The check itself succeeded, yet a change still ends in an error: with 5 stored and 9 shown,
  // the caller gets the text and no session.
  if (*changed) return Err(identity_changed_text(mailbox));
  // Moved out last, since the check above still reads it; on an error the caller's struct stays
  // untouched.
  if (shown != nullptr) *shown = std::move(*selected);
  return session;
}

}  // namespace vantaro::mail
