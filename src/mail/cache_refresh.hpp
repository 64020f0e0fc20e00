// Emptying a mailbox's cache so that its newest headers are fetched and
// sorted anew: only while the server can give them again.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace vantaro::mail {

// Takes a session of the account's pool and SELECTs `mailbox` first; only
// when both work are the mailbox's cached rows deleted (their number is
// given). A server that cannot be reached, or a SELECT that fails, keeps
// every cached row (their sources, verdicts and deletion schedules with
// them) and fails with `kUnreachableKept` followed by the reason; a store
// that cannot be written fails with "Failed to clear cache: {}".
Result<std::int64_t> clear_cache_for_refetch(const std::string& account_id, const std::string& mailbox);

inline constexpr const char* kUnreachableKept =
    "The server could not be reached, so the cached messages were kept: ";

}  // namespace vantaro::mail
