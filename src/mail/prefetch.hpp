// The prefetch of raw sources: completes the header-only cache rows of the
// listed messages. Each source is fetched (25 per UID FETCH, ascending),
// decoded, sorted, scored and stored with the cached seen and flagged
// values, and an AI rule check is started for it; a run that fetched every
// batch ends with the due-deletion pass over every account. The connection
// of the run holds no statement and no transaction while the server is
// awaited.
//
// The work runs in three steps on three threads: the session fetches the
// batches in turn, the next thread decodes, sorts and scores each batch,
// and the caller's thread writes the rows; while one batch is written the
// next is being made ready and a later one fetched, on the same session.
// The messages are still stored one commit each, in the order the server
// sent them, batch after batch; a failed UID FETCH ends the fetching, and
// the batches fetched before it are stored as before. The sorting tables
// are read once per run, the statements prepared once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sorting/ai_rule_check.hpp"

namespace vantaro::mail {

// What a run needs of the application around it.
struct PrefetchHooks {
  // Starts the AI rule check of a message just stored and returns at once
  // (the application runs it on a lane of its own); none when empty.
  std::function<void(sorting::AiCheckInput)> start_rule_check;
};

// How a run ended: its text, and the messages stored, which stay stored
// also when a later step failed.
struct PrefetchOutcome {
  bool ok = true;
  std::string message;
  std::size_t stored = 0;
};

// Runs the prefetch of `uids` (only those cached without a source) in
// `mailbox` of the account, on a session from the account's pool. An empty
// list, or one whose messages all have their sources, succeeds at once
// without a session; a mailbox whose UIDVALIDITY changed since its rows were
// cached fetches nothing and fails.
PrefetchOutcome prefetch_raw_sources(const std::string& account_id, const std::string& mailbox,
                                     const std::vector<std::uint32_t>& uids, const PrefetchHooks& hooks);

}  // namespace vantaro::mail
