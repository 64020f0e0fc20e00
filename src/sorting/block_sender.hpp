// The sender block rule: a sorting rule that files every later message from
// the sender's domain, or a subdomain of it, under "Blocked" and has it
// deleted ten days after its date.
#pragma once

#include <string>

#include "base/result.hpp"

namespace vantaro::db {
class Database;
}

namespace vantaro::sorting {

// Adds the block rule for the domain of the sender of `from` ("Block:
// {domain}", keywords "@{domain}" and ".{domain}" tested against the From
// value only, priority 999, 10 retention days), stamped as a local edit.
// Cached mail is neither marked nor moved. Success texts: "Blocked domain:
// {}", or "Domain '{}' is already blocked" when a live enabled rule of that
// name exists. Errors: "Could not extract domain from sender", "Failed to
// create block rule: {}".
Result<std::string> auto_block_sender(db::Database& db, const std::string& from);

}  // namespace vantaro::sorting
