// CREATE of one mailbox.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "imap_client/session.hpp"

namespace vantaro::imap {

// CREATE `name` (an IMAP string), with "(USE (<special_use>))" after it
// when `special_use` (an attribute such as "\\Trash") is given (RFC 6154;
// only for servers that offer CREATE-SPECIAL-USE). A refusal is the
// command's error ("NO [ALREADYEXISTS] ...").
Result<Completion> create_mailbox(Session& session, std::string_view name, std::string_view special_use = {});

}  // namespace vantaro::imap
