// Opening one message: from its cached row when that holds the message,
// else from the server, whose source is decoded, sorted, scored and stored
// as the message's row. Either way the message counts as seen: the cached
// row at once, the server's \Seen by `mark_seen_on_server`, which the
// caller runs off its own thread. A read ahead of the user (`Seen::Keep`)
// leaves the message as unread as it was, in the cache and on the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "mail/message_decoding.hpp"
#include "security/scorer.hpp"

namespace vantaro::mail {

// Whether reading a message marks it seen (an opening) or keeps its flag
// (a read the user did not ask for).
enum class Seen { Mark, Keep };

// A cached message as it is shown: its row, and the attachments and HTML
// taken from its cached source (`parts_from_cached_source`; the row's
// body_html has been moved into `parts.html`).
struct CachedOpen {
  db::CachedMessageView row;
  CachedSourceParts parts;
};

// The cached row when it holds the message (a source or a body; a row that
// a header fetch made has neither and gives nothing); with `Seen::Mark` the
// row is then marked seen in the cache.
std::optional<CachedOpen> open_cached_message(db::Database& db, const std::string& account_id,
                                              const std::string& mailbox, std::uint32_t uid,
                                              Seen seen = Seen::Mark);

// A message fetched from the server and stored: the decoded message, its
// source as stored and the scorer's verdict.
struct FetchedMessage {
  DecodedMessage message;
  std::string source;
  security::SecurityAssessment verdict;
};

// On a session of the account's pool (`open_selected`: a changed
// UIDVALIDITY refuses the UID, taken from rows cached under the old one):
// UID FETCH of (UID FLAGS BODY.PEEK[]). Nothing when the server has no
// message with the UID. Else the source (none without the whole-message
// section) is decoded, sorted and scored, and stored with the server's
// \Flagged and seen set (with `Seen::Keep`: the server's \Seen, which the
// PEEK left as it was), before the session goes back to the pool. The error
// is the text to answer with.
Result<std::optional<FetchedMessage>> fetch_message(db::Database& db, const std::string& account_id,
                                                    const std::string& mailbox, std::uint32_t uid,
                                                    Seen seen = Seen::Mark);

// Sets \Seen on the server for an opened message, when the mailbox still
// has the UIDVALIDITY its cached rows were taken under; every failure ends
// it silently.
void mark_seen_on_server(const std::string& account_id, const std::string& mailbox, std::uint32_t uid);

}  // namespace vantaro::mail
