/*
 * Picks the mailboxes that may hold a sent message's copy and offers them the message one by one
 * until one accepts it. The order is worked out first; the append loop then walks it, and the
 * first name in it is also the only one that may be created.
 */
#include "mail/sent_copy.hpp"

#include <algorithm>
#include <optional>

#include "helpers/text.hpp"
#include "mail/missing_mailbox.hpp"

namespace vantaro::mail {

namespace {

// Mailbox attributes are case-insensitive atoms.
bool is_sent_attribute(const std::string& attribute) {
  return helpers::ascii_lower(attribute) == "\\sent";
}

// The match is exact, letter case included: a listed "SENT" does not count as "Sent".
bool listed(const std::vector<imap::ListEntry>& listing, const std::string& name) {
  return std::any_of(listing.begin(), listing.end(),
                     [&](const imap::ListEntry& entry) { return entry.name == name; });
}

std::string refused_text(const std::string& mailbox, const std::string& why) {
  return "APPEND to '" + mailbox + "' failed: " + why;
}

}  // namespace

std::vector<std::string> sent_mailbox_order(const std::vector<imap::ListEntry>& listing) {
  std::vector<std::string> order;
  for (const imap::ListEntry& entry : listing) {
    if (std::any_of(entry.attributes.begin(), entry.attributes.end(), is_sent_attribute)) {
      order.push_back(entry.name);
      break;
    }
  }
  // Skipping a name already in front avoids a second upload: with "Sent Items" marked, the order
  // is "Sent Items", "Sent", "Sent Mail", "[Gmail]/Sent Mail", "INBOX.Sent".
  for (std::string_view name : SENT_MAILBOX_CANDIDATES) {
    if (std::find(order.begin(), order.end(), name) == order.end()) order.emplace_back(name);
  }
  return order;
}

Result<std::string> append_to_first_sent(imap::Session& session, const std::vector<imap::ListEntry>& listing,
                                         std::string_view message) {
  const std::vector<std::string> order = sent_mailbox_order(listing);
  // The fixed candidates keep the order from being empty, so front() is valid.
  const std::string& first = order.front();
  std::optional<Error> first_refusal;
  std::string last = kNoSentMailbox;
  // No flags: the copy is unread. A name the listing does not hold would
  // only be refused, after the whole message went up.
  auto append = [&](const std::string& mailbox) -> bool {
    auto stored = session.append_at_once(mailbox, "", message);
    if (stored) return true;
    last = refused_text(mailbox, stored.error());
    // Kept as a full Error, since asks_to_create needs more than the text; while unset, it also
    // shows that the first name was not tried.
    if (mailbox == first) first_refusal = stored.failure();
    return false;
  };
  for (const std::string& mailbox : order) {
    if (!listing.empty() && !listed(listing, mailbox)) continue;
    if (append(mailbox)) return mailbox;
  }
  // Reached without a refusal only when the loop skipped the first name as unlisted. With only
  // "INBOX" listed, "Sent" is tried here, and its refusal decides whether it is created below.
  if (!first_refusal && append(first)) return first;
  if (first_refusal && asks_to_create(*first_refusal)) {
    auto created = create_missing_mailbox(session, first, "\\Sent");
    if (!created) return Err("creating '" + first + "' failed: ", created.failure());
    if (append(first)) return first;
  }
  return Err(last);
}

}  // namespace vantaro::mail
