/*
 * Files a copy of a sent message on the IMAP server. `append_to_sent` opens a session, asks once
 * for the mailbox list, offers the message to the likely mailboxes in turn and ends the session
 * whatever the outcome.
 */
#include "imap_client/sent_copy.hpp"

#include <algorithm>

#include "helpers/text.hpp"
#include "imap_client/connect.hpp"

namespace vantaro::imap {

namespace {

// Mailbox attributes are case-insensitive atoms.
bool is_sent_attribute(const std::string& attribute) {
  // The backslash is part of the attribute, so a plain "Sent" does not match.
  return helpers::ascii_lower(attribute) == "\\sent";
}

}  // namespace

std::vector<std::string> sent_mailbox_order(const std::vector<ListEntry>& listing) {
  std::vector<std::string> order;
  for (const ListEntry& entry : listing) {
    if (std::any_of(entry.attributes.begin(), entry.attributes.end(), is_sent_attribute)) {
      order.push_back(entry.name);
      // Only the first marked mailbox goes in front.
      break;
    }
  }
  for (std::string_view name : SENT_MAILBOX_CANDIDATES) {
    // With "Sent Items" marked, the order is Sent Items, Sent, Sent Mail and so on, each name
    // once.
    if (std::find(order.begin(), order.end(), name) == order.end()) order.emplace_back(name);
  }
  return order;
}

Result<std::string> append_to_first_sent(Session& session, const std::vector<ListEntry>& listing,
                                         std::string_view message) {
  for (const std::string& mailbox : sent_mailbox_order(listing)) {
    // No flags: the copy is unread.
    if (session.append_at_once(mailbox, "", message)) return mailbox;
  }
  return Err(kNoSentMailbox);
}

Result<std::string> append_to_sent(const std::string& host, std::uint16_t port,
                                   const std::string& username, const std::string& password,
                                   std::string_view message) {
  // The Sent copy always travels over TLS, whatever the account's flag.
  auto session = imap_connect_tls(host, port, username, password, true);
  if (!session) return Err(kNoSentMailbox);
  auto listing = session->list("", "*");
  std::vector<ListEntry> entries;
  // After a failed LIST the entries stay empty and only the fixed candidates are tried.
  if (listing) entries = std::move(*listing);
  auto copy = append_to_first_sent(*session, entries, message);
  // The outcome is already held in `copy`, so ending the session cannot change it.
  end_session(std::move(*session));
  return copy;
}

}  // namespace vantaro::imap
