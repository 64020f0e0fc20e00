/*
 * Tests IMAP logins and lists an account's mailboxes. The two tests open a connection of their own
 * and end it at once, so success means a fresh login worked. Listing borrows a session from the
 * pool instead and gives it back before it looks at the reply.
 */
#include <string>
#include <vector>

#include "app/commands/commands.hpp"
#include "mail/account_connection.hpp"
#include "imap_client/connect.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::commands {

namespace {

const char* kLoginOk = "✅ IMAP login successful";

// A failure leaves `names` at its default, so `mailboxes` is then an empty list.
Json mailbox_list_result(bool ok, std::string message, std::vector<std::string> names = {}) {
  Json j = command_result(ok, std::move(message));
  j["mailboxes"] = names;
  return j;
}

}  // namespace

VANTARO_COMMAND(imapTestConnect) {
  (void)app;
  auto session = mail::connect_account(args.text("accountId"));
  if (!session) return CommandOutput::of(command_result(false, session.error()));
  imap::end_session(std::move(*session));
  return CommandOutput::of(command_result(true, kLoginOk));
}

VANTARO_COMMAND(imapTestConnectDirect) {
  (void)app;
  auto session = imap::imap_connect_tls(args.text("host"), args.u16("port"),
                                        args.text("username"), args.text("password"),
                                        args.boolean("useTls"));
  // The mark is added here because the error comes straight from the IMAP client; imapTestConnect
  // passes its error on unchanged.
  if (!session) return CommandOutput::of(command_result(false, "❌ " + session.error()));
  imap::end_session(std::move(*session));
  return CommandOutput::of(command_result(true, kLoginOk));
}

VANTARO_COMMAND(imapListMailboxes) {
  (void)app;
  auto session = mail::take_session(args.text("accountId"));
  if (!session) return CommandOutput::of(mailbox_list_result(false, session.error()));
  // LIST "" * : every listed name counts, whatever its attributes; names
  // stay exactly as the server sent them (modified UTF-7 included).
  auto entries = session->first([](imap::Session& s) { return s.list("", "*"); });
  // Given back before the check below so that a failed LIST returns the session as well. The
  // entries are held separately and stay usable.
  session->give_back();
  if (!entries) {
    return CommandOutput::of(mailbox_list_result(false, "LIST failed: " + entries.error()));
  }
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (auto& e : *entries) names.push_back(std::move(e.name));
  // Duplicates go before the count is taken: INBOX, Sent, INBOX is reported as 2 mailboxes.
  names = imap::sorted_unique_names(std::move(names));
  std::string message = "Found " + std::to_string(names.size()) + " mailboxes";
  return CommandOutput::of(mailbox_list_result(true, std::move(message), std::move(names)));
}

}  // namespace vantaro::commands
