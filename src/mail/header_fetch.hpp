// The header fetch: brings a mailbox's cached header list up to date with
// its server. Flags changed and messages removed elsewhere are mirrored in
// the cached rows; only UIDs above the cached maximum are fetched, the
// newest of them up to a cap; everything is stored together or not at all.
// Every failure leaves the cached list to be shown in place of the fetch,
// with the step that failed and the error, so the caller can answer with it.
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

// The steps in order, on a session of the account's pool: SELECT; a
// UIDVALIDITY the server shows is noted (a changed one drops the mailbox's
// rows); then the cached rows are brought in line with the server and the
// new headers found. Where the server offers QRESYNC and a mod-sequence was
// kept, the SELECT itself names what changed since (flags, removed UIDs),
// and with nothing changed nothing more is sent. Otherwise one command reads
// the UIDs and flags of the newest messages by number, as many as the fetch
// cap (100 for a limit of 0, else the limit and at most 500) and the listed
// rows together, which shows the flags and existence of the listed rows;
// the older cached rows are compared in steps once in each run of the
// program. Of the UIDs above the cached maximum, the newest up to the cap
// are fetched (UID, FLAGS and the Subject, From and Date fields); every
// correction and every header is stored in one transaction, or none is.
// The session goes back to the pool before the list is read.
HeaderFetch fetch_new_headers(db::Database& db, const std::string& account_id, const std::string& mailbox,
                              std::uint32_t limit);

}  // namespace vantaro::mail
