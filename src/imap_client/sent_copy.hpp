// The copy of a sent message in the account's Sent mailbox.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "imap_client/session.hpp"

namespace vantaro::imap {

// The names tried, in order, when the server marks no mailbox \Sent.
inline constexpr std::array<std::string_view, 5> SENT_MAILBOX_CANDIDATES = {
    "Sent", "Sent Items", "Sent Mail", "[Gmail]/Sent Mail", "INBOX.Sent"};

// The mailboxes to try, in order: the first one the listing marks \Sent
// (attribute letter case ignored), then the candidate names not already
// in front.
std::vector<std::string> sent_mailbox_order(const std::vector<ListEntry>& listing);

// The failure text of every Sent copy that found no mailbox to take it.
inline constexpr const char* kNoSentMailbox = "No valid Sent mailbox found";

// Stores `message` unchanged, unread and without an internal date, on a
// session already logged in: APPEND (in one round trip where the server
// offers LITERAL+) to each mailbox of `sent_mailbox_order(listing)` until
// one takes it. Gives the name of that mailbox, else `kNoSentMailbox`. A
// refused APPEND leaves the session usable for the next name.
Result<std::string> append_to_first_sent(Session& session, const std::vector<ListEntry>& listing,
                                         std::string_view message);

// Stores `message` unchanged, unread and without an internal date, in one
// session over TLS: LOGIN, LIST "" * once (a failed LIST counts as no
// \Sent mailbox), then `append_to_first_sent`, then LOGOUT. A failed connection or login ends the
// attempts. Gives the name of the mailbox that took the copy; on failure
// always "No valid Sent mailbox found".
Result<std::string> append_to_sent(const std::string& host, std::uint16_t port,
                                   const std::string& username, const std::string& password,
                                   std::string_view message);

}  // namespace vantaro::imap
