/*
 * Handles adding, updating, deleting, listing and reordering mail accounts. Each command opens its
 * own database connection, turns its arguments into fields and an edit stamp, hands them to the db
 * layer and answers with an ok flag and a text. Update and delete also reach into the mail engine:
 * they retire the account's pooled sessions after the database call, and an update that changed
 * the IMAP login wakes the account's watcher.
 */
#include "app/commands/commands.hpp"
#include "app/commands/record_results.hpp"
#include "db/accounts.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/password_protection.hpp"
#include "db/time_text.hpp"
#include "db/account_settings.hpp"
#include "mail/idle_watch.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::commands {

// The account commands. Passwords are protected with encrypt_password
// before anything is written and never appear in a result: the page sees
// accounts as AccountSummary records without password fields.

namespace {

// Shared by accountAdd and accountUpdate. Passwords are left out on purpose: they travel
// separately, already encrypted, so neither caller can store them by way of these fields.
db::AccountFields fields_of(const CommandArgs& args) {
  db::AccountFields f;
  f.label = args.text("label");
  f.host = args.text("host");
  f.port = args.u16("port");
  f.username = args.text("username");
  f.use_tls = args.boolean("useTls");
  f.smtp_host = args.text("smtpHost");
  f.smtp_port = args.u16("smtpPort");
  f.smtp_username = args.text("smtpUsername");
  f.smtp_use_tls = args.boolean("smtpUseTls");
  f.display_name = args.text("displayName");
  f.signature = args.text("signature");
  return f;
}

// Whether the IMAP login changed: the server, the user or the stored
// password (a new password is stored anew, so its text changes).
bool login_changed(const Result<db::ImapAccountSettings>& before, const Result<db::ImapAccountSettings>& after) {
  // With a read missing on either side there is nothing to compare, so only a difference in
  // outcome counts: one failure and one success is a change, two failures are not.
  if (!before || !after) return before.ok() != after.ok();
  // Only the IMAP side is compared, so an edit of the label, the signature or the SMTP server
  // alone does not wake the watcher.
  return before->host != after->host || before->port != after->port || before->username != after->username ||
         before->enc_password != after->enc_password || before->use_tls != after->use_tls;
}

// Needs an open connection because the device id is read from the database; the time is the moment
// of the call, so take a fresh stamp for each write.
db::EditStamp stamp_of(db::Database& conn) { return {db::now_rfc3339(), db::read_device_id(conn)}; }

CommandOutput answer(const Result<void>& done, const char* success) {
  return CommandOutput::of(done ? command_result(true, success) : command_result(false, done.error()));
}

// The protected form of an optional password; std::nullopt stays absent.
Result<std::optional<std::string>> protect(const std::optional<std::string>& password) {
  // A success that holds nothing, which the caller can tell from a failure. An empty but present
  // password does not stop here and is encrypted like any other.
  if (!password) return std::optional<std::string>();
  auto enc = db::encrypt_password(*password);
  if (!enc) return std::move(enc).take_error();
  return std::optional<std::string>(std::move(*enc));
}

}  // namespace

// Arguments arrive in camel case but records leave in snake case: `useTls` comes in, `use_tls`
// goes out. A new account field has to be added both here and in fields_of.
Json summary_json(const db::AccountSummary& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["label"] = a.fields.label;
  j["host"] = a.fields.host;
  j["port"] = a.fields.port;
  j["username"] = a.fields.username;
  j["use_tls"] = a.fields.use_tls;
  j["smtp_host"] = a.fields.smtp_host;
  j["smtp_port"] = a.fields.smtp_port;
  j["smtp_username"] = a.fields.smtp_username;
  j["smtp_use_tls"] = a.fields.smtp_use_tls;
  j["display_name"] = a.fields.display_name;
  j["signature"] = a.fields.signature;
  return j;
}

VANTARO_COMMAND(accountAdd) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  // Both passwords are encrypted before the insert, so a failure of either one leaves no
  // half-filled account behind.
  auto enc = db::encrypt_password(args.text("password"));
  if (!enc) return CommandOutput::of(command_result(false, enc.error()));
  auto enc_smtp = db::encrypt_password(args.text("smtpPassword"));
  if (!enc_smtp) return CommandOutput::of(command_result(false, enc_smtp.error()));
  auto id = db::insert_account(*conn, fields_of(args), *enc, *enc_smtp, stamp_of(*conn));
  if (!id) return CommandOutput::of(command_result(false, id.error()));
  // The new id is used only to detect failure and is not sent back; accountList is where the page
  // can get it.
  return CommandOutput::of(command_result(true, "Account saved"));
}

VANTARO_COMMAND(accountUpdate) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  auto enc = protect(args.opt_text("password"));
  if (!enc) return CommandOutput::of(command_result(false, enc.error()));
  auto enc_smtp = protect(args.opt_text("smtpPassword"));
  if (!enc_smtp) return CommandOutput::of(command_result(false, enc_smtp.error()));
  // Has to be read before the update, since the old login cannot be compared once it is
  // overwritten. A failed read does not stop the update.
  const auto before = db::read_imap_settings(args.text("id"));
  auto updated = db::update_account(*conn, args.text("id"), fields_of(args), *enc, *enc_smtp, stamp_of(*conn));
  // No session opened with the old settings serves another command.
  mail::retire_account_sessions(args.text("id"));
  // A watcher pausing after a failed login tries the new login at once.
  if (updated && login_changed(before, db::read_imap_settings(args.text("id")))) {
    // Reached only after a successful write and after the old sessions were retired, so the
    // watcher's new attempt cannot pick up a session from before the edit.
    mail::wake_idle_watcher(args.text("id"));
  }
  return answer(updated, "Account updated");
}

VANTARO_COMMAND(accountDelete) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  auto deleted = db::delete_account(*conn, args.text("id"), stamp_of(*conn));
  // Runs whether or not the delete succeeded; the answer still reports the result of the delete
  // itself.
  mail::retire_account_sessions(args.text("id"));
  return answer(deleted, "Account deleted");
}

VANTARO_COMMAND(accountList) {
  (void)args;
  (void)app;
  // Failures carry an empty `accounts` array too, so the page can read that member without
  // checking `ok` first.
  auto failed = [](const std::string& message) {
    Json j = command_result(false, message);
    j["accounts"] = Json::array();
    return CommandOutput::of(std::move(j));
  };
  auto conn = db::open_database();
  if (!conn) return failed(conn.error());
  auto accounts = db::list_accounts(*conn);
  if (!accounts) return failed(accounts.error());
  Json list = Json::array();
  for (const auto& a : *accounts) list.push_back(summary_json(a));
  Json j = command_result(true, "Loaded " + std::to_string(accounts->size()) + " accounts");
  j["accounts"] = std::move(list);
  return CommandOutput::of(std::move(j));
}

VANTARO_COMMAND(accountReorder) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  return answer(db::reorder_accounts(*conn, args.text_list("ids"), stamp_of(*conn)),
                "Accounts reordered");
}

}  // namespace vantaro::commands
