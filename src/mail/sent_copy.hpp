// The copy of a sent message in the account's Sent mailbox.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "imap_client/session.hpp"

namespace vantaro::mail {

// The names tried, in order, when the server marks no mailbox \Sent.
inline constexpr std::array<std::string_view, 5> SENT_MAILBOX_CANDIDATES = {
    "Sent", "Sent Items", "Sent Mail", "[Gmail]/Sent Mail", "INBOX.Sent"};

// The mailboxes to try, in order: the first one the listing marks \Sent
// (attribute letter case ignored), then the candidate names not already
// in front.
std::vector<std::string> sent_mailbox_order(const std::vector<imap::ListEntry>& listing);

// The failure text of every Sent copy that found no mailbox to take it.
inline constexpr const char* kNoSentMailbox = "No valid Sent mailbox found";

// Stores `message` unchanged, unread and without an internal date, on a
// session already logged in: APPEND (in one round trip where the server
// offers LITERAL+) to each mailbox of `sent_mailbox_order(listing)` that
// the listing holds (to each of them when the listing is empty: the LIST
// failed), until one takes it. When none did and the first name, tried
// last if it was not listed, was refused with TRYCREATE, that mailbox is
// created (as \Sent where the server offers CREATE-SPECIAL-USE) and the
// APPEND tried once more. Gives the name of the mailbox that took the
// copy; else the reason of the last refusal.
Result<std::string> append_to_first_sent(imap::Session& session, const std::vector<imap::ListEntry>& listing,
                                         std::string_view message);

}  // namespace vantaro::mail
