#include "imap_client/sent_copy.hpp"

#include <algorithm>

#include "helpers/text.hpp"
#include "imap_client/connect.hpp"

namespace vantaro::imap {

namespace {

// Mailbox attributes are case-insensitive atoms.
bool is_sent_attribute(const std::string& attribute) {
  return helpers::ascii_lower(attribute) == "\\sent";
}

}  // namespace

std::vector<std::string> sent_mailbox_order(const std::vector<ListEntry>& listing) {
  std::vector<std::string> order;
  for (const ListEntry& entry : listing) {
    if (std::any_of(entry.attributes.begin(), entry.attributes.end(), is_sent_attribute)) {
      order.push_back(entry.name);
      break;
    }
  }
  for (std::string_view name : SENT_MAILBOX_CANDIDATES) {
    if (std::find(order.begin(), order.end(), name) == order.end()) order.emplace_back(name);
  }
  return order;
}

Result<std::string> append_to_sent(const std::string& host, std::uint16_t port,
                                   const std::string& username, const std::string& password,
                                   std::string_view message) {
  const char* kNone = "No valid Sent mailbox found";
  // The Sent copy always travels over TLS, whatever the account's flag.
  auto session = imap_connect_tls(host, port, username, password, true);
  if (!session) return Err(kNone);
  auto listing = session->list("", "*");
  std::vector<ListEntry> entries;
  if (listing) entries = std::move(*listing);
  for (const std::string& mailbox : sent_mailbox_order(entries)) {
    // No flags: the copy is unread. A refused APPEND leaves the session
    // usable for the next name.
    if (session->append(mailbox, "", message)) {
      end_session(std::move(*session));
      return mailbox;
    }
  }
  end_session(std::move(*session));
  return Err(kNone);
}

}  // namespace vantaro::imap
