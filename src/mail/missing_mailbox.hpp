// Mailboxes a server does not have yet. Many servers create Sent, Trash
// and Junk only when a client does; a COPY, MOVE or APPEND into such a
// mailbox is refused with the response code TRYCREATE (RFC 3501 6.4.7),
// the hint that the client may create it and try once more.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "imap_client/session.hpp"

namespace vantaro::mail {

// True when the server refused with TRYCREATE, read from the error's
// response code alone, never from its text.
bool asks_to_create(const Error& error);

// The special-use attribute of the mailboxes the page moves to when the
// account lists none of its own: "Archive" (\Archive), "Spam" (\Junk) and
// "Trash" (\Trash). None for any other name: a move elsewhere creates
// nothing.
std::optional<std::string> move_target_use(std::string_view target);

// CREATE `name`, with its special-use attribute where the server offers
// CREATE-SPECIAL-USE, else plainly; a mailbox that exists meanwhile
// (ALREADYEXISTS) counts as created. The error is the server's refusal.
Result<void> create_missing_mailbox(imap::Session& session, const std::string& name,
                                    const std::string& special_use);

// After a UID MOVE (or COPY) of a set to `target` refused with TRYCREATE
// (`refused`): when `target` is one of the page's move targets, the
// mailbox is created and the command sent once more by `again`, whose
// answer is returned. Any other answer is returned as it is; a CREATE the
// server refuses leaves the first refusal, with the CREATE's reason added.
Result<imap::Completion> create_target_and_retry(imap::Session& session, const std::string& target,
                                                 Result<imap::Completion> refused,
                                                 const std::function<Result<imap::Completion>()>& again);

}  // namespace vantaro::mail
