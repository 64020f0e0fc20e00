// The header fetch: brings a mailbox's cached header list up to date with
// its server. The list is the newest messages of the mailbox, as many as
// the fetch cap; flags changed and messages removed elsewhere are mirrored
// in the cached rows; everything is stored together or not at all. Every
// failure leaves the cached list to be shown in place of the fetch, with
// the step that failed and the error, so the caller can answer with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/message_cache.hpp"

namespace vantaro::mail {

struct HeaderFetch {
  enum class Outcome {
    Loaded,       // new headers were stored; `headers` is the list after them
    NothingNew,   // the server holds no UID above the cached ones (the
                  // cached rows were still brought in line)
    Unavailable,  // no session for the account: `error` is why
    StepFailed,   // `failed_step` ("SELECT", "DB transaction", "UID SEARCH",
                  // "FETCH") failed with `error`
  };
  Outcome outcome = Outcome::Loaded;
  const char* failed_step = "";
  std::string error;
  // The cached headers (at most `limit`, as db::list_cached_headers reads
  // them), read once the session is back in the pool.
  std::vector<db::CachedHeader> headers;
};

// The steps in order, on a session of the account's pool, as the planner
// (mailbox_sync_plan.hpp) decides them from the mailbox's sync state: SELECT;
// a UIDVALIDITY the server shows is noted (a changed one drops the
// mailbox's rows and state). Where the server offers QRESYNC and a
// mod-sequence was kept, the SELECT itself names what changed since, and
// with nothing changed nothing more is sent. Otherwise one command reads
// the UIDs and flags of the newest messages by number (the window, the
// listed rows and what may have come above them), which shows the flags
// and existence of the listed rows and names the new ones: the UIDs above
// the frontier and those of the window without a row. The older cached
// rows are compared in steps in the first fetch of each run of the
// program, with or without QRESYNC. The newest new UIDs, up to the cap,
// are fetched (UID, FLAGS and the Subject, From and Date fields); every
// correction, the state kept for the next fetch and every header are
// stored in one transaction, or none is. The session goes back to the
// pool before the list is read.
HeaderFetch fetch_new_headers(db::Database& db, const std::string& account_id, const std::string& mailbox,
                              std::uint32_t limit);

}  // namespace vantaro::mail
