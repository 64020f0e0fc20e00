// Mailboxes a server does not have yet. Many servers create Sent, Trash
// and Junk only when a client does; a COPY, MOVE or APPEND into such a
// mailbox is refused with the response code TRYCREATE (RFC 3501 6.4.7),
// the hint that the client may create it and try once more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "imap_client/session.hpp"

namespace vantaro::mail {

// True when the server refused with TRYCREATE. The code is read from the
// error's response code; a refusal that does not carry it there yet is
// read where the IMAP client writes the tagged answer's code, right after
// its status ("NO [TRYCREATE] ..."), never from the free text after it.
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

// After a flight of UID MOVEs (or COPYs) to `target`: when one was refused
// with TRYCREATE and `target` is one of the page's move targets, the
// mailbox is created and the refused UIDs are tried once more; their
// outcomes in `transferred` are replaced by the new ones. A CREATE the
// server refuses leaves the first refusals, with the CREATE's reason
// added.
void create_target_and_retry(imap::Session& session, const std::string& target, bool use_move,
                             const std::vector<std::uint32_t>& uids,
                             std::vector<Result<imap::Completion>>& transferred);

}  // namespace vantaro::mail
