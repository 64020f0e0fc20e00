// Sends whose Sent copy has not followed yet. A row is written once the
// SMTP server has taken a message and removed once its copy is stored or
// its absence has been told in the send's own answer; a row found later
// (the process ended between the two) is a sent message with no copy,
// told once at the account's next header fetch.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"
#include "db/database.hpp"

namespace vantaro::db {

struct PendingSentCopy {
  std::string id;
  std::string account_id;
  std::string subject;
  std::string recipients;  // the envelope's, comma-separated
  std::string sent_at;     // RFC 3339, UTC
};

Result<void> note_pending_sent_copy(Database& db, const PendingSentCopy& row);
Result<void> forget_pending_sent_copy(Database& db, const std::string& id);

// The account's rows, oldest first, each removed as it is taken, so each
// is told once.
Result<std::vector<PendingSentCopy>> take_pending_sent_copies(Database& db, const std::string& account_id);

}  // namespace vantaro::db
