// The classification report: a plain-text explanation of how one cached
// message is sorted. Beside the stored folder it shows the folder the
// engine computes now, and the evidence gathered by simpler tests of its
// own: the sender's contact entry, the vendors matching the sender's domain
// and, for every enabled rule, the keywords found in the message.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace vantaro::db {
class Database;
}

namespace vantaro::sorting {

// The report of the message (account, mailbox, UID). Error: "Email not
// found in cache: {}" when it is not cached or cannot be read. Writes
// nothing.
Result<std::string> classification_report(db::Database& db, const std::string& account_id,
                                          const std::string& mailbox, std::uint32_t uid);

}  // namespace vantaro::sorting
