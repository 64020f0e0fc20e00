// The cache row of a fetched message, as the message fetch and the
// prefetch store it: the decoded header values and bodies, the folder the
// sorting engine chooses (from From, Subject and the text body), the
// scorer's verdict and the deletion the chosen retention period schedules.
#pragma once

#include <cstdint>
#include <string>

#include "mail/message_decoding.hpp"
#include "db/message_cache.hpp"
#include "security/scorer.hpp"
#include "sorting/classification.hpp"

namespace vantaro::db {
class Database;
}

namespace vantaro::mail {

struct SortedMessage {
  db::CachedMessage row;  // seen and flagged left false for the caller
  security::SecurityAssessment verdict;
};

// The source as UTF-8 text, as the scorer read it: the bytes themselves
// (taken, not copied) when they are valid UTF-8.
std::string source_as_text(std::string source);

// Classifies on `db`, takes the time stamp of the classification, then
// scores. The row keeps the source as the bytes received and their length;
// delete_after_at is the Date plus the retention days ('' without days or
// a readable date) and delete_status "pending" exactly when there are days.
SortedMessage sort_and_score(db::Database& db, const std::string& account_id, const std::string& mailbox,
                             std::uint32_t uid, const DecodedMessage& m, std::string source);

// The same with the classification made by the caller (a run's classifier
// over the tables read once); the time stamp is taken on entry.
SortedMessage score_sorted(sorting::ClassificationResult sorted, const std::string& account_id,
                           const std::string& mailbox, std::uint32_t uid, const DecodedMessage& m,
                           std::string source);

}  // namespace vantaro::mail
